// A host item sink that records the item name (tag 0x101D000) of every bag an enumeration hands
// on and answers each with a fixed result. Lives on the stack; references are not counted.
#pragma once

#include "platform/bstr.h"
#include "platform/kzsys/sinks.h"

#include <string>
#include <vector>

namespace qztest {

class RecordingItemSink : public IkzSysItemSink {
public:
    explicit RecordingItemSink(HRESULT a_result = S_OK) : m_result(a_result) {}

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT OnItem(IkzSysPropertyBag4* a_pBag) override {
        BSTR l_name = nullptr;
        a_pBag->GetString(0x101D000, &l_name);
        names.emplace_back(l_name == nullptr ? u"" : l_name);
        qzplat::sysFreeString(l_name);
        return m_result;
    }

    std::vector<std::u16string> names;

private:
    HRESULT m_result;
};

} // namespace qztest
