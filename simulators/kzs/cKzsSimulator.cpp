/*
 * Simulates the host library with a count of users and reference-counted configuration objects.
 * Calls from the exported functions run as bodies inside callEntry, which journals them and can
 * answer with an injected fault instead. A caller has to initialize before it can get a
 * configuration, and the object then lives by its own reference count, apart from the user count.
 * One mutex guards both the user count and the release counter, through which a notification wakes
 * initialize calls that are being held.
 */
#include "simulators/kzs/cKzsSimulator.h"

#include "simulators/kzs/kzsGuidText.h"

#include "platform/kzsys/configuration.h"

#include <atomic>
#include <cstring>
#include <new>

namespace qzsim {
namespace {

const char* const kConfigurationKind = "configuration";

// The host's configuration object. Its code lives in this library, so the caller releases it
// before the last kzsFinalize.
class cConfiguration final : public IkzSysConfiguration {
public:
    // The handle is opened with the object and closed by the last Release, so it stays open
    // exactly as long as references remain.
    cConfiguration() : m_handle(openHandle(kKzsLibrary, kConfigurationKind)) {}

    uint64_t handle() const { return m_handle; }

    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override {
        // Cleared before callEntry, so that an injected fault, which skips the body, also leaves
        // the caller with null.
        if (a_ppObject != nullptr) {
            *a_ppObject = nullptr;
        }
        return callEntry(kKzsLibrary, "QueryInterface", m_handle, 0, [&](tCall& a_rCall) {
            a_rCall.setDetail(qzplat::guidText(a_iid));
            if (a_ppObject == nullptr) {
                return E_POINTER;
            }
            if (!(a_iid == IID_IUnknown) && !(a_iid == IID_IkzSysConfiguration)) {
                return E_NOINTERFACE;
            }
            // The pointer handed out carries its own reference, which the caller has to release.
            AddRef();
            *a_ppObject = static_cast<IkzSysConfiguration*>(this);
            return S_OK;
        });
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        // The decision rests on the value this decrement returned. Reading m_references again
        // could let two threads releasing at once both see 0.
        const ULONG l_left = --m_references;
        if (l_left == 0) {
            // Must come before the delete, since m_handle is a member of the object.
            closeHandle(kKzsLibrary, m_handle);
            delete this;
        }
        return l_left;
    }

    // These slots return directly instead of through callEntry, so they leave no journal entry and
    // no fault can be injected on them.
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    HRESULT Reserved15() override { return E_NOTIMPL; }
    HRESULT Reserved16() override { return E_NOTIMPL; }
    HRESULT Reserved17() override { return E_NOTIMPL; }
    HRESULT Reserved18() override { return E_NOTIMPL; }
    HRESULT Reserved19() override { return E_NOTIMPL; }
    HRESULT Reserved20() override { return E_NOTIMPL; }
    HRESULT Reserved21() override { return E_NOTIMPL; }
    HRESULT Reserved22() override { return E_NOTIMPL; }
    HRESULT Reserved23() override { return E_NOTIMPL; }
    HRESULT Reserved24() override { return E_NOTIMPL; }
    HRESULT Reserved25() override { return E_NOTIMPL; }
    HRESULT Reserved26() override { return E_NOTIMPL; }
    HRESULT Reserved27() override { return E_NOTIMPL; }
    HRESULT Reserved28() override { return E_NOTIMPL; }
    HRESULT Reserved29() override { return E_NOTIMPL; }
    HRESULT Reserved30() override { return E_NOTIMPL; }
    HRESULT Reserved31() override { return E_NOTIMPL; }
    HRESULT Reserved32() override { return E_NOTIMPL; }
    HRESULT Reserved33() override { return E_NOTIMPL; }
    HRESULT Reserved34() override { return E_NOTIMPL; }
    HRESULT Reserved35() override { return E_NOTIMPL; }
    HRESULT Reserved36() override { return E_NOTIMPL; }
    HRESULT Reserved37() override { return E_NOTIMPL; }
    HRESULT Reserved38() override { return E_NOTIMPL; }
    HRESULT Reserved39() override { return E_NOTIMPL; }
    HRESULT Reserved40() override { return E_NOTIMPL; }

    HRESULT RunExpert(ULONG a_mode, const GUID* a_pExpertId) override {
        // The mode is journaled as the call's attribute and has no influence on the result.
        return callEntry(kKzsLibrary, "RunExpert", m_handle, a_mode, [&](tCall& a_rCall) {
            if (a_pExpertId == nullptr) {
                return E_POINTER;
            }
            a_rCall.setDetail(qzplat::guidText(*a_pExpertId));
            return S_OK;
        });
    }

private:
    // Private, so that outside code cannot delete the object or put it on the stack; Release is
    // the way it ends.
    ~cConfiguration() = default;

    const uint64_t m_handle;
    // Starts at 1 for the reference that getConfiguration hands to its caller without an AddRef.
    std::atomic<ULONG> m_references{1};
};

} // namespace

cKzsSimulator::cKzsSimulator() {
    libraryLoaded(kKzsLibrary, modulePath(reinterpret_cast<void*>(&kzsInitialize)));
    setNotifyHook(kKzsLibrary, &cKzsSimulator::notifyHook, this);
}

cKzsSimulator::~cKzsSimulator() {
    // The hook is removed before anything else, because it holds a pointer to this object.
    setNotifyHook(kKzsLibrary, nullptr, nullptr);
    libraryUnloaded(kKzsLibrary, modulePath(reinterpret_cast<void*>(&kzsInitialize)));
}

int32_t cKzsSimulator::notifyHook(void* a_pContext, uint32_t, uint64_t) {
    auto* const l_pSimulator = static_cast<cKzsSimulator*>(a_pContext);
    {
        // The counter changes under the lock that hold uses for its check. Without it, a release
        // could fall between a waiter's check and its sleep and be missed.
        std::lock_guard l_guard(l_pSimulator->m_lock);
        ++l_pSimulator->m_releases;
    }
    l_pSimulator->m_released.notify_all();
    return kQzSimOk;
}

void cKzsSimulator::hold(tCall& a_rCall) {
    std::unique_lock l_lock(m_lock);
    // Waiting for a change of the counter, and not for a flag, lets one notification free all
    // current waiters while earlier ones count for nothing: entering at 3, the call returns once
    // the counter is 4. The value is taken before "waiting" is reported, so a notification sent in
    // answer to that detail counts.
    const uint64_t l_releases = m_releases;
    a_rCall.setDetail("waiting");
    m_released.wait(l_lock, [&] { return m_releases != l_releases; });
}

int32_t cKzsSimulator::initialize(int32_t a_reserved) {
    return callEntry(
        kKzsLibrary, "kzsInitialize", 0, static_cast<uint32_t>(a_reserved), [&](tCall& a_rCall) {
            tValue l_hold;
            // The hold comes before the argument check, so a call with a bad argument waits too.
            // It also has to come before m_lock is taken below, since hold locks the same
            // non-recursive mutex.
            if (getValue(kKzsLibrary, 0, "holdInitialize", l_hold) && l_hold.asU32() != 0) {
                hold(a_rCall);
            }
            if (a_reserved != 0) {
                return E_INVALIDARG;
            }
            std::lock_guard l_guard(m_lock);
            ++m_users;
            return S_OK;
        });
}

int32_t cKzsSimulator::finalize() {
    return callEntry(kKzsLibrary, "kzsFinalize", 0, 0, [&](tCall&) {
        std::lock_guard l_guard(m_lock);
        // Refusing at 0 keeps the unsigned count from wrapping to 4294967295, which would pass for
        // a host in use.
        if (m_users == 0) {
            return E_UNEXPECTED;
        }
        --m_users;
        return S_OK;
    });
}

int32_t cKzsSimulator::getConfiguration(const char* a_pEntry, void* a_pArgument, uint32_t a_flags,
                                        IUnknown** a_ppConfiguration) {
    if (a_ppConfiguration != nullptr) {
        *a_ppConfiguration = nullptr;
    }
    return callEntry(kKzsLibrary, a_pEntry, 0, a_flags, [&](tCall& a_rCall) {
        // The argument is only tested for null and never read.
        a_rCall.setDetail(a_pArgument != nullptr ? "argument" : "no argument");
        if (a_ppConfiguration == nullptr) {
            return E_POINTER;
        }
        {
            std::lock_guard l_guard(m_lock);
            if (m_users == 0) {
                return E_UNEXPECTED;
            }
        }
        auto* const l_pConfiguration = new (std::nothrow) cConfiguration();
        // Running out of memory for the object becomes a result code, as no exception is to cross
        // the C entry points.
        if (l_pConfiguration == nullptr) {
            return E_OUTOFMEMORY;
        }
        // The call was opened with handle 0 because the object did not exist yet; the journal gets
        // its handle here.
        a_rCall.setHandle(l_pConfiguration->handle());
        *a_ppConfiguration = l_pConfiguration;
        return S_OK;
    });
}

} // namespace qzsim
