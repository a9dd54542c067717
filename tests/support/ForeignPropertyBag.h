// A property bag that behaves as ours but is not ours: every call goes to an inner bag of
// ours, and its answers to the modified-tags and lock interfaces can be switched off, as a
// bag of an older host would have it.
#pragma once

#include "host/cHostUnknown.h"
#include "kzcom/CkzDynamicPropertyBag.h"

#include "platform/kzsys/propertybag.h"

#include <atomic>
#include <stdexcept>

namespace qztest {

// Each property operation passes its name, its tag and a lambda with the real work to call(),
// which asks intercept() first and runs the lambda only if that declines. The modified-tags
// operations take the detour through callModified(), which adds their switch. A derived class can
// therefore watch or replace any of these operations by overriding intercept() alone.
class ForeignPropertyBag : public qzhost::cHostUnknown<IkzSysPropertyBag4> {
public:
    // With one reference for the caller.
    static ForeignPropertyBag* create() { return new ForeignPropertyBag(); }

    // Off for IID_IkzSysPropertyBag2: E_NOINTERFACE for it, E_NOTIMPL from ClearModifiedTags,
    // GetModifiedTags, GetTimestamp and SetTimestamp. Off for IID_IkzSysPropertyBag3: the same
    // for Lock and Unlock. Both are on at first.
    void answer(REFIID a_iid, bool a_on) {
        // The two switches are independent, and the inner bag is not told about them: it keeps its
        // data and goes on working when reached through inner().
        if (a_iid == IID_IkzSysPropertyBag2) {
            m_modifiedTags = a_on;
        } else if (a_iid == IID_IkzSysPropertyBag3) {
            m_lock = a_on;
        } else {
            throw std::invalid_argument("only the modified-tags and lock interfaces switch");
        }
    }

    // The bag that does the work, for looking at what arrived without going through this one.
    IkzSysPropertyBag4* inner() const { return m_pInner; }

    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override {
        // IID_IkzSysPropertyBag4 is still granted with a switch off, and the switched methods can
        // be called through that pointer. That is why they check the switch themselves as well as
        // it being checked here.
        const bool l_off = (a_iid == IID_IkzSysPropertyBag2 && !m_modifiedTags) ||
                           (a_iid == IID_IkzSysPropertyBag3 && !m_lock);
        if (l_off && a_ppObject != nullptr) {
            *a_ppObject = nullptr;
            return E_NOINTERFACE;
        }
        // The base class must be named here, because this class's own answer(), which sets the
        // switches, hides the inherited function of the same name.
        return cHostUnknown::answer(a_iid, a_ppObject,
                                    {&IID_IkzSysPropertyBag, &IID_IkzSysPropertyBag2,
                                     &IID_IkzSysPropertyBag3, &IID_IkzSysPropertyBag4});
    }

    HRESULT GetPropertyTags(IkzSysEnumPropertyTag** a_ppTags) override {
        return call("GetPropertyTags", 0, [&] { return m_pInner->GetPropertyTags(a_ppTags); });
    }
    HRESULT HasProperty(ULONG a_tag) override {
        return call("HasProperty", a_tag, [&] { return m_pInner->HasProperty(a_tag); });
    }
    HRESULT GetPropertyType(ULONG a_tag, ULONG* a_pKind) override {
        return call("GetPropertyType", a_tag,
                    [&] { return m_pInner->GetPropertyType(a_tag, a_pKind); });
    }
    HRESULT RemoveProperty(ULONG a_tag) override {
        return call("RemoveProperty", a_tag, [&] { return m_pInner->RemoveProperty(a_tag); });
    }
    HRESULT RemoveAllProperties() override {
        return call("RemoveAllProperties", 0, [&] { return m_pInner->RemoveAllProperties(); });
    }
    HRESULT SetBool(ULONG a_tag, BOOL a_value) override {
        return call("SetBool", a_tag, [&] { return m_pInner->SetBool(a_tag, a_value); });
    }
    HRESULT SetLong(ULONG a_tag, LONG a_value) override {
        return call("SetLong", a_tag, [&] { return m_pInner->SetLong(a_tag, a_value); });
    }
    HRESULT SetULong(ULONG a_tag, ULONG a_value) override {
        return call("SetULong", a_tag, [&] { return m_pInner->SetULong(a_tag, a_value); });
    }
    HRESULT SetDouble(ULONG a_tag, double a_value) override {
        return call("SetDouble", a_tag, [&] { return m_pInner->SetDouble(a_tag, a_value); });
    }
    HRESULT SetGuid(ULONG a_tag, const GUID* a_pValue) override {
        return call("SetGuid", a_tag, [&] { return m_pInner->SetGuid(a_tag, a_pValue); });
    }
    HRESULT SetString(ULONG a_tag, LPCWSTR a_text) override {
        return call("SetString", a_tag, [&] { return m_pInner->SetString(a_tag, a_text); });
    }
    HRESULT Reserved14() override {
        return call("Reserved14", 0, [&] { return m_pInner->Reserved14(); });
    }
    HRESULT GetBool(ULONG a_tag, BOOL* a_pValue) override {
        return call("GetBool", a_tag, [&] { return m_pInner->GetBool(a_tag, a_pValue); });
    }
    HRESULT GetLong(ULONG a_tag, LONG* a_pValue) override {
        return call("GetLong", a_tag, [&] { return m_pInner->GetLong(a_tag, a_pValue); });
    }
    HRESULT GetULong(ULONG a_tag, ULONG* a_pValue) override {
        return call("GetULong", a_tag, [&] { return m_pInner->GetULong(a_tag, a_pValue); });
    }
    HRESULT GetDouble(ULONG a_tag, double* a_pValue) override {
        return call("GetDouble", a_tag, [&] { return m_pInner->GetDouble(a_tag, a_pValue); });
    }
    HRESULT GetGuid(ULONG a_tag, GUID* a_pValue) override {
        return call("GetGuid", a_tag, [&] { return m_pInner->GetGuid(a_tag, a_pValue); });
    }
    HRESULT GetString(ULONG a_tag, BSTR* a_pText) override {
        return call("GetString", a_tag, [&] { return m_pInner->GetString(a_tag, a_pText); });
    }
    // Goes through plain call(), so it keeps working when the modified-tags switch makes
    // GetTimestamp answer E_NOTIMPL.
    HRESULT GetTimestampAsTime(ULONG a_tag, kzSysAttrLocalTime* a_pTime) override {
        return call("GetTimestampAsTime", a_tag,
                    [&] { return m_pInner->GetTimestampAsTime(a_tag, a_pTime); });
    }
    // The clone is made by the inner bag, so it is not wrapped: calls on it reach neither
    // intercept() nor the switches of this object.
    HRESULT Clone(IkzSysPropertyBag4** a_ppClone) override {
        return call("Clone", 0, [&] { return m_pInner->Clone(a_ppClone); });
    }
    HRESULT ClearModifiedTags() override {
        return callModified("ClearModifiedTags", 0, [&] { return m_pInner->ClearModifiedTags(); });
    }
    HRESULT GetModifiedTags(IkzSysEnumPropertyTag** a_ppTags) override {
        return callModified("GetModifiedTags", 0,
                            [&] { return m_pInner->GetModifiedTags(a_ppTags); });
    }
    HRESULT GetTimestamp(ULONG a_tag, kzSysAttrTimestampUTC* a_pValue) override {
        return callModified("GetTimestamp", a_tag,
                            [&] { return m_pInner->GetTimestamp(a_tag, a_pValue); });
    }
    HRESULT SetTimestamp(ULONG a_tag, const kzSysAttrTimestampUTC* a_pValue) override {
        return callModified("SetTimestamp", a_tag,
                            [&] { return m_pInner->SetTimestamp(a_tag, a_pValue); });
    }
    HRESULT Lock() override {
        // The switch is read inside the lambda, after intercept(), so a derived class also sees
        // the Lock calls that are then answered with E_NOTIMPL.
        return call("Lock", 0, [&] { return m_lock ? m_pInner->Lock() : E_NOTIMPL; });
    }
    HRESULT Unlock() override {
        return call("Unlock", 0, [&] { return m_lock ? m_pInner->Unlock() : E_NOTIMPL; });
    }
    // This and MarkModified do not depend on the modified-tags switch, although they deal with the
    // same marks; only the four operations sent through callModified() do.
    HRESULT ClearModified(ULONG a_tag, ULONG* a_pAnyLeft) override {
        return call("ClearModified", a_tag,
                    [&] { return m_pInner->ClearModified(a_tag, a_pAnyLeft); });
    }
    HRESULT MarkModified(ULONG a_tag) override {
        return call("MarkModified", a_tag, [&] { return m_pInner->MarkModified(a_tag); });
    }

protected:
    ForeignPropertyBag() {
        nQZQUOBES100::tStatus l_status;
        m_pInner = nQZPXISYSEXPERT_4_0_1::createPropertyBag(&l_status);
        // Throwing here means the destructor never runs for this object, so its Release cannot
        // meet a null pointer.
        if (m_pInner == nullptr) {
            throw std::bad_alloc();
        }
    }
    // Gives back the reference held since the constructor. inner() adds none of its own, so a
    // pointer from it must not be used after this unless the test took a reference.
    ~ForeignPropertyBag() override { m_pInner->Release(); }

    // Asked first by every operation but the three of IUnknown, with the operation's name and
    // tag (0 for none). Answering true makes the operation return a_rResult at once, without
    // touching the inner bag or any out argument.
    virtual bool intercept(const char* a_method, ULONG a_tag, HRESULT& a_rResult) {
        (void)a_method;
        (void)a_tag;
        (void)a_rResult;
        // By default nothing is intercepted and every operation goes on to its work.
        return false;
    }

private:
    template <class tWork> HRESULT call(const char* a_method, ULONG a_tag, tWork a_work) {
        // Left unset on purpose of speed or not, it is read only when intercept() returns true, so
        // an override must store a result before it does so.
        HRESULT l_result;
        return intercept(a_method, a_tag, l_result) ? l_result : a_work();
    }
    template <class tWork> HRESULT callModified(const char* a_method, ULONG a_tag, tWork a_work) {
        // The switch is tested within the work handed to call(), so interception comes first. With
        // the switch off, GetTimestamp for tag 5 is shown to intercept() as "GetTimestamp" and 5,
        // then answers E_NOTIMPL without reaching the inner bag.
        return call(a_method, a_tag, [&] { return m_modifiedTags ? a_work() : E_NOTIMPL; });
    }

    // Atomic, so a test may flip a switch while other threads use the bag; a call that has already
    // passed its check still completes.
    std::atomic<bool> m_modifiedTags{true};
    std::atomic<bool> m_lock{true};
    // Set once in the constructor and never null in a finished object, which is why the methods
    // use it without a check.
    IkzSysPropertyBag4* m_pInner = nullptr;
};

} // namespace qztest
