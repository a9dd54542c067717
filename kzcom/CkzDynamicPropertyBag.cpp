/*
 * Keeps typed values by tag in a sorted map and answers the property-bag calls from it under
 * m_lock. A setter asks placeOf for the tag's position and whether its kind fits, gets a map it
 * may change from ownValues, writes, and adds the tag to m_modified. A getter copies out what
 * findValue returns. Clone shares the map by raising its holder count, and CopyFrom refills the
 * bag through another bag's interface. A null m_pValues is an empty bag, and m_modified holds only
 * tags that have a value.
 */
#include "kzcom/CkzDynamicPropertyBag.h"

#include "kzcom/CkzSysEnum.h"

#include "foundation/qz/olm/Exception.h"
#include "foundation/qz/olm/osdep/LocalDateTime.h"
#include "foundation/status/statusCodes.h"

#include "platform/bstr.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <iterator>
#include <type_traits>
#include <utility>

namespace {

// Waits without limit. The lock has to admit the same thread again, since a thread that called
// Lock goes on to call methods that use this guard.
class tLockGuard {
public:
    explicit tLockGuard(Fennwick::CqzCS& a_rLock) : m_rLock(a_rLock) {
        m_rLock.lock(qzplat::kInfinite);
    }
    ~tLockGuard() { m_rLock.unlock(); }
    tLockGuard(const tLockGuard&) = delete;
    tLockGuard& operator=(const tLockGuard&) = delete;

private:
    Fennwick::CqzCS& m_rLock;
};

// Releases the interface it holds.
template <class tInterface> class tHeld {
public:
    tHeld() = default;
    ~tHeld() {
        if (m_p != nullptr) {
            m_p->Release();
        }
    }
    tHeld(const tHeld&) = delete;
    tHeld& operator=(const tHeld&) = delete;

    tInterface* get() const { return m_p; }
    tInterface* operator->() const { return m_p; }
    // Does not release what is held, so it is for a holder that is still empty.
    tInterface** out() { return &m_p; }
    void** outVoid() { return reinterpret_cast<void**>(&m_p); }

private:
    tInterface* m_p = nullptr;
};

bool isZero(const kzSysAttrTimestampUTC& a_stamp) {
    return a_stamp.fraction == 0 && a_stamp.seconds == 0;
}

// The timestamp of local calendar fields; zero for a year before 1904 and for a time the
// conversion refuses.
kzSysAttrTimestampUTC timestampOfLocalTime(const kzSysAttrLocalTime& a_time) {
    kzSysAttrTimestampUTC l_stamp{};
    // This also takes the -1 fields that GetTimestampAsTime gives for no time, so they come back
    // as zero.
    if (a_time.year <= 1903) {
        return l_stamp;
    }
    std::tm l_fields{};
    // std::tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    l_fields.tm_year = a_time.year - 1900;
    l_fields.tm_mon = a_time.month - 1;
    l_fields.tm_mday = a_time.day;
    l_fields.tm_hour = a_time.hour;
    l_fields.tm_min = a_time.minute;
    l_fields.tm_sec = a_time.second;
    l_fields.tm_isdst = -1;
    try {
        const qz::olm::AbsTime l_time = qz::olm::osdep::LocalDateTimeToAbsTime(l_fields);
        if (l_time.m_seconds != qz::olm::kInvalidAbsTime.m_seconds ||
            l_time.m_fraction != qz::olm::kInvalidAbsTime.m_fraction) {
            l_stamp = {l_time.m_fraction, l_time.m_seconds};
        }
    } catch (const qz::olm::exception::OutOfRange&) {
    }
    return l_stamp;
}

// Reads a tag enumerator to its end into a_rTags.
HRESULT readTags(IkzSysEnumPropertyTag* a_pTags, std::set<uint32_t>& a_rTags) {
    ULONG l_tag = 0;
    HRESULT l_result;
    // Next takes a null count pointer only because one tag is asked for.
    while ((l_result = a_pTags->Next(1, &l_tag, nullptr)) == S_OK) {
        a_rTags.insert(l_tag);
    }
    return FAILED(l_result) ? l_result : S_OK;
}

// A tag enumerator that takes a_pTags over; S_FALSE and null when it is empty.
HRESULT enumerate(std::unique_ptr<std::set<uint32_t>> a_pTags, IkzSysEnumPropertyTag** a_ppTags) {
    if (a_pTags->empty()) {
        return S_FALSE;
    }
    *a_ppTags = CkzSysEnumPropertyTagsSTL<>::CreateOnSet(a_pTags.get());
    // Given up only once the enumerator exists; if making it throws, the set is still freed here.
    a_pTags.release();
    return S_OK;
}

} // namespace

// A bag's values, shared by the bag and its clones until one of them writes: an enumeration
// clones the bag of every item, and the host mostly reads and releases the clones unchanged. A
// bag writes only values it holds alone, and it holds them alone while it is their one holder:
// a holder is added only by a Clone of a bag that holds them, under that bag's lock, so a bag
// that sees one holder under its own lock keeps seeing one until it clones itself. A holder
// leaves with a release that the next lone writer acquires, so the reads of a clone come
// before a write in place.
class CkzDynamicPropertyBag::tValues {
public:
    tValues() = default;
    explicit tValues(const tFlatTagMap<CkzPropertyValue>& a_rValues) : m_values(a_rValues) {}

    tFlatTagMap<CkzPropertyValue> m_values;
    // Starts at 1 for the bag that creates the values, also when they are copied from shared ones.
    std::atomic<uint32_t> m_holders{1};
};

CkzDynamicPropertyBag::~CkzDynamicPropertyBag() {
    tLockGuard l_guard(m_lock);
    releaseValues();
    m_modified.clear();
}

// Call with m_lock held, and use the pointer only while it is: the next write may move or replace
// the map.
inline const CkzPropertyValue* CkzDynamicPropertyBag::findValue(uint32_t a_tag) const {
    if (m_pValues == nullptr) {
        return nullptr;
    }
    const auto l_found = std::as_const(m_pValues->m_values).find(a_tag);
    return l_found != m_pValues->m_values.end() ? &l_found->second : nullptr;
}

// False only when the tag is there with another kind. The place is an index, not an iterator,
// because ownValues may swap the map for a copy. With tags 10, 20 and 30, tag 25 gives index 2 and
// not present, and tag 20 gives index 1 and present.
inline bool CkzDynamicPropertyBag::placeOf(uint32_t a_tag, uint32_t a_kind, size_t& a_rAt,
                                           bool& a_rPresent) const {
    a_rAt = 0;
    a_rPresent = false;
    if (m_pValues == nullptr) {
        return true;
    }
    const tFlatTagMap<CkzPropertyValue>& l_values = m_pValues->m_values;
    const auto l_place = l_values.lower_bound(a_tag);
    a_rAt = static_cast<size_t>(l_place - l_values.begin());
    a_rPresent = l_place != l_values.end() && l_place->first == a_tag;
    return !a_rPresent || l_place->second.kind() == a_kind;
}

// Call with m_lock held before a change to the map. When it copies, pointers and iterators into
// the old map no longer belong to this bag.
inline tFlatTagMap<CkzPropertyValue>& CkzDynamicPropertyBag::ownValues() {
    if (m_pValues != nullptr && m_pValues->m_holders.load(std::memory_order_acquire) == 1) {
        return m_pValues->m_values;
    }
    return makeValuesOwn();
}

tFlatTagMap<CkzPropertyValue>& CkzDynamicPropertyBag::makeValuesOwn() {
    if (m_pValues == nullptr) {
        m_pValues = new tValues();
    } else {
        // The copy comes before the release: if it throws, the bag still holds the shared values.
        // With two holders, the copy starts at 1 and the old map goes from 2 to 1.
        tValues* const l_pOwn = new tValues(m_pValues->m_values);
        releaseValues();
        m_pValues = l_pOwn;
    }
    return m_pValues->m_values;
}

void CkzDynamicPropertyBag::releaseValues() noexcept {
    if (m_pValues != nullptr && m_pValues->m_holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete m_pValues;
    }
    m_pValues = nullptr;
}

// Leaves values and marks as they were when it fails, and marks the tag modified even if the new
// value equals the old.
template <class T> HRESULT CkzDynamicPropertyBag::setValue(ULONG a_tag, const T& a_value) {
    try {
        tLockGuard l_guard(m_lock);
        size_t l_at = 0;
        bool l_present = false;
        // A tag keeps its kind until it is removed. The check comes before ownValues, so a refused
        // write makes no copy.
        if (!placeOf(a_tag, CkzPropertyKind<T>::value, l_at, l_present)) {
            return KZ_E_WRONG_KIND;
        }
        tFlatTagMap<CkzPropertyValue>& l_values = ownValues();
        // Owned values are laid out as the ones searched.
        const auto l_found = l_values.begin() + static_cast<std::ptrdiff_t>(l_at);
        if (l_present) {
            // The insert may throw, so it comes before the value changes.
            m_modified.insert(a_tag);
            l_found->second.assign(a_value);
            return S_OK;
        }
        const auto l_inserted = l_values.insertAt(l_found, a_tag, CkzPropertyValue::of(a_value));
        // A new value must not stay without its mark, so a failed insert takes the value out
        // again.
        try {
            m_modified.insert(a_tag);
        } catch (...) {
            l_values.erase(l_inserted);
            throw;
        }
        return S_OK;
    } catch (...) {
        return QZComResultOfException();
    }
}

HRESULT CkzDynamicPropertyBag::setText(ULONG a_tag, const char16_t* a_text) {
    try {
        tLockGuard l_guard(m_lock);
        size_t l_at = 0;
        bool l_present = false;
        if (!placeOf(a_tag, kKzSysKindString, l_at, l_present)) {
            return KZ_E_WRONG_KIND;
        }
        // The new text is copied before anything changes: a failure changes nothing.
        CqzBStr l_new(a_text);
        tFlatTagMap<CkzPropertyValue>& l_values = ownValues();
        // Owned values are laid out as the ones searched.
        const auto l_found = l_values.begin() + static_cast<std::ptrdiff_t>(l_at);
        if (l_present) {
            // As in setValue, the step that may throw comes first; the old text is still in place
            // then.
            m_modified.insert(a_tag);
            l_found->second.swapText(l_new);
            return S_OK;
        }
        const auto l_inserted = l_values.insertAt(l_found, a_tag, CkzPropertyValue::ofText(l_new));
        try {
            m_modified.insert(a_tag);
        } catch (...) {
            l_values.erase(l_inserted);
            throw;
        }
        return S_OK;
    } catch (...) {
        return QZComResultOfException();
    }
}

// T picks the kind: get returns false when the stored value is of another one. A missing tag
// leaves the caller's variable as it was.
template <class T> HRESULT CkzDynamicPropertyBag::getValue(ULONG a_tag, T* a_pValue) {
    if (a_pValue == nullptr) {
        return E_POINTER;
    }
    tLockGuard l_guard(m_lock);
    const CkzPropertyValue* const l_pValue = findValue(a_tag);
    if (l_pValue == nullptr) {
        return KZ_E_NO_SUCH_PROPERTY;
    }
    return l_pValue->get(*a_pValue) ? S_OK : KZ_E_WRONG_KIND;
}

HRESULT CkzDynamicPropertyBag::GetPropertyTags(IkzSysEnumPropertyTag** a_ppTags) {
    if (a_ppTags == nullptr) {
        return E_POINTER;
    }
    *a_ppTags = nullptr;
    try {
        // The map's keys ascend already: a vector keeps them in one allocation.
        auto l_pTags = std::make_unique<std::vector<uint32_t>>();
        {
            // The lock covers only the copying of the tags. The enumerator works on that copy, so
            // later writes do not change what it returns.
            tLockGuard l_guard(m_lock);
            if (m_pValues != nullptr) {
                l_pTags->reserve(m_pValues->m_values.size());
                for (const auto& l_entry : m_pValues->m_values) {
                    l_pTags->push_back(l_entry.first);
                }
            }
        }
        if (l_pTags->empty()) {
            return S_FALSE;
        }
        *a_ppTags = CkzSysEnumPropertyTagsSTL<std::vector<uint32_t>>::CreateOnVector(l_pTags.get());
        l_pTags.release();
        return S_OK;
    } catch (...) {
        return QZComResultOfException();
    }
}

// Both answers are success codes, so compare with S_OK; SUCCEEDED is true for a missing tag too.
HRESULT CkzDynamicPropertyBag::HasProperty(ULONG a_tag) {
    tLockGuard l_guard(m_lock);
    return findValue(a_tag) != nullptr ? S_OK : S_FALSE;
}

HRESULT CkzDynamicPropertyBag::GetPropertyType(ULONG a_tag, ULONG* a_pKind) {
    if (a_pKind == nullptr) {
        return E_POINTER;
    }
    tLockGuard l_guard(m_lock);
    const CkzPropertyValue* const l_pValue = findValue(a_tag);
    if (l_pValue == nullptr) {
        return KZ_E_NO_SUCH_PROPERTY;
    }
    *a_pKind = l_pValue->kind();
    return S_OK;
}

HRESULT CkzDynamicPropertyBag::RemoveProperty(ULONG a_tag) {
    try {
        tLockGuard l_guard(m_lock);
        if (findValue(a_tag) == nullptr) {
            return KZ_E_NO_SUCH_PROPERTY;
        }
        // Dropping the whole map spares a copy of shared values that would be emptied at once.
        if (m_pValues->m_values.size() == 1) {
            releaseValues();
        } else {
            ownValues().erase(a_tag);
        }
        // Removal leaves no mark behind: GetModifiedTags does not list the tag.
        m_modified.erase(a_tag);
        return S_OK;
    } catch (...) {
        return QZComResultOfException();
    }
}

HRESULT CkzDynamicPropertyBag::RemoveAllProperties() {
    tLockGuard l_guard(m_lock);
    releaseValues();
    m_modified.clear();
    return S_OK;
}

HRESULT CkzDynamicPropertyBag::SetBool(ULONG a_tag, BOOL a_value) {
    // Any non-zero value becomes true, so a 5 passed in reads back as TRUE.
    return setValue(a_tag, a_value != 0);
}

HRESULT CkzDynamicPropertyBag::SetLong(ULONG a_tag, LONG a_value) {
    // The argument's type selects the stored kind through CkzPropertyKind, hence the cast to the
    // exact type.
    return setValue(a_tag, static_cast<int32_t>(a_value));
}

HRESULT CkzDynamicPropertyBag::SetULong(ULONG a_tag, ULONG a_value) {
    return setValue(a_tag, static_cast<uint32_t>(a_value));
}

HRESULT CkzDynamicPropertyBag::SetDouble(ULONG a_tag, double a_value) {
    return setValue(a_tag, a_value);
}

HRESULT CkzDynamicPropertyBag::SetGuid(ULONG a_tag, const GUID* a_pValue) {
    if (a_pValue == nullptr) {
        return E_POINTER;
    }
    return setValue(a_tag, *a_pValue);
}

HRESULT CkzDynamicPropertyBag::SetString(ULONG a_tag, LPCWSTR a_text) {
    return setText(a_tag, a_text);
}

HRESULT CkzDynamicPropertyBag::Reserved14() {
    return E_NOTIMPL;
}

HRESULT CkzDynamicPropertyBag::GetBool(ULONG a_tag, BOOL* a_pValue) {
    if (a_pValue == nullptr) {
        return E_POINTER;
    }
    *a_pValue = FALSE;
    // The value is stored as bool, so it is read into one; a BOOL variable would ask for another
    // kind.
    bool l_value = false;
    const HRESULT l_result = getValue(a_tag, &l_value);
    if (l_result == S_OK) {
        *a_pValue = l_value ? TRUE : FALSE;
    }
    return l_result;
}

HRESULT CkzDynamicPropertyBag::GetLong(ULONG a_tag, LONG* a_pValue) {
    return getValue(a_tag, a_pValue);
}

HRESULT CkzDynamicPropertyBag::GetULong(ULONG a_tag, ULONG* a_pValue) {
    return getValue(a_tag, a_pValue);
}

HRESULT CkzDynamicPropertyBag::GetDouble(ULONG a_tag, double* a_pValue) {
    return getValue(a_tag, a_pValue);
}

HRESULT CkzDynamicPropertyBag::GetGuid(ULONG a_tag, GUID* a_pValue) {
    return getValue(a_tag, a_pValue);
}

// The caller owns the text it gets and frees it with the shared BSTR allocator.
HRESULT CkzDynamicPropertyBag::GetString(ULONG a_tag, BSTR* a_pText) {
    if (a_pText == nullptr) {
        return E_POINTER;
    }
    *a_pText = nullptr;
    tLockGuard l_guard(m_lock);
    const CkzPropertyValue* const l_pValue = findValue(a_tag);
    if (l_pValue == nullptr) {
        return KZ_E_NO_SUCH_PROPERTY;
    }
    if (l_pValue->kind() != kKzSysKindString) {
        return KZ_E_WRONG_KIND;
    }
    // A stored null string is a value: the result is S_OK with a null text, unlike the failure for
    // a missing tag.
    if (l_pValue->text() == nullptr) {
        return S_OK;
    }
    *a_pText = qzplat::sysAllocString(l_pValue->text());
    return *a_pText == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CkzDynamicPropertyBag::GetTimestampAsTime(ULONG a_tag, kzSysAttrLocalTime* a_pTime) {
    if (a_pTime == nullptr) {
        return E_POINTER;
    }
    kzSysAttrTimestampUTC l_stamp{};
    const HRESULT l_result = getValue(a_tag, &l_stamp);
    *a_pTime = {-1, -1, -1, -1, -1, -1};
    // A missing tag leaves the stamp zero, and a stored "no time" is zero too. Both return fields
    // of -1, the first with the failure and the second with S_OK.
    if (isZero(l_stamp)) {
        return l_result;
    }
    try {
        // The reverse of timestampOfLocalTime: a tm_year of 124 and a tm_mon of 2 give 2024 and 3.
        // A time out of range keeps the -1 fields and the result of the read.
        const std::tm l_fields =
            qz::olm::osdep::AbsTimeToLocalDateTime({l_stamp.fraction, l_stamp.seconds}, true);
        *a_pTime = {l_fields.tm_year + 1900, l_fields.tm_mon + 1, l_fields.tm_mday,
                    l_fields.tm_hour,        l_fields.tm_min,     l_fields.tm_sec};
    } catch (const qz::olm::exception::OutOfRange&) {
    }
    return l_result;
}

HRESULT CkzDynamicPropertyBag::Clone(IkzSysPropertyBag4** a_ppClone) {
    using tBag = CQZComObject<CkzDynamicPropertyBag>;
    if (a_ppClone == nullptr) {
        return E_POINTER;
    }
    tLockGuard l_guard(m_lock);
    tBag* l_pClone = nullptr;
    const HRESULT l_result = tBag::CreateInstance(&l_pClone);
    if (FAILED(l_result)) {
        return l_result;
    }
    l_pClone->AddRef();
    // The clone shares the values, not the modified tags. Its own lock is not taken: no other
    // thread knows the new bag yet, and taking it under this one's would order every object's
    // bag before the bag the host writes back, the reverse of a property write.
    if (m_pValues != nullptr) {
        // Relaxed order is enough: this bag is a holder itself, so the count cannot reach zero
        // meanwhile, and nothing is read on the strength of it.
        m_pValues->m_holders.fetch_add(1, std::memory_order_relaxed);
        l_pClone->m_pValues = m_pValues;
    }
    *a_ppClone = l_pClone;
    return S_OK;
}

HRESULT CkzDynamicPropertyBag::ClearModifiedTags() {
    tLockGuard l_guard(m_lock);
    if (m_modified.empty()) {
        return S_FALSE;
    }
    m_modified.clear();
    return S_OK;
}

HRESULT CkzDynamicPropertyBag::GetModifiedTags(IkzSysEnumPropertyTag** a_ppTags) {
    if (a_ppTags == nullptr) {
        return E_POINTER;
    }
    *a_ppTags = nullptr;
    try {
        std::unique_ptr<std::set<uint32_t>> l_pTags;
        {
            tLockGuard l_guard(m_lock);
            // A copy is taken under the lock, so the enumerator keeps its list when tags are
            // marked or cleared later.
            l_pTags = std::make_unique<std::set<uint32_t>>(m_modified);
        }
        return enumerate(std::move(l_pTags), a_ppTags);
    } catch (...) {
        return QZComResultOfException();
    }
}

HRESULT CkzDynamicPropertyBag::GetTimestamp(ULONG a_tag, kzSysAttrTimestampUTC* a_pValue) {
    return getValue(a_tag, a_pValue);
}

HRESULT CkzDynamicPropertyBag::SetTimestamp(ULONG a_tag, const kzSysAttrTimestampUTC* a_pValue) {
    if (a_pValue == nullptr) {
        return E_POINTER;
    }
    return setValue<kzSysAttrTimestampUTC>(a_tag, *a_pValue);
}

HRESULT CkzDynamicPropertyBag::Lock() {
    // The entry taken here stays with the thread until the matching Unlock.
    m_lock.lock(qzplat::kInfinite);
    // Counts the entries made by Lock alone, not those of the guards, and changes only under
    // m_lock.
    ++m_lockDepth;
    return S_OK;
}

HRESULT CkzDynamicPropertyBag::Unlock() {
    // Entering first makes another thread's Unlock wait until the holder let go of the bag.
    tLockGuard l_guard(m_lock);
    // This thread is inside now, so a depth of 0 means no Lock is open.
    if (m_lockDepth == 0) {
        return E_FAIL;
    }
    --m_lockDepth;
    // Gives back the entry taken by Lock. After one Lock the thread holds two here, its own and
    // the guard's; this leaves one, and the guard's end leaves none.
    m_lock.unlock();
    return S_OK;
}

HRESULT CkzDynamicPropertyBag::ClearModified(ULONG a_tag, ULONG* a_pAnyLeft) {
    tLockGuard l_guard(m_lock);
    HRESULT l_result = KZ_E_NO_SUCH_PROPERTY;
    if (findValue(a_tag) != nullptr) {
        l_result = m_modified.erase(a_tag) != 0 ? S_OK : S_FALSE;
    }
    // Filled in even when the tag is missing. With tags 3 and 7 marked, clearing 3 gives 1 and
    // then clearing 7 gives 0.
    if (a_pAnyLeft != nullptr) {
        *a_pAnyLeft = m_modified.empty() ? 0 : 1;
    }
    return l_result;
}

HRESULT CkzDynamicPropertyBag::MarkModified(ULONG a_tag) {
    try {
        tLockGuard l_guard(m_lock);
        // Only tags with a value may be marked, which keeps m_modified within the tags of the bag.
        if (findValue(a_tag) == nullptr) {
            return KZ_E_NO_SUCH_PROPERTY;
        }
        m_modified.insert(a_tag);
        return S_OK;
    } catch (...) {
        return QZComResultOfException();
    }
}

// Reads through the source's interface and writes through this bag's setters, so the source can be
// any implementation and each copied tag ends up marked as modified. It takes no lock of this bag
// while it calls the source.
HRESULT CkzDynamicPropertyBag::copyProperty(IkzSysPropertyBag4* a_pSource,
                                            IkzSysPropertyBag2* a_pStamps, ULONG a_tag) {
    ULONG l_kind = 0;
    HRESULT l_result = a_pSource->GetPropertyType(a_tag, &l_kind);
    if (FAILED(l_result)) {
        return l_result;
    }
    switch (l_kind) {
    case kKzSysKindBool: {
        BOOL l_value = FALSE;
        l_result = a_pSource->GetBool(a_tag, &l_value);
        return FAILED(l_result) ? l_result : SetBool(a_tag, l_value);
    }
    case kKzSysKindLong: {
        LONG l_value = 0;
        l_result = a_pSource->GetLong(a_tag, &l_value);
        return FAILED(l_result) ? l_result : SetLong(a_tag, l_value);
    }
    case kKzSysKindULong: {
        ULONG l_value = 0;
        l_result = a_pSource->GetULong(a_tag, &l_value);
        return FAILED(l_result) ? l_result : SetULong(a_tag, l_value);
    }
    case kKzSysKindDouble: {
        double l_value = 0;
        l_result = a_pSource->GetDouble(a_tag, &l_value);
        return FAILED(l_result) ? l_result : SetDouble(a_tag, l_value);
    }
    case kKzSysKindGuid: {
        GUID l_value{};
        l_result = a_pSource->GetGuid(a_tag, &l_value);
        return FAILED(l_result) ? l_result : SetGuid(a_tag, &l_value);
    }
    case kKzSysKindString: {
        BSTR l_text = nullptr;
        l_result = a_pSource->GetString(a_tag, &l_text);
        // Takes the text over before the result is checked, so it is freed on both paths;
        // SetString stores a copy.
        const CqzBStr l_held(l_text, true);
        return FAILED(l_result) ? l_result : SetString(a_tag, l_held.get());
    }
    case kKzSysKindTimestamp: {
        kzSysAttrTimestampUTC l_stamp{};
        if (a_pStamps != nullptr) {
            l_result = a_pStamps->GetTimestamp(a_tag, &l_stamp);
        } else {
            // Without the exact interface the time goes through local calendar fields, which carry
            // no fraction of a second.
            kzSysAttrLocalTime l_time{};
            l_result = a_pSource->GetTimestampAsTime(a_tag, &l_time);
            l_stamp = timestampOfLocalTime(l_time);
        }
        return FAILED(l_result) ? l_result : SetTimestamp(a_tag, &l_stamp);
    }
    default:
        return E_FAIL;
    }
}

HRESULT CkzDynamicPropertyBag::CopyFrom(IkzSysPropertyBag4* a_pSource) {
    if (a_pSource == nullptr) {
        return E_POINTER;
    }
    try {
        // The old contents go first. If a later step fails, the bag keeps what was copied up to
        // then, with those tags marked.
        RemoveAllProperties();
        tHeld<IkzSysPropertyBag2> l_pStamps;
        std::set<uint32_t> l_modified;
        // A source without this interface has no modified tags to offer, so l_modified stays empty
        // and the copy ends with none marked.
        if (SUCCEEDED(a_pSource->QueryInterface(IID_IkzSysPropertyBag2, l_pStamps.outVoid())) &&
            l_pStamps.get() != nullptr) {
            tHeld<IkzSysEnumPropertyTag> l_pModified;
            HRESULT l_result = l_pStamps->GetModifiedTags(l_pModified.out());
            if (SUCCEEDED(l_result) && l_pModified.get() != nullptr) {
                l_result = readTags(l_pModified.get(), l_modified);
            }
            if (FAILED(l_result)) {
                return l_result;
            }
        }
        tHeld<IkzSysEnumPropertyTag> l_pTags;
        HRESULT l_result = a_pSource->GetPropertyTags(l_pTags.out());
        if (FAILED(l_result)) {
            return l_result;
        }
        if (l_pTags.get() != nullptr) {
            ULONG l_tag = 0;
            while ((l_result = l_pTags->Next(1, &l_tag, nullptr)) == S_OK) {
                const HRESULT l_copied = copyProperty(a_pSource, l_pStamps.get(), l_tag);
                if (FAILED(l_copied)) {
                    return l_copied;
                }
            }
            if (FAILED(l_result)) {
                return l_result;
            }
        }
        tLockGuard l_guard(m_lock);
        // Only tags that arrived: the source may have changed between the two reads.
        std::erase_if(l_modified, [this](uint32_t a_tag) { return findValue(a_tag) == nullptr; });
        // The setters marked every copied tag; the swap puts the source's own marks in their
        // place.
        m_modified.swap(l_modified);
        return S_OK;
    } catch (...) {
        return QZComResultOfException();
    }
}

namespace nQZPXISYSEXPERT_4_0_1 {

IkzSysPropertyBag4* createPropertyBag(nQZQUOBES100::tStatus* a_pStatus) {
    // An error already in the status is left as it is and no bag is made.
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return nullptr;
    }
    CQZComObject<CkzDynamicPropertyBag>* l_pBag = nullptr;
    if (FAILED(CQZComObject<CkzDynamicPropertyBag>::CreateInstance(&l_pBag))) {
        a_pStatus->setCode(E_OUTOFMEMORY, QZ_STATUS_COMPONENT, "source\\utils", 26);
        return nullptr;
    }
    // The count starts at 0, so this is the reference the caller gets and must release.
    l_pBag->AddRef();
    return l_pBag;
}

} // namespace nQZPXISYSEXPERT_4_0_1
