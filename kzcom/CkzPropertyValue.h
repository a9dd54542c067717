// The typed values of the property bag, held in place: a bag's values lie in one array, so that
// cloning, reading and freeing a bag (once per item of every enumeration) touch a few cache
// lines and make no allocation per value.
#pragma once

#include "foundation/qz/olm/CqzBStr.h"

#include "platform/kzsys/propertybag.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// The kind of each value type.
template <class T> struct CkzPropertyKind;
template <> struct CkzPropertyKind<bool> { static constexpr uint32_t value = kKzSysKindBool; };
template <> struct CkzPropertyKind<int32_t> { static constexpr uint32_t value = kKzSysKindLong; };
template <> struct CkzPropertyKind<uint32_t> { static constexpr uint32_t value = kKzSysKindULong; };
template <> struct CkzPropertyKind<double> { static constexpr uint32_t value = kKzSysKindDouble; };
template <> struct CkzPropertyKind<GUID> { static constexpr uint32_t value = kKzSysKindGuid; };
template <> struct CkzPropertyKind<BSTR> { static constexpr uint32_t value = kKzSysKindString; };
template <> struct CkzPropertyKind<kzSysAttrTimestampUTC> {
    static constexpr uint32_t value = kKzSysKindTimestamp;
};

// One value and its kind (1 to 7, as GetPropertyType reports it; fixed at creation). A string
// value owns its BSTR, a copy of the text up to its first NUL (null stays null). A value
// answers only to the operations of its own kind.
class CkzPropertyValue {
public:
    // A string value that takes the text of a_rText over.
    static CkzPropertyValue ofText(CqzBStr& a_rText) noexcept {
        return CkzPropertyValue(a_rText.detach());
    }
    // A value of any other kind.
    template <class T> static CkzPropertyValue of(const T& a_value) noexcept {
        static_assert(!std::is_same_v<T, BSTR> && sizeof(T) <= kBytes);
        CkzPropertyValue l_value(CkzPropertyKind<T>::value);
        std::memcpy(l_value.m_bytes, &a_value, sizeof(T));
        return l_value;
    }

    // A string value copies the text; std::bad_alloc when it cannot.
    CkzPropertyValue(const CkzPropertyValue& a_other) : m_kind(a_other.m_kind) {
        if (m_kind == kKzSysKindString) {
            setText(CqzBStr(a_other.text()).detach());
        } else {
            std::memcpy(m_bytes, a_other.m_bytes, kBytes);
        }
    }
    CkzPropertyValue(CkzPropertyValue&& a_other) noexcept : m_kind(a_other.m_kind) {
        std::memcpy(m_bytes, a_other.m_bytes, kBytes);
        a_other.m_kind = 0;
    }
    CkzPropertyValue& operator=(CkzPropertyValue&& a_other) noexcept {
        if (this != &a_other) {
            freeText();
            m_kind = a_other.m_kind;
            std::memcpy(m_bytes, a_other.m_bytes, kBytes);
            a_other.m_kind = 0;
        }
        return *this;
    }
    CkzPropertyValue& operator=(const CkzPropertyValue&) = delete;
    ~CkzPropertyValue() { freeText(); }

    uint32_t kind() const noexcept { return m_kind; }

    // The value when it is of T's kind.
    template <class T> bool get(T& a_rValue) const noexcept {
        static_assert(!std::is_same_v<T, BSTR>);
        if (m_kind != CkzPropertyKind<T>::value) {
            return false;
        }
        std::memcpy(&a_rValue, m_bytes, sizeof(T));
        return true;
    }
    // The text of a string value (null for a null text); only for a string value.
    BSTR text() const noexcept {
        BSTR l_text = nullptr;
        std::memcpy(&l_text, m_bytes, sizeof l_text);
        return l_text;
    }
    // Replaces a value of T's kind; false, changing nothing, for another kind.
    template <class T> bool assign(const T& a_value) noexcept {
        static_assert(!std::is_same_v<T, BSTR>);
        if (m_kind != CkzPropertyKind<T>::value) {
            return false;
        }
        std::memcpy(m_bytes, &a_value, sizeof(T));
        return true;
    }
    // Replaces the text of a string value by a_rText, which then holds the old one; false,
    // changing nothing, for another kind.
    bool swapText(CqzBStr& a_rText) noexcept {
        if (m_kind != kKzSysKindString) {
            return false;
        }
        CqzBStr l_old(text(), true);
        setText(a_rText.detach());
        a_rText.swap(l_old);
        return true;
    }

private:
    static constexpr size_t kBytes = 16;

    explicit CkzPropertyValue(uint32_t a_kind) noexcept : m_kind(a_kind) {}
    explicit CkzPropertyValue(BSTR a_text) noexcept : m_kind(kKzSysKindString) { setText(a_text); }

    void setText(BSTR a_text) noexcept { std::memcpy(m_bytes, &a_text, sizeof a_text); }
    void freeText() noexcept {
        if (m_kind == kKzSysKindString) {
            const CqzBStr l_owner(text(), true);
        }
    }

    uint32_t m_kind;
    // The value's bytes; 4-aligned, so that an array entry with its tag takes 24 bytes.
    unsigned char m_bytes[kBytes]{};
};
