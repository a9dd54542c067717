// What a simulator uses of the simulation core: the machine's items and values, the journal
// and fault table through tCall, handles, its load and unload, and the notification hook.
#pragma once

#include "simulators/qzsimctl/qzsimctl.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qzsim {

enum class tType : uint32_t {
    kText = kQzSimText,
    kU32 = kQzSimU32,
    kI32 = kQzSimI32,
    kU64 = kQzSimU64,
    kI64 = kQzSimI64,
    kDouble = kQzSimDouble,
    kBytes = kQzSimBytes
};

// A typed value: its type and its bytes (numbers in host order, texts without a terminator).
class QZSIM_API tValue {
public:
    tValue() = default;
    tValue(tType a_type, std::string a_bytes) : m_type(a_type), m_bytes(std::move(a_bytes)) {}

    static tValue text(std::string_view a_text);
    static tValue u32(uint32_t a_value);
    static tValue i32(int32_t a_value);
    static tValue u64(uint64_t a_value);
    static tValue i64(int64_t a_value);
    static tValue real(double a_value);
    static tValue bytes(std::string_view a_bytes);

    tType type() const { return m_type; }
    const std::string& data() const { return m_bytes; }
    bool isNumber() const { return m_type != tType::kText && m_type != tType::kBytes; }

    // The value as a number: 0 when it is not one of that width (a u32 reads as u64, and so on).
    uint32_t asU32() const;
    uint64_t asU64() const;
    int64_t asI64() const;
    double asDouble() const;

    bool operator==(const tValue&) const = default;

private:
    tType m_type = tType::kU32;
    std::string m_bytes = std::string(4, '\0');
};

// The byte size of a number type (0 for text and bytes).
QZSIM_API uint32_t typeSize(tType a_type);

// A copy of an item of the machine, with identities resolved.
struct tItem {
    std::string name;
    uint64_t handle = 0;
    uint32_t flags = 0;
    std::string parent;
    // Changes whenever the item or one of its values does; unique across the machine.
    uint64_t revision = 0;
    std::map<std::string, tValue> attributes;
};

// The canonical key of a numeric attribute: "260", "61440:2".
QZSIM_API std::string attributeKey(uint32_t a_id, uint32_t a_instance = 0);

// The section's items in order (empty when there is no such section).
QZSIM_API std::vector<tItem> items(std::string_view a_section);
QZSIM_API bool findItem(std::string_view a_section, uint64_t a_handle, tItem& a_rOut);
// Whether the item is there, without copying its values.
QZSIM_API bool hasItem(std::string_view a_section, uint64_t a_handle);
// Whether the item is there, and its flags, without copying its values.
QZSIM_API bool findItemFlags(std::string_view a_section, uint64_t a_handle, uint32_t& a_rFlags);
QZSIM_API bool findItemByName(std::string_view a_section, std::string_view a_name, tItem& a_rOut);

// Values of an item, or of the section itself for handle 0.
QZSIM_API bool getValue(std::string_view a_section, uint64_t a_handle, std::string_view a_key,
                        tValue& a_rOut);
// Stores a value; a_pOldRevision and a_pNewRevision (optional) receive the item's revision
// before and after. kQzSimOk, or kQzSimErrNotFound for an unknown section or item.
QZSIM_API int32_t setValue(std::string_view a_section, uint64_t a_handle, std::string_view a_key,
                           const tValue& a_value, uint64_t* a_pOldRevision = nullptr,
                           uint64_t* a_pNewRevision = nullptr);
QZSIM_API int32_t removeValue(std::string_view a_section, uint64_t a_handle, std::string_view a_key,
                              uint64_t* a_pOldRevision = nullptr,
                              uint64_t* a_pNewRevision = nullptr);

// One call of an entry point: journals it and consults the fault table. An entry point starts
//     qzsim::tCall l_call(kLibrary, "Entry", handle, attribute);
//     if (l_call.faulted()) return l_call.result();
// and ends with return l_call.finish(code).
class QZSIM_API tCall {
public:
    tCall(const char* a_library, const char* a_entry, uint64_t a_handle = 0,
          uint32_t a_attribute = 0);
    ~tCall();
    tCall(const tCall&) = delete;
    tCall& operator=(const tCall&) = delete;

    bool faulted() const { return m_faulted; }
    int32_t result() const { return m_result; }
    // Records the call's handle (known only inside, as a new session's) or a detail text.
    void setHandle(uint64_t a_handle);
    void setDetail(std::string_view a_detail);
    // Records the result and returns it.
    int32_t finish(int32_t a_result);

private:
    uint64_t m_sequence = 0;
    int32_t m_result = 0;
    bool m_faulted = false;
    bool m_finished = false;
};

// One whole call: journals it, consults the fault table and otherwise runs a_body(tCall&), whose
// result becomes the call's.
template <typename tBody>
int32_t callEntry(const char* a_library, const char* a_entry, uint64_t a_handle,
                  uint32_t a_attribute, tBody a_body) {
    tCall l_call(a_library, a_entry, a_handle, a_attribute);
    return l_call.faulted() ? l_call.result() : l_call.finish(a_body(l_call));
}

// Handles: unique across every library and never reused, never 0.
QZSIM_API uint64_t openHandle(std::string_view a_library, std::string_view a_kind);
// False when the handle is unknown, closed or of another library.
QZSIM_API bool closeHandle(std::string_view a_library, uint64_t a_handle);
// a_kind empty: of any kind.
QZSIM_API bool isOpenHandle(std::string_view a_library, uint64_t a_handle,
                            std::string_view a_kind = {});

// The path of the loaded file that holds the address (empty when none does), for the load and
// unload events.
QZSIM_API std::string modulePath(const void* a_pAddress);

// Called from a simulator's static constructor and destructor.
QZSIM_API void libraryLoaded(std::string_view a_library, std::string_view a_path);
QZSIM_API void libraryUnloaded(std::string_view a_library, std::string_view a_path);

// How qzsim_notify reaches a loaded simulator. Clearing (a null hook) waits for a running call.
using tNotifyHook = int32_t (*)(void* a_pContext, uint32_t a_kind, uint64_t a_handle);
QZSIM_API void setNotifyHook(std::string_view a_library, tNotifyHook a_hook, void* a_pContext);
// A simulator's delivery thread is about to call a notification callback (qzsim_lastCallbackTime).
QZSIM_API void callbackStarting(std::string_view a_library);

} // namespace qzsim
