// The typed values of the property bag: one class per value kind, told apart by the kind each
// holds, so that a value answers only to the operations of its own kind.
#pragma once

#include "foundation/qz/olm/CqzBStr.h"

#include "platform/kzsys/propertybag.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <utility>

class CkzPropertyValue {
public:
    explicit CkzPropertyValue(uint32_t a_kind) noexcept : m_kind(a_kind) {}
    CkzPropertyValue(const CkzPropertyValue&) = delete;
    CkzPropertyValue& operator=(const CkzPropertyValue&) = delete;
    virtual ~CkzPropertyValue() = default;

    // 1 to 7, as GetPropertyType reports it; fixed at creation.
    uint32_t kind() const noexcept { return m_kind; }

private:
    uint32_t m_kind;
};

// The kind of each value type.
template <class T> struct CkzPropertyKind;
template <> struct CkzPropertyKind<bool> { static constexpr uint32_t value = kKzSysKindBool; };
template <> struct CkzPropertyKind<int32_t> { static constexpr uint32_t value = kKzSysKindLong; };
template <> struct CkzPropertyKind<uint32_t> { static constexpr uint32_t value = kKzSysKindULong; };
template <> struct CkzPropertyKind<double> { static constexpr uint32_t value = kKzSysKindDouble; };
template <> struct CkzPropertyKind<GUID> { static constexpr uint32_t value = kKzSysKindGuid; };
template <> struct CkzPropertyKind<CqzBStr> { static constexpr uint32_t value = kKzSysKindString; };
template <> struct CkzPropertyKind<kzSysAttrTimestampUTC> {
    static constexpr uint32_t value = kKzSysKindTimestamp;
};

template <class T> class CkzTemplatePropertyValue final : public CkzPropertyValue {
public:
    // The arguments construct the value (a string value copies its text into a new BSTR and
    // throws std::bad_alloc when it cannot).
    template <class... tArgs>
    explicit CkzTemplatePropertyValue(tArgs&&... a_args)
        : CkzPropertyValue(CkzPropertyKind<T>::value), m_value(std::forward<tArgs>(a_args)...) {}

    T& value() noexcept { return m_value; }
    const T& value() const noexcept { return m_value; }

private:
    T m_value;
};

// The value as a T; null when it holds another kind. Each kind has one final class, so the
// kind decides (cheaper than a dynamic_cast on the bag's hot path).
template <class T> CkzTemplatePropertyValue<T>* valueOf(CkzPropertyValue* a_pValue) noexcept {
    return a_pValue->kind() == CkzPropertyKind<T>::value
               ? static_cast<CkzTemplatePropertyValue<T>*>(a_pValue)
               : nullptr;
}
template <class T>
const CkzTemplatePropertyValue<T>* valueOf(const CkzPropertyValue* a_pValue) noexcept {
    return a_pValue->kind() == CkzPropertyKind<T>::value
               ? static_cast<const CkzTemplatePropertyValue<T>*>(a_pValue)
               : nullptr;
}
