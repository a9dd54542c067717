// The exported entry points of the simulated "kzs.dll".
#include "simulators/kzs/cKzsSimulator.h"

namespace {

// Made when the library is loaded and destroyed when it is unloaded.
qzsim::cKzsSimulator g_simulator;

} // namespace

extern "C" {

int32_t kzsInitialize(int32_t a_reserved) {
    return g_simulator.initialize(a_reserved);
}

int32_t kzsFinalize(void) {
    return g_simulator.finalize();
}

int32_t kzsGetConfiguration(void* a_pArgument, uint32_t a_flags, IUnknown** a_ppConfiguration) {
    return g_simulator.getConfiguration("kzsGetConfiguration", a_pArgument, a_flags,
                                        a_ppConfiguration);
}

int32_t kzsGetConfigurationEx(void* a_pArgument, uint32_t a_flags, void*,
                              IUnknown** a_ppConfiguration) {
    return g_simulator.getConfiguration("kzsGetConfigurationEx", a_pArgument, a_flags,
                                        a_ppConfiguration);
}

} // extern "C"
