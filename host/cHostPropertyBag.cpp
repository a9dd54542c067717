/*
 * Stores typed values by tag in an ordered map and hands out tag lists as enumerators over
 * snapshots. The setters go through store and the value getters through fetch; both compare the
 * kind of the stored value, so a tag keeps its kind until it is removed. A second set holds the
 * tags marked as modified: store and MarkModified add to it, removal and the clearing calls take
 * from it. One recursive mutex guards all of this, and Lock keeps it held between calls, so a
 * thread can make several calls as one step while others wait.
 */
#include "host/cHostPropertyBag.h"

#include "platform/bstr.h"

#include <new>
#include <string>

namespace qzhost {

cHostTagEnum* cHostTagEnum::create(std::vector<ULONG> a_tags, size_t a_position) {
    return new (std::nothrow) cHostTagEnum(std::move(a_tags), a_position);
}

cHostTagEnum::cHostTagEnum(std::vector<ULONG> a_tags, size_t a_position)
    : m_tags(std::move(a_tags)), m_position(a_position) {}

HRESULT cHostTagEnum::QueryInterface(REFIID a_iid, void** a_ppObject) {
    return answer(a_iid, a_ppObject, {&IID_IkzSysEnumPropertyTag});
}

// The fetched count may be omitted only when asking for exactly one tag, where the result code
// alone tells whether it was delivered. With 5 tags and the position at 3, asking for 4 copies 2,
// reports 2, leaves the position at 5 and returns S_FALSE.
HRESULT cHostTagEnum::Next(ULONG a_count, ULONG* a_pTags, ULONG* a_pFetched) {
    if (a_pTags == nullptr || (a_pFetched == nullptr && a_count != 1)) {
        return E_POINTER;
    }
    std::lock_guard l_guard(m_mutex);
    ULONG l_fetched = 0;
    while (l_fetched < a_count && m_position < m_tags.size()) {
        a_pTags[l_fetched++] = m_tags[m_position++];
    }
    if (a_pFetched != nullptr) {
        *a_pFetched = l_fetched;
    }
    return l_fetched == a_count ? S_OK : S_FALSE;
}

HRESULT cHostTagEnum::Skip(ULONG a_count) {
    std::lock_guard l_guard(m_mutex);
    const size_t l_left = m_tags.size() - m_position;
    // Capped at the end, so the position never passes the size and the subtraction above cannot
    // wrap. With 5 tags at position 3, skipping 4 moves by 2 and returns S_FALSE.
    m_position += std::min<size_t>(a_count, l_left);
    return a_count <= l_left ? S_OK : S_FALSE;
}

HRESULT cHostTagEnum::Reset() {
    std::lock_guard l_guard(m_mutex);
    m_position = 0;
    return S_OK;
}

// The clone starts at the current position, not at the beginning, and then advances independently
// with its own mutex and tag copy.
HRESULT cHostTagEnum::Clone(IkzSysEnumPropertyTag** a_ppClone) {
    if (a_ppClone == nullptr) {
        return E_POINTER;
    }
    std::lock_guard l_guard(m_mutex);
    *a_ppClone = create(m_tags, m_position);
    return *a_ppClone != nullptr ? S_OK : E_OUTOFMEMORY;
}

cHostPropertyBag* cHostPropertyBag::create() {
    return new (std::nothrow) cHostPropertyBag();
}

HRESULT cHostPropertyBag::QueryInterface(REFIID a_iid, void** a_ppObject) {
    return answer(a_iid, a_ppObject,
                  {&IID_IkzSysPropertyBag, &IID_IkzSysPropertyBag2, &IID_IkzSysPropertyBag3,
                   &IID_IkzSysPropertyBag4});
}

HRESULT cHostPropertyBag::enumerate(const std::vector<ULONG>& a_tags,
                                    IkzSysEnumPropertyTag** a_ppTags) {
    // Returns without writing a_ppTags, so callers set it to null first. S_FALSE counts as
    // success, so whoever receives it must test the pointer, not just the code.
    if (a_tags.empty()) {
        return S_FALSE;
    }
    *a_ppTags = cHostTagEnum::create(a_tags);
    return *a_ppTags != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT cHostPropertyBag::GetPropertyTags(IkzSysEnumPropertyTag** a_ppTags) {
    if (a_ppTags == nullptr) {
        return E_POINTER;
    }
    *a_ppTags = nullptr;
    try {
        std::lock_guard l_guard(m_mutex);
        std::vector<ULONG> l_tags;
        // The map is ordered, so tags come out in ascending order. The enumerator gets its own
        // copy, and later changes to the bag do not show in it.
        for (const auto& l_entry : m_values) {
            l_tags.push_back(l_entry.first);
        }
        return enumerate(l_tags, a_ppTags);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT cHostPropertyBag::HasProperty(ULONG a_tag) {
    std::lock_guard l_guard(m_mutex);
    return m_values.count(a_tag) != 0 ? S_OK : S_FALSE;
}

HRESULT cHostPropertyBag::GetPropertyType(ULONG a_tag, ULONG* a_pKind) {
    if (a_pKind == nullptr) {
        return E_POINTER;
    }
    std::lock_guard l_guard(m_mutex);
    const auto l_it = m_values.find(a_tag);
    if (l_it == m_values.end()) {
        return KZ_E_NO_SUCH_PROPERTY;
    }
    *a_pKind = kindOf(l_it->second);
    return S_OK;
}

HRESULT cHostPropertyBag::RemoveProperty(ULONG a_tag) {
    std::lock_guard l_guard(m_mutex);
    if (m_values.erase(a_tag) == 0) {
        return KZ_E_NO_SUCH_PROPERTY;
    }
    // Without this, GetModifiedTags would go on listing a tag that no longer has a value. The
    // removal itself leaves no mark.
    m_modified.erase(a_tag);
    return S_OK;
}

HRESULT cHostPropertyBag::RemoveAllProperties() {
    std::lock_guard l_guard(m_mutex);
    m_values.clear();
    m_modified.clear();
    return S_OK;
}

HRESULT cHostPropertyBag::store(ULONG a_tag, tPropertyValue a_value) {
    try {
        std::lock_guard l_guard(m_mutex);
        const auto l_it = m_values.find(a_tag);
        // The index is the variant's alternative, so this compares kinds, not values. The refusal
        // comes before any change; to give a tag another kind, remove it first.
        if (l_it != m_values.end() && l_it->second.index() != a_value.index()) {
            return KZ_E_WRONG_KIND;
        }
        // Marked on every accepted store, even when the new value equals the old one.
        m_modified.insert(a_tag);
        m_values.insert_or_assign(a_tag, std::move(a_value));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Writes a_rValue only on success, so getters that pass the caller's variable straight in leave it
// untouched when the tag is absent or of another kind.
template <class T> HRESULT cHostPropertyBag::fetch(ULONG a_tag, T& a_rValue) {
    std::lock_guard l_guard(m_mutex);
    const auto l_it = m_values.find(a_tag);
    if (l_it == m_values.end()) {
        return KZ_E_NO_SUCH_PROPERTY;
    }
    const T* l_pValue = std::get_if<T>(&l_it->second);
    if (l_pValue == nullptr) {
        return KZ_E_WRONG_KIND;
    }
    a_rValue = *l_pValue;
    return S_OK;
}

HRESULT cHostPropertyBag::SetBool(ULONG a_tag, BOOL a_value) {
    // The comparison yields a bool, the type GetBool fetches; any nonzero input therefore reads
    // back as TRUE.
    return store(a_tag, a_value != FALSE);
}
HRESULT cHostPropertyBag::SetLong(ULONG a_tag, LONG a_value) {
    // The argument's type selects the kind: a tag set here and read with GetULong gives
    // KZ_E_WRONG_KIND.
    return store(a_tag, a_value);
}
HRESULT cHostPropertyBag::SetULong(ULONG a_tag, ULONG a_value) {
    return store(a_tag, a_value);
}
HRESULT cHostPropertyBag::SetDouble(ULONG a_tag, double a_value) {
    return store(a_tag, a_value);
}
HRESULT cHostPropertyBag::SetGuid(ULONG a_tag, const GUID* a_pValue) {
    return a_pValue == nullptr ? E_POINTER : store(a_tag, *a_pValue);
}
// A null text is stored as an empty optional, which is a value: the tag then exists and counts as
// modified. The try covers building the string here, since store catches only its own allocation
// failures.
HRESULT cHostPropertyBag::SetString(ULONG a_tag, LPCWSTR a_text) {
    try {
        std::optional<std::u16string> l_text;
        if (a_text != nullptr) {
            l_text = std::u16string(a_text);
        }
        return store(a_tag, std::move(l_text));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
HRESULT cHostPropertyBag::Reserved14() {
    return E_NOTIMPL;
}

HRESULT cHostPropertyBag::GetBool(ULONG a_tag, BOOL* a_pValue) {
    if (a_pValue == nullptr) {
        return E_POINTER;
    }
    // Fetched through a local because the stored type is bool, not BOOL. Unlike the getters that
    // fetch directly, this one writes the output on failure too, as FALSE.
    bool l_value = false;
    const HRESULT l_result = fetch(a_tag, l_value);
    *a_pValue = l_value ? TRUE : FALSE;
    return l_result;
}
HRESULT cHostPropertyBag::GetLong(ULONG a_tag, LONG* a_pValue) {
    return a_pValue == nullptr ? E_POINTER : fetch(a_tag, *a_pValue);
}
HRESULT cHostPropertyBag::GetULong(ULONG a_tag, ULONG* a_pValue) {
    return a_pValue == nullptr ? E_POINTER : fetch(a_tag, *a_pValue);
}
HRESULT cHostPropertyBag::GetDouble(ULONG a_tag, double* a_pValue) {
    return a_pValue == nullptr ? E_POINTER : fetch(a_tag, *a_pValue);
}
HRESULT cHostPropertyBag::GetGuid(ULONG a_tag, GUID* a_pValue) {
    return a_pValue == nullptr ? E_POINTER : fetch(a_tag, *a_pValue);
}
HRESULT cHostPropertyBag::GetString(ULONG a_tag, BSTR* a_pText) {
    if (a_pText == nullptr) {
        return E_POINTER;
    }
    *a_pText = nullptr;
    std::lock_guard l_guard(m_mutex);
    std::optional<std::u16string> l_text;
    const HRESULT l_result = fetch(a_tag, l_text);
    // A stored null text ends here with S_OK and a null result, so only the code tells it from an
    // absent tag.
    if (FAILED(l_result) || !l_text) {
        return l_result;
    }
    *a_pText = qzplat::sysAllocString(l_text->c_str());
    return *a_pText != nullptr ? S_OK : E_OUTOFMEMORY;
}
HRESULT cHostPropertyBag::GetTimestampAsTime(ULONG a_tag, kzSysAttrLocalTime* a_pTime) {
    if (a_pTime == nullptr) {
        return E_POINTER;
    }
    *a_pTime = {-1, -1, -1, -1, -1, -1};
    kzSysAttrTimestampUTC l_time{};
    // The fetched time is not used; the call only sorts out absent and wrong-kind tags.
    const HRESULT l_result = fetch(a_tag, l_time);
    return FAILED(l_result) ? l_result : E_NOTIMPL;
}

HRESULT cHostPropertyBag::Clone(IkzSysPropertyBag4** a_ppClone) {
    if (a_ppClone == nullptr) {
        return E_POINTER;
    }
    cHostPropertyBag* l_pClone = create();
    if (l_pClone == nullptr) {
        return E_OUTOFMEMORY;
    }
    try {
        std::lock_guard l_guard(m_mutex);
        // Only the values are copied: the clone starts with no modified tags and no lock depth.
        // Its own mutex is not needed yet, as no other thread can know of it.
        l_pClone->m_values = m_values;
    } catch (const std::bad_alloc&) {
        l_pClone->Release();
        return E_OUTOFMEMORY;
    }
    *a_ppClone = l_pClone;
    return S_OK;
}

HRESULT cHostPropertyBag::ClearModifiedTags() {
    std::lock_guard l_guard(m_mutex);
    const bool l_any = !m_modified.empty();
    m_modified.clear();
    return l_any ? S_OK : S_FALSE;
}

HRESULT cHostPropertyBag::GetModifiedTags(IkzSysEnumPropertyTag** a_ppTags) {
    if (a_ppTags == nullptr) {
        return E_POINTER;
    }
    *a_ppTags = nullptr;
    try {
        std::lock_guard l_guard(m_mutex);
        return enumerate(std::vector<ULONG>(m_modified.begin(), m_modified.end()), a_ppTags);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT cHostPropertyBag::GetTimestamp(ULONG a_tag, kzSysAttrTimestampUTC* a_pValue) {
    return a_pValue == nullptr ? E_POINTER : fetch(a_tag, *a_pValue);
}
HRESULT cHostPropertyBag::SetTimestamp(ULONG a_tag, const kzSysAttrTimestampUTC* a_pValue) {
    return a_pValue == nullptr ? E_POINTER : store(a_tag, *a_pValue);
}

// Blocks while another thread holds the bag. The depth is raised only once the mutex is owned, so
// the mutex protects the counter too. Each call needs its own Unlock on the same thread.
HRESULT cHostPropertyBag::Lock() {
    m_mutex.lock();
    ++m_lockDepth;
    return S_OK;
}

HRESULT cHostPropertyBag::Unlock() {
    // Another thread waits here until the holder is done, so a nonzero depth seen below means that
    // the calling thread owns the lock.
    std::lock_guard l_guard(m_mutex);
    if (m_lockDepth == 0) {
        return E_FAIL;
    }
    --m_lockDepth;
    // Releases the level taken by Lock, while the guard releases its own on return. After two Lock
    // calls the guard makes three levels, this leaves two and the return leaves one, matching a
    // depth of 1.
    m_mutex.unlock();
    return S_OK;
}

// Tells three cases apart: absent tag, mark cleared (S_OK), and present but unmarked (S_FALSE).
// With tags 3 and 7 marked, clearing 3 gives S_OK and 1 in a_pAnyLeft; clearing 3 again gives
// S_FALSE and still 1.
HRESULT cHostPropertyBag::ClearModified(ULONG a_tag, ULONG* a_pAnyLeft) {
    std::lock_guard l_guard(m_mutex);
    HRESULT l_result = KZ_E_NO_SUCH_PROPERTY;
    if (m_values.count(a_tag) != 0) {
        l_result = m_modified.erase(a_tag) != 0 ? S_OK : S_FALSE;
    }
    // Optional output, filled even when the tag is absent.
    if (a_pAnyLeft != nullptr) {
        *a_pAnyLeft = m_modified.empty() ? 0 : 1;
    }
    return l_result;
}

HRESULT cHostPropertyBag::MarkModified(ULONG a_tag) {
    try {
        std::lock_guard l_guard(m_mutex);
        // Only a tag with a value can be marked; marking it again changes nothing and still
        // returns S_OK.
        if (m_values.count(a_tag) == 0) {
            return KZ_E_NO_SUCH_PROPERTY;
        }
        m_modified.insert(a_tag);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace qzhost
