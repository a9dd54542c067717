// The simulated host system library "kzs.dll" (entry points: deps/include/kzs.h).
//
// Machine section "kzs.dll":
//   "attributes"  "holdInitialize"  u32; not 0: each kzsInitialize waits (journal detail
//                                   "waiting") until qzsim_notify("kzs.dll", any kind, 0), so
//                                   that a test can act while the caller is inside the host.
//
// kzsInitialize(0) adds a user (E_INVALIDARG for another argument), kzsFinalize removes one
// (E_UNEXPECTED when there is none). kzsGetConfiguration and kzsGetConfigurationEx need a user
// (E_UNEXPECTED) and a non-null out pointer (E_POINTER); each hands out a new configuration
// object (handle kind "configuration", open until its last Release). The object answers
// QueryInterface for IUnknown and IkzSysConfiguration (E_NOINTERFACE otherwise); RunExpert
// needs an identifier (E_POINTER) and returns S_OK; its other slots answer E_NOTIMPL.
//
// Journal (handle / attribute / detail): kzsInitialize - / its argument; kzsFinalize;
// kzsGetConfiguration and kzsGetConfigurationEx the new object / the flags / "argument" or
// "no argument"; the object's "QueryInterface" the object / - / the identifier asked for;
// "RunExpert" the object / its mode / the expert identifier. Identifiers are braced upper-case
// texts. A fault injected on any of these makes it return the code without doing anything (an
// out pointer is left null).
#pragma once

#include "deps/include/kzs.h"
#include "simulators/qzsimctl/qzsimcore.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qzsim {

inline constexpr const char* kKzsLibrary = "kzs.dll";

class cKzsSimulator {
public:
    cKzsSimulator();
    ~cKzsSimulator();
    cKzsSimulator(const cKzsSimulator&) = delete;
    cKzsSimulator& operator=(const cKzsSimulator&) = delete;

    int32_t initialize(int32_t a_reserved);
    int32_t finalize();
    int32_t getConfiguration(const char* a_pEntry, void* a_pArgument, uint32_t a_flags,
                             IUnknown** a_ppConfiguration);

private:
    static int32_t notifyHook(void* a_pContext, uint32_t a_kind, uint64_t a_handle);
    // Waits until the next release by qzsim_notify.
    void hold(tCall& a_rCall);

    std::mutex m_lock;
    std::condition_variable m_released;
    uint64_t m_releases = 0;
    uint32_t m_users = 0;
};

} // namespace qzsim
