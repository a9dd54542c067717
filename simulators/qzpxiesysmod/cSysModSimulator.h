// The simulated PXISA system-module library "qzpxiesysmod.dll" (entry points:
// pxisasystemmodule.h). It is built into a folder of its own (the target's QZSIM_FOLDER); the
// registry value "Library" of SOFTWARE\PXISA\Services\System Modules\<vendor>\<module> names its
// path. One file may serve any number of vendors and modules: the machine says which.
//
// Machine section "qzpxiesysmod.dll": one item per module, with the values
//   "vendor", "module"        texts: what PXISA_SystemModule_GetCount counts (exact match)
//   "moduleArg1", "moduleArg2" texts: the module arguments that name the module in every other
//                             call (the first item with both equal serves)
//   "bus"                     text: the module's bus in the SMBus device model (qzsimsmbus.h);
//                             the chassis EEPROM is that bus's EEPROM at 0xA4
//   "<id>"                    the information values: 200, 201 and 202 texts (handed out with
//                             at most 255 characters and a NUL), every other id a u32 (an i32
//                             is handed out as its bits); 100 the link count, 101 to 104 the
//                             link buses
//
// SMBus operations run on the module's bus as the operation table of the header says (the
// transfer flag, packet error checking, changes nothing: the simulated bus never corrupts a
// packet); the read operations set the read count to the bytes they deliver. Operation 10
// acquires and 11 releases the bus (failing while the bus-lock switch is set, -410006; acquire
// of a held bus -410005, release of a free one -410007). Arguments are checked: null texts, a
// flag other than 0 or 1, a write count that does not fit the operation (1, 2, or 1 to 32 for a
// block) or missing data, and a missing read count or buffer give -410001; an operation above 11
// -410010.
//
// Journal (handle / attribute): the module's item handle (0 for an unknown module) and, for
// SMBusOperation, operation << 16 | command << 8 | address; for GetInformation the identifier.
// GetCount records "vendor|module" as its detail. Fault matching works on the same values.
#pragma once

#include "deps/include/pxisasystemmodule.h"

#include <cstdint>
#include <string>

namespace qzsim {

inline constexpr const char* kSysModLibrary = "qzpxiesysmod.dll";

class cSysModSimulator {
public:
    cSysModSimulator();
    ~cSysModSimulator();
    cSysModSimulator(const cSysModSimulator&) = delete;
    cSysModSimulator& operator=(const cSysModSimulator&) = delete;

    int32_t smbusOperation(const char* a_arg1, const char* a_arg2, uint32_t a_operation,
                           uint8_t a_address, uint8_t a_command, uint32_t a_flag,
                           uint32_t a_writeCount, const uint8_t* a_pWrite, uint32_t* a_pReadCount,
                           uint8_t* a_pRead);
    int32_t count(const char* a_vendor, const char* a_module, uint32_t* a_pCount);
    int32_t information(const char* a_arg1, const char* a_arg2, uint32_t a_id, void* a_pValue);
    int32_t chassisEeprom(const char* a_arg1, const char* a_arg2, uint8_t* a_pBuffer);
};

} // namespace qzsim
