// The process-wide state of the simulation: one instance, never destroyed, so that it outlives
// every simulator (their static destructors still report their unload into it).
#include "simulators/qzsimctl/qzsimctl.h"
#include "simulators/qzsimctl/cMachine.h"
#include "simulators/qzsimctl/qzsimcore.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <sstream>

namespace qzsim {

namespace {

// The journal holds at most this many entries; adding one more drops the oldest, so a long run
// loses its earliest events and its memory use stays bounded.
constexpr size_t kJournalLimit = 65536;

// One injected fault. The names are held here as strings because the pointers in request are
// nulled when the fault is stored.
struct tFault {
    uint32_t id = 0;
    std::string library;
    std::string entry;
    tQzSimFault request{};
    // Counts the calls that matched this fault, whether or not it fired; the Nth and First modes
    // compare it with request.count.
    uint32_t calls = 0;
    // Counts only the calls whose result this fault decided, so it can stay below the number of
    // times its mode was due when an earlier fault won.
    uint32_t hits = 0;
};

// Who opened a handle and as what. Closing needs the same library, and queries can also ask for
// the kind.
struct tHandle {
    std::string library;
    std::string kind;
};

struct tHook {
    tNotifyHook hook = nullptr;
    void* context = nullptr;
};

// Copies as much of the text as fits and always terminates it. With a_size 8, a text of 10
// characters keeps its first 7. a_size must be at least 1, since a_size - 1 is unsigned and would
// wrap at 0.
void copyText(char* a_out, size_t a_size, std::string_view a_text) {
    const size_t l_length = std::min(a_size - 1, a_text.size());
    // An empty string_view may hold a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (l_length != 0) {
        std::memcpy(a_out, a_text.data(), l_length);
    }
    a_out[l_length] = '\0';
}

class cCore {
public:
    // Guards every member below except m_hooks. It is not recursive, so the methods of this class
    // expect it to be held already and never take it themselves.
    std::mutex m_lock;
    cMachine m_machine;
    bool m_machineReady = false;
    // Kept outside m_machine so that replacing the machine, as qzsim_reset does, does not start
    // the handle and revision numbers again.
    tCounters m_counters;
    std::vector<tFault> m_faults;
    uint32_t m_nextFaultId = 1;
    std::deque<tQzSimJournalEntry> m_journal;
    // Never set back, not even when the journal is cleared. A call still running then holds a
    // number below every later entry, so it cannot write into another call's entry.
    uint64_t m_nextSequence = 1;
    std::map<uint64_t, tHandle> m_handles;
    // Loads minus unloads for each library. The transparent comparison lets lookups use a
    // string_view without building a string.
    std::map<std::string, uint32_t, std::less<>> m_loads;
    std::map<std::string, int64_t, std::less<>> m_callbackTimes;

    // Held while a hook runs, so that clearing a hook waits for it; never taken under m_lock.
    std::mutex m_hookLock;
    std::map<std::string, tHook, std::less<>> m_hooks;

    // Under m_lock: loads QZSIM_MACHINE the first time the machine is needed.
    cMachine& machine() {
        if (!m_machineReady) {
            // Set before the load, so a file that fails to load is reported once in the journal
            // and not tried again on each later access.
            m_machineReady = true;
            const char* l_path = std::getenv("QZSIM_MACHINE");
            if (l_path != nullptr && l_path[0] != '\0') {
                std::string l_error;
                const int32_t l_result = loadFile(l_path, l_error);
                journal(kQzSimEventMachine, "", "", 0, 0, l_result,
                        l_result == kQzSimOk ? std::string(l_path) : l_path + (": " + l_error));
            }
        }
        return m_machine;
    }

    // Reads the whole file and parses it into m_machine. It uses the member directly and not
    // machine(), which itself calls this method. The caller holds m_lock; a_rError gets the reason
    // when the file cannot be opened or read, and is passed to the parser for its own.
    int32_t loadFile(const char* a_path, std::string& a_rError) {
        std::ifstream l_file(a_path, std::ios::binary);
        if (!l_file) {
            a_rError = "cannot open the file";
            return kQzSimErrFile;
        }
        std::ostringstream l_text;
        l_text << l_file.rdbuf();
        if (l_file.bad()) {
            a_rError = "cannot read the file";
            return kQzSimErrFile;
        }
        return m_machine.parse(l_text.str(), m_counters, a_rError) ? kQzSimOk : kQzSimErrInvalid;
    }

    // Appends an entry and returns it for further changes, as tCall does to mark a fault. Use the
    // reference only while m_lock is held: once the lock is released, another thread's entry may
    // push this one out. Texts longer than their fields are cut.
    tQzSimJournalEntry& journal(uint32_t a_kind, std::string_view a_library,
                                std::string_view a_entry, uint64_t a_handle, uint32_t a_attribute,
                                int32_t a_result, std::string_view a_detail) {
        if (m_journal.size() >= kJournalLimit) {
            m_journal.pop_front();
        }
        tQzSimJournalEntry& l_entry = m_journal.emplace_back();
        l_entry = tQzSimJournalEntry{};
        l_entry.sequence = m_nextSequence++;
        l_entry.kind = a_kind;
        l_entry.result = a_result;
        l_entry.handle = a_handle;
        l_entry.attribute = a_attribute;
        copyText(l_entry.library, sizeof l_entry.library, a_library);
        copyText(l_entry.entry, sizeof l_entry.entry, a_entry);
        copyText(l_entry.detail, sizeof l_entry.detail, a_detail);
        return l_entry;
    }

    // Entries are numbered one by one and leave only from the front, so the number gives the
    // position.
    tQzSimJournalEntry* journalEntry(uint64_t a_sequence) {
        if (m_journal.empty() || a_sequence < m_journal.front().sequence) {
            return nullptr;
        }
        // With a front entry numbered 101, number 105 gives position 4. A number past the end
        // gives null, as does one already dropped from the front.
        const uint64_t l_at = a_sequence - m_journal.front().sequence;
        return l_at < m_journal.size() ? &m_journal[l_at] : nullptr;
    }

    // The value map of an item, or of the section for null/"" (a_pItem receives the item).
    tValueMap* values(std::string_view a_section, const char* a_item, tMachineItem** a_ppItem) {
        *a_ppItem = nullptr;
        if (a_item == nullptr || a_item[0] == '\0') {
            tSection* l_pSection = machine().section(a_section);
            return l_pSection != nullptr ? &l_pSection->attributes : nullptr;
        }
        *a_ppItem = machine().item(a_section, std::string_view(a_item));
        return *a_ppItem != nullptr ? &(*a_ppItem)->attributes : nullptr;
    }
    // The same lookup by handle. Handle 0 stands for the section itself, which works because no
    // item handle is ever 0. The returned map belongs to the machine, so it must be used before
    // m_lock is released.
    tValueMap* values(std::string_view a_section, uint64_t a_handle, tMachineItem** a_ppItem) {
        *a_ppItem = nullptr;
        if (a_handle == 0) {
            tSection* l_pSection = machine().section(a_section);
            return l_pSection != nullptr ? &l_pSection->attributes : nullptr;
        }
        *a_ppItem = machine().item(a_section, a_handle);
        return *a_ppItem != nullptr ? &(*a_ppItem)->attributes : nullptr;
    }

    // Shared end of all setters and removers: a null a_pValue removes the key, any other value is
    // stored. It takes the result of values() as it is, so a null map means an unknown section or
    // item. On an error nothing changes, and the revision outputs are left unwritten.
    int32_t store(tValueMap* a_pValues, tMachineItem* a_pItem, std::string_view a_key,
                  const tValue* a_pValue, uint64_t* a_pOld, uint64_t* a_pNew) {
        if (a_pValues == nullptr) {
            return kQzSimErrNotFound;
        }
        // Values are stored under the canonical key and the readers convert theirs the same way,
        // so both must keep using canonicalKey or a stored value would not be found. An empty
        // result marks a key that is not valid.
        const std::string l_key = canonicalKey(a_key);
        if (l_key.empty()) {
            return kQzSimErrInvalid;
        }
        if (a_pValue != nullptr) {
            // Replaces the whole stored value, including its second member, so nothing of the
            // previous one stays behind.
            a_pValues->insert_or_assign(l_key, tStoredValue{*a_pValue, {}});
        } else if (a_pValues->erase(l_key) == 0) {
            // Removing a key that is not there is an error and, because it returns here, does not
            // give the item a new revision.
            return kQzSimErrNotFound;
        }
        // The old revision must be read before the next line changes it. A section has no
        // revision, so for its own values both outputs are 0.
        if (a_pOld != nullptr) {
            *a_pOld = a_pItem != nullptr ? a_pItem->revision : 0;
        }
        if (a_pItem != nullptr) {
            // Taken from one counter for the whole machine, so two items never share a new
            // revision. Storing an equal value also counts as a change.
            a_pItem->revision = m_counters.nextRevision++;
        }
        if (a_pNew != nullptr) {
            *a_pNew = a_pItem != nullptr ? a_pItem->revision : 0;
        }
        return kQzSimOk;
    }
};

// Created on first use, because simulators may call in from their static constructors, in an order
// that is not fixed. Initialization of a local static is thread-safe, so no lock is needed here.
cCore& core() {
    static cCore* s_pCore = new cCore;
    return *s_pCore;
}

// Checks and copies a raw value from the control API. A number must have exactly its type's size:
// a kQzSimU64 of 4 bytes is refused. Text and bytes take any length, and a null a_value is
// accepted only with size 0. On false, a_rOut is unchanged.
bool makeValue(uint32_t a_type, const void* a_value, uint32_t a_size, tValue& a_rOut) {
    // Converting before the range check is well defined, because tType has a fixed underlying type
    // and can hold any uint32_t.
    const tType l_type = static_cast<tType>(a_type);
    if (a_type < kQzSimText || a_type > kQzSimBytes || (a_value == nullptr && a_size != 0)) {
        return false;
    }
    const uint32_t l_size = typeSize(l_type);
    // A size of 0 from typeSize means text or bytes, where any length is right.
    if (l_size != 0 && a_size != l_size) {
        return false;
    }
    a_rOut = tValue(l_type, a_size != 0 ? std::string(static_cast<const char*>(a_value), a_size)
                                        : std::string());
    return true;
}

} // namespace

// ---- tValue ----

uint32_t typeSize(tType a_type) {
    switch (a_type) {
    case tType::kU32:
    case tType::kI32:
        return 4;
    case tType::kU64:
    case tType::kI64:
    case tType::kDouble:
        return 8;
    default:
        return 0;
    }
}

// Stores the number's own bytes in host order. T must have the width typeSize gives for a_type,
// since the readers return 0 when the byte count differs.
template <typename T> static tValue numberValue(tType a_type, T a_value) {
    return tValue(a_type, std::string(reinterpret_cast<const char*>(&a_value), sizeof a_value));
}

tValue tValue::text(std::string_view a_text) {
    return tValue(tType::kText, std::string(a_text));
}
tValue tValue::u32(uint32_t a_value) {
    return numberValue(tType::kU32, a_value);
}
tValue tValue::i32(int32_t a_value) {
    return numberValue(tType::kI32, a_value);
}
tValue tValue::u64(uint64_t a_value) {
    return numberValue(tType::kU64, a_value);
}
tValue tValue::i64(int64_t a_value) {
    return numberValue(tType::kI64, a_value);
}
tValue tValue::real(double a_value) {
    return numberValue(tType::kDouble, a_value);
}
tValue tValue::bytes(std::string_view a_bytes) {
    return tValue(tType::kBytes, std::string(a_bytes));
}

// Copies the bytes out, so the string's data needs no alignment. The size check matters because
// tValue's constructor accepts any bytes with any type; a wrong length reads as 0.
template <typename T> static T numberOf(const std::string& a_bytes) {
    T l_value{};
    if (a_bytes.size() == sizeof l_value) {
        std::memcpy(&l_value, a_bytes.data(), sizeof l_value);
    }
    return l_value;
}

// Accepts only the 4-byte types and keeps their bits, so an i32 of -1 reads as 4294967295. A u64
// gives 0 even when its value would fit.
uint32_t tValue::asU32() const {
    switch (m_type) {
    case tType::kU32:
    case tType::kI32:
        return numberOf<uint32_t>(m_bytes);
    default:
        return 0;
    }
}

uint64_t tValue::asU64() const {
    switch (m_type) {
    case tType::kU32:
        return numberOf<uint32_t>(m_bytes);
    case tType::kI32:
        // Widens through int64_t to extend the sign: an i32 of -1 becomes the u64 with all bits
        // set, which asI64 turns back into -1.
        return static_cast<uint64_t>(static_cast<int64_t>(numberOf<int32_t>(m_bytes)));
    case tType::kU64:
    case tType::kI64:
        return numberOf<uint64_t>(m_bytes);
    default:
        return 0;
    }
}

// Works through asU64, whose sign extension makes negative i32 values come out right. A u64 above
// the int64_t maximum wraps to a negative number.
int64_t tValue::asI64() const {
    return m_type == tType::kU32 ? static_cast<int64_t>(numberOf<uint32_t>(m_bytes))
                                 : static_cast<int64_t>(asU64());
}

double tValue::asDouble() const {
    switch (m_type) {
    case tType::kDouble:
        return numberOf<double>(m_bytes);
    // Unsigned and signed types take separate paths, so a large u64 stays positive and a negative
    // i64 stays negative. Whole numbers beyond 2^53 may be rounded.
    case tType::kU32:
    case tType::kU64:
        return static_cast<double>(asU64());
    case tType::kI32:
    case tType::kI64:
        return static_cast<double>(asI64());
    default:
        return 0;
    }
}

// ---- What simulators use ----

std::string attributeKey(uint32_t a_id, uint32_t a_instance) {
    return a_instance == 0 ? std::to_string(a_id)
                           : std::to_string(a_id) + ":" + std::to_string(a_instance);
}

// The items are copied under the lock, so the caller can walk the result while other threads
// change the machine; it will not see those changes.
std::vector<tItem> items(std::string_view a_section) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    std::vector<tItem> l_items;
    // machine() comes first because it may load the file named in the environment. After that,
    // m_machine can be used directly under the same lock.
    if (const tSection* l_pSection = l_core.machine().section(a_section)) {
        for (const tMachineItem& l_item : l_pSection->items) {
            l_items.push_back(l_core.m_machine.copy(l_item));
        }
    }
    return l_items;
}

bool findItem(std::string_view a_section, uint64_t a_handle, tItem& a_rOut) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    const tMachineItem* l_pItem = l_core.machine().item(a_section, a_handle);
    if (l_pItem != nullptr) {
        a_rOut = l_core.m_machine.copy(*l_pItem);
    }
    return l_pItem != nullptr;
}

bool hasItem(std::string_view a_section, uint64_t a_handle) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    return l_core.machine().item(a_section, a_handle) != nullptr;
}

// a_rFlags is written only when the item is found; otherwise the caller's value stays as it was.
bool findItemFlags(std::string_view a_section, uint64_t a_handle, uint32_t& a_rFlags) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    const tMachineItem* const l_pItem = l_core.machine().item(a_section, a_handle);
    if (l_pItem != nullptr) {
        a_rFlags = l_pItem->flags;
    }
    return l_pItem != nullptr;
}

bool findItemByName(std::string_view a_section, std::string_view a_name, tItem& a_rOut) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    const tMachineItem* l_pItem = l_core.machine().item(a_section, a_name);
    if (l_pItem != nullptr) {
        a_rOut = l_core.m_machine.copy(*l_pItem);
    }
    return l_pItem != nullptr;
}

// Finds the map, then the canonical key, and copies the resolved value out before the lock is
// released. a_rOut is unchanged when the section, the item or the key is missing.
bool getValue(std::string_view a_section, uint64_t a_handle, std::string_view a_key,
              tValue& a_rOut) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    tMachineItem* l_pItem = nullptr;
    const tValueMap* l_pValues = l_core.values(a_section, a_handle, &l_pItem);
    if (l_pValues == nullptr) {
        return false;
    }
    const auto l_it = l_pValues->find(canonicalKey(a_key));
    if (l_it == l_pValues->end()) {
        return false;
    }
    a_rOut = l_core.m_machine.resolve(l_it->second);
    return true;
}

int32_t setValue(std::string_view a_section, uint64_t a_handle, std::string_view a_key,
                 const tValue& a_value, uint64_t* a_pOldRevision, uint64_t* a_pNewRevision) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    tMachineItem* l_pItem = nullptr;
    tValueMap* l_pValues = l_core.values(a_section, a_handle, &l_pItem);
    return l_core.store(l_pValues, l_pItem, a_key, &a_value, a_pOldRevision, a_pNewRevision);
}

int32_t removeValue(std::string_view a_section, uint64_t a_handle, std::string_view a_key,
                    uint64_t* a_pOldRevision, uint64_t* a_pNewRevision) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    tMachineItem* l_pItem = nullptr;
    tValueMap* l_pValues = l_core.values(a_section, a_handle, &l_pItem);
    return l_core.store(l_pValues, l_pItem, a_key, nullptr, a_pOldRevision, a_pNewRevision);
}

// Counting the faults and writing the journal entry happen under one lock, so concurrent calls get
// distinct counts and an Nth fault fires for exactly one of them. Both names must be non-null, as
// they are compared with strings.
tCall::tCall(const char* a_library, const char* a_entry, uint64_t a_handle, uint32_t a_attribute) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    for (tFault& l_fault : l_core.m_faults) {
        const tQzSimFault& l_request = l_fault.request;
        if (l_fault.library != a_library || l_fault.entry != a_entry ||
            ((l_request.match & kQzSimMatchHandle) != 0 && l_request.handle != a_handle) ||
            ((l_request.match & kQzSimMatchAttribute) != 0 && l_request.attribute != a_attribute)) {
            continue;
        }
        // Every matching fault counts the call, even after an earlier one has fired, so its count
        // does not depend on the other faults.
        ++l_fault.calls;
        // With count 3, the Nth mode fires on the third matching call only, and the First mode on
        // calls 1, 2 and 3. Every ignores the count.
        const bool l_fires =
            l_request.mode == kQzSimFaultEvery ||
            (l_request.mode == kQzSimFaultNth && l_fault.calls == l_request.count) ||
            (l_request.mode == kQzSimFaultFirst && l_fault.calls <= l_request.count);
        // The fault injected first wins when several are due; the others get no hit for this call.
        if (l_fires && !m_faulted) {
            m_faulted = true;
            m_result = l_request.code;
            ++l_fault.hits;
        }
    }
    // The entry is written at the start, so the journal is in the order in which calls begin. Its
    // result is 0 until finish() fills it in, or the fault's code straight away.
    tQzSimJournalEntry& l_entry =
        l_core.journal(kQzSimEventCall, a_library, a_entry, a_handle, a_attribute, m_result, {});
    l_entry.faulted = m_faulted ? 1 : 0;
    // The number is kept and not the entry's address, because the entry can leave the journal
    // while the call is still running.
    m_sequence = l_entry.sequence;
    // A faulted call is already complete, so a later finish() cannot replace the injected code.
    m_finished = m_faulted;
}

// Nothing is recorded here: a call that ends without finish() leaves its entry with result 0.
tCall::~tCall() = default;

// Does nothing when the entry has left the journal. Faults were matched in the constructor, so a
// handle set here has no effect on them.
void tCall::setHandle(uint64_t a_handle) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    if (tQzSimJournalEntry* l_pEntry = l_core.journalEntry(m_sequence)) {
        l_pEntry->handle = a_handle;
    }
}

void tCall::setDetail(std::string_view a_detail) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    if (tQzSimJournalEntry* l_pEntry = l_core.journalEntry(m_sequence)) {
        copyText(l_pEntry->detail, sizeof l_pEntry->detail, a_detail);
    }
}

// Only the first result counts; a further call returns that one and ignores its argument. The
// result is returned even when the entry is no longer in the journal.
int32_t tCall::finish(int32_t a_result) {
    if (!m_finished) {
        m_finished = true;
        m_result = a_result;
        cCore& l_core = core();
        std::lock_guard l_guard(l_core.m_lock);
        if (tQzSimJournalEntry* l_pEntry = l_core.journalEntry(m_sequence)) {
            l_pEntry->result = a_result;
        }
    }
    return m_result;
}

uint64_t openHandle(std::string_view a_library, std::string_view a_kind) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    const uint64_t l_handle = l_core.m_counters.nextHandle++;
    l_core.m_handles.emplace(l_handle, tHandle{std::string(a_library), std::string(a_kind)});
    return l_handle;
}

// A handle of another library is treated like an unknown one and stays open. Closing the same
// handle twice gives false the second time.
bool closeHandle(std::string_view a_library, uint64_t a_handle) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    const auto l_it = l_core.m_handles.find(a_handle);
    if (l_it == l_core.m_handles.end() || l_it->second.library != a_library) {
        return false;
    }
    l_core.m_handles.erase(l_it);
    return true;
}

bool isOpenHandle(std::string_view a_library, uint64_t a_handle, std::string_view a_kind) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    const auto l_it = l_core.m_handles.find(a_handle);
    return l_it != l_core.m_handles.end() && l_it->second.library == a_library &&
           (a_kind.empty() || l_it->second.kind == a_kind);
}

// dladdr returns 0 on failure, unlike most C calls. The name is copied into a string, so the
// result does not depend on the module staying loaded.
std::string modulePath(const void* a_pAddress) {
    Dl_info l_info{};
    if (dladdr(a_pAddress, &l_info) != 0 && l_info.dli_fname != nullptr) {
        return l_info.dli_fname;
    }
    return std::string();
}

void libraryLoaded(std::string_view a_library, std::string_view a_path) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    ++l_core.m_loads[std::string(a_library)];
    l_core.journal(kQzSimEventLoad, a_library, {}, 0, 0, 0, a_path);
}

void libraryUnloaded(std::string_view a_library, std::string_view a_path) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    uint32_t& l_loads = l_core.m_loads[std::string(a_library)];
    // Stops at 0, because an unload without a counted load would wrap the unsigned number.
    l_loads = l_loads > 0 ? l_loads - 1 : 0;
    l_core.journal(kQzSimEventUnload, a_library, {}, 0, 0, 0, a_path);
}

// Uses m_hookLock, which qzsim_notify holds while a hook runs. Once a clearing call returns, no
// hook of that library is running, and its context can be destroyed. A hook must not call this
// itself, as the lock is not recursive.
void setNotifyHook(std::string_view a_library, tNotifyHook a_hook, void* a_pContext) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_hookLock);
    if (a_hook == nullptr) {
        l_core.m_hooks.erase(std::string(a_library));
    } else {
        l_core.m_hooks.insert_or_assign(std::string(a_library), tHook{a_hook, a_pContext});
    }
}

void callbackStarting(std::string_view a_library) {
    // The time is read before the lock is taken, so waiting for other threads does not make the
    // callback look later than it was. The steady clock does not jump when the system time is
    // changed.
    const int64_t l_now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    const auto l_it = l_core.m_callbackTimes.find(a_library);
    if (l_it != l_core.m_callbackTimes.end()) {
        l_it->second = l_now;
    } else {
        l_core.m_callbackTimes.emplace(std::string(a_library), l_now);
    }
}

} // namespace qzsim

// ---- The control API ----

using namespace qzsim;

extern "C" {

// Replaces the machine from a file. If a_error is given, it is always written: empty on success,
// otherwise the reason, cut to a_errorSize.
int32_t qzsim_loadMachine(const char* a_path, char* a_error, uint32_t a_errorSize) {
    std::string l_error;
    int32_t l_result = kQzSimErrInvalid;
    if (a_path == nullptr) {
        l_error = "no path";
    } else {
        cCore& l_core = core();
        std::lock_guard l_guard(l_core.m_lock);
        // Marks the machine as chosen, so the file from QZSIM_MACHINE is not loaded over it later,
        // even if this load fails.
        l_core.m_machineReady = true;
        l_result = l_core.loadFile(a_path, l_error);
    }
    if (a_error != nullptr && a_errorSize > 0) {
        copyText(a_error, a_errorSize, l_result == kQzSimOk ? std::string() : l_error);
    }
    return l_result;
}

// Empties the machine, the faults and the journal. Open handles, load counts, hooks and callback
// times stay, since they belong to simulators that may still be loaded; the counters also go on,
// so old handles and fault ids are not given out again.
void qzsim_reset(void) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    l_core.m_machine = cMachine();
    // Keeps the machine empty: without this, a reset before first use would be followed by loading
    // QZSIM_MACHINE.
    l_core.m_machineReady = true;
    l_core.m_faults.clear();
    l_core.m_journal.clear();
}

int32_t qzsim_addItem(const char* a_section, const char* a_itemJson, uint64_t* a_pHandle) {
    if (a_section == nullptr || a_itemJson == nullptr) {
        return kQzSimErrInvalid;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    std::string l_error;
    return l_core.machine().addItem(a_section, a_itemJson, l_core.m_counters, a_pHandle, l_error);
}

int32_t qzsim_removeItem(const char* a_section, const char* a_name) {
    if (a_section == nullptr || a_name == nullptr) {
        return kQzSimErrInvalid;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    return l_core.machine().removeItem(a_section, a_name);
}

// 0 means not found, which is unambiguous because no handle is 0.
uint64_t qzsim_itemHandle(const char* a_section, const char* a_name) {
    if (a_section == nullptr || a_name == nullptr) {
        return 0;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    const tMachineItem* l_pItem = l_core.machine().item(a_section, std::string_view(a_name));
    return l_pItem != nullptr ? l_pItem->handle : 0;
}

// The value is checked and copied before the lock is taken. A null or empty a_item addresses the
// section's own values.
int32_t qzsim_setAttribute(const char* a_section, const char* a_item, const char* a_key,
                           uint32_t a_type, const void* a_value, uint32_t a_size) {
    tValue l_value;
    if (a_section == nullptr || a_key == nullptr || !makeValue(a_type, a_value, a_size, l_value)) {
        return kQzSimErrInvalid;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    tMachineItem* l_pItem = nullptr;
    tValueMap* l_pValues = l_core.values(a_section, a_item, &l_pItem);
    return l_core.store(l_pValues, l_pItem, a_key, &l_value, nullptr, nullptr);
}

int32_t qzsim_removeAttribute(const char* a_section, const char* a_item, const char* a_key) {
    if (a_section == nullptr || a_key == nullptr) {
        return kQzSimErrInvalid;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    tMachineItem* l_pItem = nullptr;
    tValueMap* l_pValues = l_core.values(a_section, a_item, &l_pItem);
    return l_core.store(l_pValues, l_pItem, a_key, nullptr, nullptr, nullptr);
}

// a_pSize is the buffer's size on entry and the value's size on return. To ask for the size, pass
// a null buffer and size 0: a u32 then gives kQzSimErrBufferSmall with *a_pSize 4 and the type
// filled in, and a second call with 4 bytes gets the value.
int32_t qzsim_getAttribute(const char* a_section, const char* a_item, const char* a_key,
                           uint32_t* a_pType, void* a_buffer, uint32_t* a_pSize) {
    if (a_section == nullptr || a_key == nullptr || a_pSize == nullptr) {
        return kQzSimErrInvalid;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    tMachineItem* l_pItem = nullptr;
    const tValueMap* l_pValues = l_core.values(a_section, a_item, &l_pItem);
    const auto l_it =
        l_pValues != nullptr ? l_pValues->find(canonicalKey(a_key)) : tValueMap::const_iterator();
    // The null test must come first, because the iterator made for a missing map must not be
    // compared.
    if (l_pValues == nullptr || l_it == l_pValues->end()) {
        return kQzSimErrNotFound;
    }
    const tValue& l_value = l_core.m_machine.resolve(l_it->second);
    if (a_pType != nullptr) {
        *a_pType = static_cast<uint32_t>(l_value.type());
    }
    const uint32_t l_size = static_cast<uint32_t>(l_value.data().size());
    // Must be worked out before *a_pSize is overwritten. An empty value fits even a null buffer.
    // When it does not fit, nothing is copied, not even a part.
    const bool l_fits = *a_pSize >= l_size && (a_buffer != nullptr || l_size == 0);
    *a_pSize = l_size;
    if (!l_fits) {
        return kQzSimErrBufferSmall;
    }
    if (l_size != 0) {
        std::memcpy(a_buffer, l_value.data().data(), l_size);
    }
    return kQzSimOk;
}

int32_t qzsim_setIdentity(const char* a_name, uint32_t a_type, const void* a_value,
                          uint32_t a_size) {
    tValue l_value;
    if (a_name == nullptr || a_name[0] == '\0' || !makeValue(a_type, a_value, a_size, l_value)) {
        return kQzSimErrInvalid;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    l_core.machine().setIdentity(a_name, l_value, l_core.m_counters);
    return kQzSimOk;
}

// Checks the request fully before storing it, so tCall can rely on it. A count of 0 is refused
// except for Every, because calls are counted from 1 and such a fault would never fire. Unknown
// match bits are refused too.
int32_t qzsim_injectFault(const tQzSimFault* a_pFault, uint32_t* a_pId) {
    if (a_pFault == nullptr || a_pFault->library == nullptr || a_pFault->entry == nullptr ||
        a_pFault->mode < kQzSimFaultNth || a_pFault->mode > kQzSimFaultEvery ||
        (a_pFault->mode != kQzSimFaultEvery && a_pFault->count == 0) ||
        (a_pFault->match & ~uint32_t(kQzSimMatchHandle | kQzSimMatchAttribute)) != 0) {
        return kQzSimErrInvalid;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    tFault& l_fault = l_core.m_faults.emplace_back();
    l_fault.id = l_core.m_nextFaultId++;
    l_fault.library = a_pFault->library;
    l_fault.entry = a_pFault->entry;
    l_fault.request = *a_pFault;
    // The names were copied above; the caller's pointers may not outlive this call, so they are
    // not kept.
    l_fault.request.library = nullptr;
    l_fault.request.entry = nullptr;
    if (a_pId != nullptr) {
        *a_pId = l_fault.id;
    }
    return kQzSimOk;
}

int32_t qzsim_removeFault(uint32_t a_id) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    return std::erase_if(l_core.m_faults, [&](const tFault& a_f) { return a_f.id == a_id; }) != 0
               ? kQzSimOk
               : kQzSimErrNotFound;
}

void qzsim_clearFaults(void) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    l_core.m_faults.clear();
}

// Removing or clearing a fault drops its count, so an unknown id and a fault that never fired both
// give 0. Read the hits before removing it.
uint32_t qzsim_faultHits(uint32_t a_id) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    for (const tFault& l_fault : l_core.m_faults) {
        if (l_fault.id == a_id) {
            return l_fault.hits;
        }
    }
    return 0;
}

uint32_t qzsim_journalCount(void) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    return static_cast<uint32_t>(l_core.m_journal.size());
}

// a_index is a position from the oldest entry, not its sequence number. It shifts when the journal
// is full and drops its front, so compare the sequence field to recognise an entry. The entry is
// copied out under the lock.
int32_t qzsim_journalEntry(uint32_t a_index, tQzSimJournalEntry* a_pEntry) {
    if (a_pEntry == nullptr) {
        return kQzSimErrInvalid;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    if (a_index >= l_core.m_journal.size()) {
        return kQzSimErrNotFound;
    }
    *a_pEntry = l_core.m_journal[a_index];
    return kQzSimOk;
}

// Counts the entries still in the journal, including faulted calls and calls still running; load,
// unload and machine events are left out. A null a_entry counts every entry point of the library.
uint32_t qzsim_journalCalls(const char* a_library, const char* a_entry) {
    if (a_library == nullptr) {
        return 0;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    uint32_t l_count = 0;
    for (const tQzSimJournalEntry& l_entry : l_core.m_journal) {
        l_count += l_entry.kind == kQzSimEventCall &&
                   std::strcmp(l_entry.library, a_library) == 0 &&
                   (a_entry == nullptr || std::strcmp(l_entry.entry, a_entry) == 0);
    }
    return l_count;
}

void qzsim_journalClear(void) {
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    l_core.m_journal.clear();
}

// A null a_kind counts every kind. An empty text does not: it matches only handles opened with an
// empty kind, unlike in isOpenHandle.
uint32_t qzsim_openHandles(const char* a_library, const char* a_kind) {
    if (a_library == nullptr) {
        return 0;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    uint32_t l_count = 0;
    for (const auto& [l_handle, l_info] : l_core.m_handles) {
        l_count += l_info.library == a_library && (a_kind == nullptr || l_info.kind == a_kind);
    }
    return l_count;
}

uint32_t qzsim_libraryLoaded(const char* a_library) {
    if (a_library == nullptr) {
        return 0;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    const auto l_it = l_core.m_loads.find(std::string_view(a_library));
    return l_it != l_core.m_loads.end() ? l_it->second : 0;
}

// Nanoseconds of the steady clock, comparable only with other readings of that clock in this
// process. 0 means that no callback has been reported.
int64_t qzsim_lastCallbackTime(const char* a_library) {
    if (a_library == nullptr) {
        return 0;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_lock);
    const auto l_it = l_core.m_callbackTimes.find(std::string_view(a_library));
    return l_it != l_core.m_callbackTimes.end() ? l_it->second : 0;
}

// Runs the hook on the caller's thread and returns its result. Notifications for all libraries run
// one at a time, because m_hookLock is held throughout.
int32_t qzsim_notify(const char* a_library, uint32_t a_kind, uint64_t a_handle) {
    if (a_library == nullptr) {
        return kQzSimErrInvalid;
    }
    cCore& l_core = core();
    std::lock_guard l_guard(l_core.m_hookLock);
    const auto l_it = l_core.m_hooks.find(std::string_view(a_library));
    if (l_it == l_core.m_hooks.end()) {
        return kQzSimErrNotLoaded;
    }
    // m_lock is not held here, so the hook can use the machine, handles and journal. It must not
    // call qzsim_notify or setNotifyHook, which would wait for the lock this thread holds.
    return l_it->second.hook(l_it->second.context, a_kind, a_handle);
}

} // extern "C"
