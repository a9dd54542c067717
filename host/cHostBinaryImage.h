// The host's binary image: the bytes of a firmware file, handed to an update.
#pragma once

#include "host/cHostUnknown.h"

#include "platform/kzsys/binaryimage.h"

#include <string>
#include <vector>

namespace qzhost {

class cHostBinaryImage : public cHostUnknown<IkzSysBinaryImage2> {
public:
    // The whole file, with one reference for the caller; null with a_rError set when it cannot
    // be read or is larger than a 32-bit size.
    static cHostBinaryImage* load(const std::string& a_path, std::string& a_rError);
    // These bytes, with one reference for the caller.
    static cHostBinaryImage* create(std::vector<BYTE> a_bytes);

    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override;
    HRESULT GetSize(ULONG* a_pSize) override;
    HRESULT GetData(BYTE** a_ppData) override;
    // The host has none: S_FALSE and null.
    HRESULT GetOptionalInfo(void** a_ppInfo) override;

private:
    explicit cHostBinaryImage(std::vector<BYTE> a_bytes) : m_bytes(std::move(a_bytes)) {}
    std::vector<BYTE> m_bytes;
};

} // namespace qzhost
