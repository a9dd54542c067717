// Threads with handles that can be waited on more than once.
//
// A handle refers to a started thread until it is closed. Copies of a handle are duplicates:
// each may be waited on, from any thread, and each is closed on its own; the thread runs on
// when every handle to it is closed. A wait returns only once the thread has ended completely,
// so after it nothing of the thread runs any more.
#pragma once

#include "platform/sync.h"

#include <cstdint>
#include <memory>

namespace qzplat {

using tThreadProc = void (*)(void* a_pArgument);

inline constexpr int32_t kThreadPriorityNormal = 0;

struct tThreadState;

class tThreadHandle {
public:
    tThreadHandle() = default;

    bool isOpen() const { return m_state != nullptr; }
    // The thread's id (never 0), or 0 for a closed handle.
    uint32_t id() const;
    // kSignaled once the thread has ended, kTimedOut, or kFailed with the last error 6 for a
    // closed handle. Several threads may wait at once.
    tWaitResult wait(uint32_t a_timeoutMs = kInfinite) const;
    // Names the thread for debuggers (at most 15 bytes are kept). False once it has ended.
    bool setName(const char* a_pName) const;
    // Priorities are not changed here: every thread reports normal and a change is accepted.
    int32_t priority() const { return kThreadPriorityNormal; }
    bool setPriority(int32_t) const { return true; }
    // Drops this handle; the thread is not stopped.
    void close() { m_state.reset(); }

private:
    friend tThreadHandle startThread(tThreadProc a_pProc, void* a_pArgument);
    std::shared_ptr<tThreadState> m_state;
};

// Starts a thread that calls a_pProc(a_pArgument). A closed handle with the last error set on
// failure (8 when the system lacks the resources).
tThreadHandle startThread(tThreadProc a_pProc, void* a_pArgument);

// The calling thread's id; the same value as the id of its handle.
uint32_t currentThreadId();

} // namespace qzplat
