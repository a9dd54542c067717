/*
 * Runs a callback on a pthread whose bookkeeping sits in a block shared by the handles and the
 * running thread. startThread fills the block and gives the new thread its own reference;
 * threadEntry runs the callback, flags the end and wakes the waiters. The first waiter to see the
 * flag joins and the others wait for that join.
 */
#include "platform/thread.h"

#include "platform/lasterror.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <pthread.h>

namespace qzplat {

struct tThreadState {
    tThreadProc m_pProc = nullptr;
    void* m_pArgument = nullptr;
    uint32_t m_id = 0;
    pthread_t m_thread{};
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_finished = false;
    // Set under m_mutex by the first waiter that sees m_finished, so pthread_join is called only
    // once; m_joined follows when it has returned.
    bool m_joining = false;
    bool m_joined = false;

    ~tThreadState() {
        // The last handle went away before anyone joined: let the system reclaim the thread.
        if (!m_joined) {
            pthread_detach(m_thread);
        }
    }
};

namespace {

std::atomic<uint32_t> g_nextThreadId{1};
thread_local uint32_t t_threadId = 0;

uint32_t newThreadId() {
    // The counter skips 0 when it wraps, because 0 stands for a closed handle and for an id not
    // yet assigned.
    uint32_t l_id = g_nextThreadId.fetch_add(1);
    while (l_id == 0) {
        l_id = g_nextThreadId.fetch_add(1);
    }
    return l_id;
}

void* threadEntry(void* a_pSelf) {
    // The thread keeps its state alive until it has run to its end.
    std::unique_ptr<std::shared_ptr<tThreadState>> l_self(
        static_cast<std::shared_ptr<tThreadState>*>(a_pSelf));
    tThreadState& l_state = **l_self;
    // Set before the callback runs, so currentThreadId inside it agrees with the handle's id.
    t_threadId = l_state.m_id;
    l_state.m_pProc(l_state.m_pArgument);
    {
        std::lock_guard<std::mutex> l_lock(l_state.m_mutex);
        l_state.m_finished = true;
    }
    // l_self still holds the state here, so the condition outlives this call even if every handle
    // is closed.
    l_state.m_condition.notify_all();
    return nullptr;
}

} // namespace

uint32_t tThreadHandle::id() const {
    return m_state ? m_state->m_id : 0;
}

tWaitResult tThreadHandle::wait(uint32_t a_timeoutMs) const {
    if (!m_state) {
        setLastError(kErrorInvalidHandle);
        return tWaitResult::kFailed;
    }
    tThreadState& l_state = *m_state;
    std::unique_lock<std::mutex> l_lock(l_state.m_mutex);
    const auto l_finished = [&l_state] { return l_state.m_finished; };
    if (a_timeoutMs == kInfinite) {
        l_state.m_condition.wait(l_lock, l_finished);
    } else if (!l_state.m_condition.wait_for(l_lock, std::chrono::milliseconds(a_timeoutMs),
                                             l_finished)) {
        return tWaitResult::kTimedOut;
    }
    // The body has returned; the join that follows is short. One waiter joins, the others wait
    // for it, so that every waiter returns only after the thread is gone.
    if (!l_state.m_joining) {
        l_state.m_joining = true;
        // The mutex is free during the join, so other waiters and setName can get in and see
        // m_joining.
        l_lock.unlock();
        pthread_join(l_state.m_thread, nullptr);
        l_lock.lock();
        l_state.m_joined = true;
        l_state.m_condition.notify_all();
    } else {
        // After a completed join this passes at once, so a handle can be waited on again. The time
        // limit no longer applies here.
        l_state.m_condition.wait(l_lock, [&l_state] { return l_state.m_joined; });
    }
    return tWaitResult::kSignaled;
}

bool tThreadHandle::setName(const char* a_pName) const {
    if (!m_state || a_pName == nullptr) {
        setLastError(m_state ? kErrorInvalidParameter : kErrorInvalidHandle);
        return false;
    }
    char l_name[16];
    std::strncpy(l_name, a_pName, sizeof l_name - 1);
    l_name[sizeof l_name - 1] = '\0';
    std::lock_guard<std::mutex> l_lock(m_state->m_mutex);
    // Once a join has begun, m_thread may no longer name a live thread; holding the mutex keeps
    // one from beginning during the call below.
    if (m_state->m_joining || m_state->m_joined) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    const int l_result = pthread_setname_np(m_state->m_thread, l_name);
    if (l_result != 0) {
        setLastError(errorFromErrno(l_result));
        return false;
    }
    return true;
}

tThreadHandle startThread(tThreadProc a_pProc, void* a_pArgument) {
    tThreadHandle l_handle;
    if (a_pProc == nullptr) {
        setLastError(kErrorInvalidParameter);
        return l_handle;
    }
    auto l_state = std::make_shared<tThreadState>();
    l_state->m_pProc = a_pProc;
    l_state->m_pArgument = a_pArgument;
    l_state->m_id = newThreadId();
    // The new thread's reference travels through the void pointer as a heap-allocated shared_ptr.
    // threadEntry deletes it; only a failed pthread_create leaves that to this function.
    auto* l_pSelf = new std::shared_ptr<tThreadState>(l_state);
    const int l_result = pthread_create(&l_state->m_thread, nullptr, threadEntry, l_pSelf);
    if (l_result != 0) {
        delete l_pSelf;
        l_state->m_joined = true; // nothing to detach
        setLastError(l_result == EAGAIN ? kErrorNotEnoughMemory : errorFromErrno(l_result));
        return l_handle;
    }
    l_handle.m_state = std::move(l_state);
    return l_handle;
}

uint32_t currentThreadId() {
    if (t_threadId == 0) {
        t_threadId = newThreadId();
    }
    return t_threadId;
}

} // namespace qzplat
