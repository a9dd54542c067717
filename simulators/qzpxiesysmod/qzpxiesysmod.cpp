// The exported entry points of the simulated system-module library "qzpxiesysmod.dll".
#include "simulators/qzpxiesysmod/cSysModSimulator.h"

namespace {

// Made when the library is loaded and destroyed when it is unloaded.
qzsim::cSysModSimulator g_simulator;

} // namespace

extern "C" {

// Passes its arguments on unchanged; a_transferFlag arrives as a_flag, and nothing is checked
// here, so refusals have to come from smbusOperation.
int32_t PXISA_SystemModule_SMBusOperation(const char* a_moduleArg1, const char* a_moduleArg2,
                                          uint32_t a_operation, uint8_t a_address,
                                          uint8_t a_command, uint32_t a_transferFlag,
                                          uint32_t a_writeCount, const uint8_t* a_writeData,
                                          uint32_t* a_pReadCount, uint8_t* a_readBuffer) {
    return g_simulator.smbusOperation(a_moduleArg1, a_moduleArg2, a_operation, a_address, a_command,
                                      a_transferFlag, a_writeCount, a_writeData, a_pReadCount,
                                      a_readBuffer);
}

// Takes the vendor and module names, where the other three entry points take the two module
// arguments.
int32_t PXISA_SystemModule_GetCount(const char* a_vendor, const char* a_module,
                                    uint32_t* a_pCount) {
    return g_simulator.count(a_vendor, a_module, a_pCount);
}

// a_pValue comes without a size, so the caller must size it by the identifier: 256 bytes hold a
// text of 255 characters and its NUL, a number needs four.
int32_t PXISA_SystemModule_GetInformation(const char* a_moduleArg1, const char* a_moduleArg2,
                                          uint32_t a_information, void* a_pValue) {
    return g_simulator.information(a_moduleArg1, a_moduleArg2, a_information, a_pValue);
}

// No length travels with a_buffer either; the caller must provide room for the whole EEPROM
// content beforehand.
int32_t PXISA_SystemModule_GetChassisEEPROM(const char* a_moduleArg1, const char* a_moduleArg2,
                                            uint8_t* a_buffer) {
    return g_simulator.chassisEeprom(a_moduleArg1, a_moduleArg2, a_buffer);
}

} // extern "C"
