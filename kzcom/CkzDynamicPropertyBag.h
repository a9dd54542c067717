// The property bag every object owns and hands to the host: typed values by tag, the tags
// written since the set was last cleared, and a lock a caller can hold across calls.
#pragma once

#include "kzcom/CQZComObject.h"
#include "kzcom/CkzPropertyValue.h"
#include "kzcom/CqzSyncObject.h"
#include "kzcom/tFlatTagMap.h"

#include "foundation/status/tStatus.h"

#include "platform/kzsys/propertybag.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

// Every operation runs inside the bag's recursive lock and lets no exception out. Made with
// CQZComObject<CkzDynamicPropertyBag>::CreateInstance (or createPropertyBag).
class CkzDynamicPropertyBag : public virtual CQZComObjectRootEx<CQZComMultiThreadModelNoCS>,
                              public IkzSysPropertyBag4 {
public:
    CkzDynamicPropertyBag() = default;
    ~CkzDynamicPropertyBag();

    QZ_BEGIN_COM_MAP(CkzDynamicPropertyBag)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysPropertyBag, IkzSysPropertyBag4)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysPropertyBag2, IkzSysPropertyBag4)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysPropertyBag3, IkzSysPropertyBag4)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysPropertyBag4, IkzSysPropertyBag4)
    QZ_END_COM_MAP()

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
    HRESULT GetTimestampAsTime(ULONG a_tag, kzSysAttrLocalTime* a_pTime) override;
    // Holds this bag's lock throughout, so the clone is one consistent state. The two share the
    // values until one of them writes: that write copies them first (its texts in task memory)
    // and fails with E_OUTOFMEMORY, changing nothing, when the copy cannot be made.
    HRESULT Clone(IkzSysPropertyBag4** a_ppClone) override;
    HRESULT ClearModifiedTags() override;
    HRESULT GetModifiedTags(IkzSysEnumPropertyTag** a_ppTags) override;
    HRESULT GetTimestamp(ULONG a_tag, kzSysAttrTimestampUTC* a_pValue) override;
    HRESULT SetTimestamp(ULONG a_tag, const kzSysAttrTimestampUTC* a_pValue) override;
    HRESULT Lock() override;
    HRESULT Unlock() override;
    HRESULT ClearModified(ULONG a_tag, ULONG* a_pAnyLeft) override;
    HRESULT MarkModified(ULONG a_tag) override;

    // Replaces this bag's values by those of a bag of any origin, read through its interface
    // (timestamps through GetTimestamp when it answers IID_IkzSysPropertyBag2, else through
    // GetTimestampAsTime), and its modified tags by the source's (none when the source does
    // not answer that identifier). The first failing call ends the copy with its HRESULT,
    // leaving what was copied so far; a kind outside 1 to 7 ends it with E_FAIL.
    HRESULT CopyFrom(IkzSysPropertyBag4* a_pSource);

private:
    // The values, shared by a bag and its clones until one of them writes.
    class tValues;

    template <class T> HRESULT setValue(ULONG a_tag, const T& a_value);
    template <class T> HRESULT getValue(ULONG a_tag, T* a_pValue);
    HRESULT setText(ULONG a_tag, const char16_t* a_text);
    // The value of the tag, or null. Call under the lock.
    const CkzPropertyValue* findValue(uint32_t a_tag) const;
    // Where a write of a value of a_kind to a_tag goes: a_rAt is the tag's position in the values
    // (its entry when a_rPresent, else where it is inserted). False when the tag holds another
    // kind. Call under the lock.
    bool placeOf(uint32_t a_tag, uint32_t a_kind, size_t& a_rAt, bool& a_rPresent) const;
    // The values for a write, made this bag's own first when it shares them (or holds none).
    // Call under the lock. Throws std::bad_alloc and then changes nothing.
    tFlatTagMap<CkzPropertyValue>& ownValues();
    // ownValues' copy: of shared values, or the first values of an empty bag.
    tFlatTagMap<CkzPropertyValue>& makeValuesOwn();
    void releaseValues() noexcept;
    HRESULT copyProperty(IkzSysPropertyBag4* a_pSource, IkzSysPropertyBag2* a_pStamps, ULONG a_tag);

    Fennwick::CqzCS m_lock;
    // Null while the bag holds no value.
    tValues* m_pValues = nullptr;
    // Always a subset of the tags of the values.
    std::set<uint32_t> m_modified;
    uint32_t m_lockDepth = 0;
};

namespace nQZPXISYSEXPERT_4_0_1 {

// A new empty bag with one reference for the caller. Null when the status holds an error, and
// when the bag cannot be made (0x8007000E recorded in the status).
IkzSysPropertyBag4* createPropertyBag(nQZQUOBES100::tStatus* a_pStatus);

} // namespace nQZPXISYSEXPERT_4_0_1
