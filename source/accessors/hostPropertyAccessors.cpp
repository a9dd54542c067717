/*
 * Moves single values between C++ variables and a host property bag and turns the bag's results
 * into entries of a status record. Accessors can be called one after another with the same status:
 * mayCall stops each one once an error is held, so the first error is the one that survives.
 * Getters receive into a local first and copy to the caller's variable afterwards. Timestamps need
 * a second interface of the bag, which is queried and released within each call. The lock class at
 * the end works without a status and ties the bag's lock to a scope.
 */
#include "source/accessors/hostPropertyAccessors.h"

#include "foundation/pxidrivertools/stringutil.h"

#include "platform/bstr.h"

#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;
namespace tools = nQzPxiDriverTools_1_0;

// The line is one of the header's fixed constants and not __LINE__, so the recorded place stays
// the same when this file is edited.
void record(tStatus* a_pStatus, HRESULT a_result, uint32_t a_line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_result, nullptr, kHostAccessorFile, a_line);
}

// Whether the accessor may call the bag: no error held, and a bag to call.
bool mayCall(IkzSysPropertyBag4* a_pBag, tStatus* a_pStatus, uint32_t a_line) {
    // The held error is tested before the bag, so a null bag after an earlier failure keeps that
    // failure instead of replacing it with E_POINTER.
    if (a_pStatus->isError()) {
        return false;
    }
    if (a_pBag == nullptr) {
        record(a_pStatus, E_POINTER, a_line);
        return false;
    }
    return true;
}

// The bag's timestamp interface, with a reference; -52003 at a_line when it has none.
IkzSysPropertyBag2* timestampInterface(IkzSysPropertyBag4* a_pBag, tStatus* a_pStatus,
                                       uint32_t a_line) {
    void* l_pInterface = nullptr;
    // A success that delivers no pointer is treated like a failure. The HRESULT of the query
    // itself is not kept. On success the caller owns one reference and has to release it.
    if (FAILED(a_pBag->QueryInterface(IID_IkzSysPropertyBag2, &l_pInterface)) ||
        l_pInterface == nullptr) {
        record(a_pStatus, kStatusHostInterfaceMissing, a_line);
        return nullptr;
    }
    return static_cast<IkzSysPropertyBag2*>(l_pInterface);
}

// Frees the BSTR of a GetString call on every path.
class tBstrHolder {
public:
    tBstrHolder() = default;
    // A copy would hold the same BSTR, and both destructors would free it.
    tBstrHolder(const tBstrHolder&) = delete;
    tBstrHolder& operator=(const tBstrHolder&) = delete;
    ~tBstrHolder() { qzplat::sysFreeString(m_text); }

    // Meant for one call per holder: a second GetString into the same address would overwrite the
    // first BSTR before it was freed.
    BSTR* out() { return &m_text; }
    BSTR get() const { return m_text; }

private:
    BSTR m_text = nullptr;
};

} // namespace

void setHostProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, const char16_t* a_pText,
                     tStatus* a_pStatus) {
    if (mayCall(a_pBag, a_pStatus, kSetHostStringLine)) {
        record(a_pStatus, a_pBag->SetString(a_tag, a_pText), kSetHostStringLine);
    }
}

void setHostStringProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, const char* a_pText,
                           tStatus* a_pStatus) {
    if (!mayCall(a_pBag, a_pStatus, kSetHostStringLine)) {
        return;
    }
    std::u16string l_wide;
    // The conversion reports into the same status, which is why the status is tested again before
    // the bag is called.
    tools::utf8ToWide(a_pText, l_wide, tools::kEncodingUtf8, a_pStatus);
    if (!a_pStatus->isError()) {
        record(a_pStatus, a_pBag->SetString(a_tag, l_wide.c_str()), kSetHostStringLine);
    }
}

void setHostULongProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, uint32_t a_value,
                          tStatus* a_pStatus) {
    if (mayCall(a_pBag, a_pStatus, kSetHostULongLine)) {
        record(a_pStatus, a_pBag->SetULong(a_tag, a_value), kSetHostULongLine);
    }
}

void setHostLongProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, int32_t a_value,
                         tStatus* a_pStatus) {
    if (mayCall(a_pBag, a_pStatus, kSetHostLongLine)) {
        record(a_pStatus, a_pBag->SetLong(a_tag, a_value), kSetHostLongLine);
    }
}

void setHostDoubleProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, double a_value,
                           tStatus* a_pStatus) {
    if (mayCall(a_pBag, a_pStatus, kSetHostDoubleLine)) {
        record(a_pStatus, a_pBag->SetDouble(a_tag, a_value), kSetHostDoubleLine);
    }
}

void setHostBoolProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, bool a_value,
                         tStatus* a_pStatus) {
    if (mayCall(a_pBag, a_pStatus, kSetHostBoolLine)) {
        record(a_pStatus, a_pBag->SetBool(a_tag, a_value ? TRUE : FALSE), kSetHostBoolLine);
    }
}

void setHostTimestampProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag,
                              const kzSysAttrTimestampUTC* a_pValue, tStatus* a_pStatus) {
    // Two places are recorded for timestamps: the query line for a null bag or a missing
    // interface, and the other line for the result of SetTimestamp itself.
    if (!mayCall(a_pBag, a_pStatus, kSetHostTimestampQueryLine)) {
        return;
    }
    IkzSysPropertyBag2* const l_pStamps =
        timestampInterface(a_pBag, a_pStatus, kSetHostTimestampQueryLine);
    if (l_pStamps != nullptr) {
        record(a_pStatus, l_pStamps->SetTimestamp(a_tag, a_pValue), kSetHostTimestampLine);
        // Gives back the reference from timestampInterface, whether or not SetTimestamp succeeded.
        l_pStamps->Release();
    }
}

void getHostStringProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, std::string& a_rText,
                           tStatus* a_pStatus) {
    if (!mayCall(a_pBag, a_pStatus, kGetHostStringLine)) {
        return;
    }
    tBstrHolder l_text;
    const HRESULT l_result = a_pBag->GetString(a_tag, l_text.out());
    if (FAILED(l_result)) {
        record(a_pStatus, l_result, kGetHostStringLine);
        return;
    }
    // A conversion error is recorded by wideToNarrow in the same status; the holder frees the BSTR
    // after it.
    tools::wideToNarrow(l_text.get(), a_rText, 0, a_pStatus);
}

void getHostWideStringProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, std::u16string& a_rText,
                               tStatus* a_pStatus) {
    if (!mayCall(a_pBag, a_pStatus, kGetHostWideStringLine)) {
        return;
    }
    tBstrHolder l_text;
    const HRESULT l_result = a_pBag->GetString(a_tag, l_text.out());
    if (FAILED(l_result)) {
        record(a_pStatus, l_result, kGetHostWideStringLine);
        return;
    }
    try {
        // The length comes from the BSTR and not from a terminator, so zero characters inside the
        // text are kept. A null BSTR is replaced by an empty literal, because assign needs a valid
        // pointer.
        a_rText.assign(l_text.get() != nullptr ? l_text.get() : u"",
                       qzplat::sysStringLen(l_text.get()));
    } catch (const std::bad_alloc&) {
        // A failed assign leaves a_rText as it was. The separate line tells this failure from one
        // of GetString.
        record(a_pStatus, kQUOBEStatusMemoryFull, kGetHostWideStringCopyLine);
    }
}

void getHostULongProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, uint32_t& a_rValue,
                          tStatus* a_pStatus) {
    if (!mayCall(a_pBag, a_pStatus, kGetHostULongLine)) {
        return;
    }
    ULONG l_value = 0;
    const HRESULT l_result = a_pBag->GetULong(a_tag, &l_value);
    // Success codes are recorded too, unlike in the text getters. With S_FALSE, which is 1, the
    // status gets a warning and the value is still copied, since SUCCEEDED(1) is true.
    record(a_pStatus, l_result, kGetHostULongLine);
    if (SUCCEEDED(l_result)) {
        a_rValue = l_value;
    }
}

void getHostLongProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, int32_t& a_rValue,
                         tStatus* a_pStatus) {
    if (!mayCall(a_pBag, a_pStatus, kGetHostLongLine)) {
        return;
    }
    LONG l_value = 0;
    const HRESULT l_result = a_pBag->GetLong(a_tag, &l_value);
    record(a_pStatus, l_result, kGetHostLongLine);
    if (SUCCEEDED(l_result)) {
        a_rValue = l_value;
    }
}

void getHostDoubleProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, double& a_rValue,
                           tStatus* a_pStatus) {
    if (!mayCall(a_pBag, a_pStatus, kGetHostDoubleLine)) {
        return;
    }
    double l_value = 0.0;
    const HRESULT l_result = a_pBag->GetDouble(a_tag, &l_value);
    record(a_pStatus, l_result, kGetHostDoubleLine);
    if (SUCCEEDED(l_result)) {
        a_rValue = l_value;
    }
}

void getHostBoolProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, bool& a_rValue,
                         tStatus* a_pStatus) {
    if (!mayCall(a_pBag, a_pStatus, kGetHostBoolLine)) {
        return;
    }
    BOOL l_value = FALSE;
    const HRESULT l_result = a_pBag->GetBool(a_tag, &l_value);
    record(a_pStatus, l_result, kGetHostBoolLine);
    if (SUCCEEDED(l_result)) {
        // Any nonzero BOOL counts as true, so a bag that answers -1 gives true just as one that
        // answers 1.
        a_rValue = l_value != FALSE;
    }
}

void getHostTimestampProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag,
                              kzSysAttrTimestampUTC& a_rValue, tStatus* a_pStatus) {
    if (!mayCall(a_pBag, a_pStatus, kGetHostTimestampQueryLine)) {
        return;
    }
    IkzSysPropertyBag2* const l_pStamps =
        timestampInterface(a_pBag, a_pStatus, kGetHostTimestampQueryLine);
    if (l_pStamps == nullptr) {
        return;
    }
    kzSysAttrTimestampUTC l_value{};
    const HRESULT l_result = l_pStamps->GetTimestamp(a_tag, &l_value);
    // Released before the result is looked at, so the failure path gives the reference back as
    // well; l_value is a local and does not depend on the interface.
    l_pStamps->Release();
    record(a_pStatus, l_result, kGetHostTimestampLine);
    if (SUCCEEDED(l_result)) {
        a_rValue = l_value;
    }
}

void removeHostPropertyRange(IkzSysPropertyBag4* a_pBag, uint32_t a_firstTag, uint32_t a_count,
                             tStatus* a_pStatus) {
    if (!mayCall(a_pBag, a_pStatus, kRemoveHostPropertyRangeLine)) {
        return;
    }
    // The family counts as absent unless its first tag is there.
    if (a_pBag->HasProperty(a_firstTag) != S_OK) {
        return;
    }
    // With a_firstTag 100 and a_count 3 the tags 100, 101 and 102 are removed in turn. If 101
    // fails, 102 is not tried and 100 stays removed. A positive result is only a warning and does
    // not end the loop.
    for (uint32_t l_i = 0; l_i < a_count && !a_pStatus->isError(); ++l_i) {
        record(a_pStatus, a_pBag->RemoveProperty(a_firstTag + l_i), kRemoveHostPropertyRangeLine);
    }
}

// The bag must not be null, as there is no status here to refuse it with. A bag without the
// interface is simply not locked, and m_pLockable stays null.
tHostBagLock::tHostBagLock(IkzSysPropertyBag4* a_pBag) {
    void* l_pInterface = nullptr;
    if (SUCCEEDED(a_pBag->QueryInterface(IID_IkzSysPropertyBag3, &l_pInterface)) &&
        l_pInterface != nullptr) {
        // The reference is kept until the destructor, so the bag cannot go away while its lock is
        // held.
        m_pLockable = static_cast<IkzSysPropertyBag3*>(l_pInterface);
        static_cast<void>(m_pLockable->Lock());
    }
}

tHostBagLock::~tHostBagLock() {
    if (m_pLockable != nullptr) {
        // Unlock has to come before Release, which may drop the last reference to the bag.
        static_cast<void>(m_pLockable->Unlock());
        m_pLockable->Release();
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
