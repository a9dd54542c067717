// The host's own property bag: what the host passes as a request bag (creating an item) and as
// a written bag (property writes). It answers the four bag identifiers with one interface, as
// the expert expects of a bag of any origin, and keeps the modified tags and a nested lock.
#pragma once

#include "host/cHostUnknown.h"
#include "host/tPropertyValue.h"

#include "platform/kzsys/propertybag.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace qzhost {

// A tag enumerator over its own copy of the tags.
class cHostTagEnum : public cHostUnknown<IkzSysEnumPropertyTag> {
public:
    // With one reference for the caller.
    static cHostTagEnum* create(std::vector<ULONG> a_tags, size_t a_position = 0);

    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override;
    HRESULT Next(ULONG a_count, ULONG* a_pTags, ULONG* a_pFetched) override;
    HRESULT Skip(ULONG a_count) override;
    HRESULT Reset() override;
    HRESULT Clone(IkzSysEnumPropertyTag** a_ppClone) override;

private:
    cHostTagEnum(std::vector<ULONG> a_tags, size_t a_position);

    std::mutex m_mutex;
    const std::vector<ULONG> m_tags;
    size_t m_position;
};

class cHostPropertyBag : public cHostUnknown<IkzSysPropertyBag4> {
public:
    // Empty, with one reference for the caller.
    static cHostPropertyBag* create();

    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override;

    HRESULT GetPropertyTags(IkzSysEnumPropertyTag** a_ppTags) override;
    HRESULT HasProperty(ULONG a_tag) override;
    HRESULT GetPropertyType(ULONG a_tag, ULONG* a_pKind) override;
    HRESULT RemoveProperty(ULONG a_tag) override;
    HRESULT RemoveAllProperties() override;
    HRESULT SetBool(ULONG a_tag, BOOL a_value) override;
    HRESULT SetLong(ULONG a_tag, LONG a_value) override;
    HRESULT SetULong(ULONG a_tag, ULONG a_value) override;
    HRESULT SetDouble(ULONG a_tag, double a_value) override;
    HRESULT SetGuid(ULONG a_tag, const GUID* a_pValue) override;
    HRESULT SetString(ULONG a_tag, LPCWSTR a_text) override;
    HRESULT Reserved14() override;
    HRESULT GetBool(ULONG a_tag, BOOL* a_pValue) override;
    HRESULT GetLong(ULONG a_tag, LONG* a_pValue) override;
    HRESULT GetULong(ULONG a_tag, ULONG* a_pValue) override;
    HRESULT GetDouble(ULONG a_tag, double* a_pValue) override;
    HRESULT GetGuid(ULONG a_tag, GUID* a_pValue) override;
    HRESULT GetString(ULONG a_tag, BSTR* a_pText) override;
    // Local calendar fields are not needed by the host: fills -1 and answers E_NOTIMPL for a
    // timestamp, the absent or wrong-kind code otherwise.
    HRESULT GetTimestampAsTime(ULONG a_tag, kzSysAttrLocalTime* a_pTime) override;
    HRESULT Clone(IkzSysPropertyBag4** a_ppClone) override;
    HRESULT ClearModifiedTags() override;
    HRESULT GetModifiedTags(IkzSysEnumPropertyTag** a_ppTags) override;
    HRESULT GetTimestamp(ULONG a_tag, kzSysAttrTimestampUTC* a_pValue) override;
    HRESULT SetTimestamp(ULONG a_tag, const kzSysAttrTimestampUTC* a_pValue) override;
    HRESULT Lock() override;
    HRESULT Unlock() override;
    HRESULT ClearModified(ULONG a_tag, ULONG* a_pAnyLeft) override;
    HRESULT MarkModified(ULONG a_tag) override;

private:
    cHostPropertyBag() = default;

    // Stores a value of its kind; a tag holding another kind is refused.
    HRESULT store(ULONG a_tag, tPropertyValue a_value);
    // The value of the tag if it is of kind T; else the absent or wrong-kind code.
    template <class T> HRESULT fetch(ULONG a_tag, T& a_rValue);
    static HRESULT enumerate(const std::vector<ULONG>& a_tags, IkzSysEnumPropertyTag** a_ppTags);

    std::recursive_mutex m_mutex;
    std::map<ULONG, tPropertyValue> m_values;
    std::set<ULONG> m_modified;
    ULONG m_lockDepth = 0;
};

} // namespace qzhost
