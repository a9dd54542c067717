// The table of the SMBus library "qzsmbus.dll": its module and its 18 entry points, called
// directly by the SMBus wrapper.
#pragma once

#include "foundation/dynlib/qzdynlib.h"
#include "foundation/status/tStatus.h"
#include "deps/include/qzsmbus.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

class cQzSMBusDynLib {
public:
    // Reported when the status is clean after loading but an entry point is null.
    static constexpr int32_t kEntryPointMissing = -52003;

    cQzSMBusDynLib() = default;
    // Unloads the library when it is loaded.
    ~cQzSMBusDynLib();
    cQzSMBusDynLib(const cQzSMBusDynLib&) = delete;
    cQzSMBusDynLib& operator=(const cQzSMBusDynLib&) = delete;

    // Loads "qzsmbus.dll" by name and resolves the entry points in order, unless the status
    // holds an error. A missing file or symbol is the loader's -52005 with its place, and every
    // later entry point stays null. A table loaded before is unloaded first.
    void Load(nQZQUOBES100::tStatus* a_pStatus);
    // Whether every entry point is resolved: only then is the library called.
    bool IsLoaded();

    qzdynlib::tModuleHandle m_Module = nullptr;
    tQZSMBusOpen m_pfOpen = nullptr;
    tQZSMBusClose m_pfClose = nullptr;
    tQZSMBusGetAttribute m_pfGetAttribute = nullptr;
    tQZSMBusSetAttribute m_pfSetAttribute = nullptr;
    tQZSMBusQuickWrite m_pfQuickWrite = nullptr;
    tQZSMBusQuickRead m_pfQuickRead = nullptr;
    tQZSMBusSendByte m_pfSendByte = nullptr;
    tQZSMBusReceiveByte m_pfReceiveByte = nullptr;
    tQZSMBusWriteByte m_pfWriteByte = nullptr;
    tQZSMBusReadByte m_pfReadByte = nullptr;
    tQZSMBusWriteWord m_pfWriteWord = nullptr;
    tQZSMBusReadWord m_pfReadWord = nullptr;
    tQZSMBusProcessCall m_pfProcessCall = nullptr;
    tQZSMBusWriteBlock m_pfWriteBlock = nullptr;
    tQZSMBusReadBlock m_pfReadBlock = nullptr;
    tQZSMBusGetChassisEEPROM m_pfGetChassisEEPROM = nullptr;
    tQZSMBusReadI2CEEPROM m_pfReadI2CEEPROM = nullptr;
    tQZSMBusWriteFirmware m_pfWriteFirmware = nullptr;

private:
    auto entries();
};

} // namespace nQZPXISYSEXPERT_4_0_1
