/*
 * Answers the calls of a session library from a simulated machine kept by the simulator core. An
 * entry point with a result runs its body through call(), which journals it, may inject a fault
 * and turns a failed outcome into the caller's status; the calls without a result build their
 * tCall themselves. Handle numbers come from the core, while m_handles records what each one
 * stands for. Items are held by number and looked up again when used, so a change of the machine
 * shows through open handles. m_lock guards the map and the session states, and m_changed wakes
 * the waits.
 */
#include "simulators/qzyandle/cYandleSimulator.h"

#include "foundation/status/qzJsonWriter.h"

#include <chrono>
#include <cstdio>
#include <dlfcn.h>

namespace qzsim {

namespace {

// Asks the dynamic loader which file holds the address of qzyandle_openPXISession. The constructor
// and the destructor both pass the result to the core. If the lookup fails or gives no file name,
// the path is empty.
std::string ownPath() {
    Dl_info l_info{};
    const bool l_found = dladdr(reinterpret_cast<void*>(&qzyandle_openPXISession), &l_info) != 0;
    return l_found && l_info.dli_fname != nullptr ? l_info.dli_fname : std::string();
}

const char* codeName(int32_t a_code) {
    switch (a_code) {
    case kQzYandleErrInvalidHandle:
        return "kQzYandleErrInvalidHandle";
    case kQzYandleErrNotFound:
        return "kQzYandleErrNotFound";
    case kQzYandleErrAttributeNotFound:
        return "kQzYandleErrAttributeNotFound";
    case kQzYandleErrWrongType:
        return "kQzYandleErrWrongType";
    case kQzYandleErrInvalidArgument:
        return "kQzYandleErrInvalidArgument";
    case kQzYandleErrIteratorEnd:
        return "kQzYandleErrIteratorEnd";
    case kQzYandleErrSessionInvalid:
        return "kQzYandleErrSessionInvalid";
    case kQzYandleErrItemGone:
        return "kQzYandleErrItemGone";
    default:
        // A code that an injected fault chose can be any number, so whatever is not listed above
        // gets this name.
        return "kQzYandleErrInjected";
    }
}

// What the library writes into the caller's status for a failed call.
void report(tQzJsonStatus* a_pStatus, const char* a_entry, int32_t a_code,
            const std::string& a_detail) {
    // The location is this line for every failure, so it does not tell which call failed; the
    // "entry" member below does.
    const tQzStatusLocation l_location{__FILE__, __LINE__, "qzyandle", codeName(a_code)};
    // A null status is allowed: the failure then shows only in the journal and in the empty
    // result. The debug members are added only when qzStatusSetError returns true.
    if (a_pStatus != nullptr && qzStatusSetError(a_pStatus, a_code, &l_location)) {
        qzerr::GetJsonCursor(a_pStatus)
            .BeginObjectMember("qzyandle_debug")
            .AddStringMember({"entry", a_entry})
            .AddStringMember({"detail", a_detail.c_str()});
    }
}

// Formats the value in hexadecimal after the words: describe("no slot number", 18) gives "no slot
// number 0x12". A text that does not fit the buffer is cut short, not overrun.
std::string describe(const char* a_what, uint64_t a_value) {
    char l_text[96];
    // uint64_t is not the same type on every platform, so the cast makes the argument match %llx.
    std::snprintf(l_text, sizeof l_text, "%s 0x%llx", a_what,
                  static_cast<unsigned long long>(a_value));
    return l_text;
}

// False for an item that lacks the value or holds something other than a number under the key, so
// a search passes over such an item instead of failing.
bool numberIs(const tItem& a_item, const char* a_key, uint64_t a_value) {
    const auto l_it = a_item.attributes.find(a_key);
    return l_it != a_item.attributes.end() && l_it->second.isNumber() &&
           l_it->second.asU64() == a_value;
}

// A value of an attribute map, or the code why it is not one of the type.
int32_t attribute(const std::map<std::string, tValue>& a_values, uint32_t a_id, bool a_text,
                  tValue& a_rOut) {
    const auto l_it = a_values.find(attributeKey(a_id));
    if (l_it == a_values.end()) {
        return kQzYandleErrAttributeNotFound;
    }
    // Signed and unsigned 32-bit values both count as numbers here. A 64-bit value does not, so
    // reading one as u32 gives the wrong-type code, as does reading a number as text.
    const bool l_fits =
        a_text ? l_it->second.type() == tType::kText
               : l_it->second.type() == tType::kU32 || l_it->second.type() == tType::kI32;
    if (!l_fits) {
        return kQzYandleErrWrongType;
    }
    // Written only on success; on either error the caller's value stays as it was.
    a_rOut = l_it->second;
    return 0;
}

// The session attribute of the id, from the section's own values.
std::map<std::string, tValue> sessionValue(uint32_t a_id) {
    // Holds one entry or none. Giving the session's value the same shape as an item's attributes
    // lets attribute() check both, and an id the section lacks becomes "attribute not found"
    // there.
    std::map<std::string, tValue> l_values;
    tValue l_value;
    if (getValue(kYandleLibrary, 0, attributeKey(a_id), l_value)) {
        l_values.emplace(attributeKey(a_id), l_value);
    }
    return l_values;
}

} // namespace

// The hook gets this object as its context, so the object has to stay at one address while the
// hook is set; the deleted copy operations help to keep it so.
cYandleSimulator::cYandleSimulator() {
    libraryLoaded(kYandleLibrary, ownPath());
    setNotifyHook(kYandleLibrary, &cYandleSimulator::notifyHook, this);
}

cYandleSimulator::~cYandleSimulator() {
    // The hook goes first, before the state that notifyHook() works on is torn down.
    setNotifyHook(kYandleLibrary, nullptr, nullptr);
    {
        std::unique_lock l_lock(m_lock);
        m_stop = true;
        m_changed.notify_all();
        // Waiting calls still use m_lock and m_changed, so the members may not be destroyed before
        // the last one has left. m_stop makes their condition true, and each one lowers m_waiting
        // and notifies again. This wait releases m_lock meanwhile, without which they could not
        // return.
        m_changed.wait(l_lock, [&] { return m_waiting == 0; });
    }
    libraryUnloaded(kYandleLibrary, ownPath());
}

// The body reports failure by setting a code in the outcome; what it returns counts only when that
// code is 0. It runs without m_lock held and takes the lock itself where it needs it.
template <typename tResult, typename tBody>
tResult cYandleSimulator::call(const char* a_entry, uint64_t a_handle, uint32_t a_attribute,
                               tQzJsonStatus* a_pStatus, tBody a_body) {
    tCall l_call(kYandleLibrary, a_entry, a_handle, a_attribute);
    tOutcome l_outcome;
    tResult l_result{};
    // An injected fault replaces the body altogether, so a faulted call opens no handle, moves no
    // iterator and does not wait.
    if (l_call.faulted()) {
        l_outcome = tOutcome{l_call.result(), "injected"};
    } else {
        l_result = a_body(l_outcome, l_call);
    }
    l_call.finish(l_outcome.code);
    if (l_outcome.code != 0) {
        l_call.setDetail(l_outcome.detail);
        report(a_pStatus, a_entry, l_outcome.code, l_outcome.detail);
        // Drops whatever the body returned, so a failed call gives 0 or a null pointer.
        return tResult{};
    }
    return l_result;
}

// The pointer leads into m_handles and holds only while m_lock is held, since another thread may
// erase the entry afterwards. A handle of another kind gives null, just like an unknown one.
cYandleSimulator::tHandle* cYandleSimulator::find(uint64_t a_handle, tKind a_kind) {
    const auto l_it = m_handles.find(a_handle);
    return l_it != m_handles.end() && l_it->second.kind == a_kind ? &l_it->second : nullptr;
}

// Takes m_lock itself, and a std::mutex cannot be locked twice by one thread, so callers must have
// released it. The same goes for openItem() and openFirst(), which end up here.
uint64_t cYandleSimulator::add(tHandle a_handle) {
    // Indexed by the value of tKind, so the order has to match the enumerators; a new kind needs
    // its name at the same place.
    const char* const l_kinds[] = {"session", "item", "container"};
    const uint64_t l_handle = openHandle(kYandleLibrary, l_kinds[static_cast<int>(a_handle.kind)]);
    std::lock_guard l_guard(m_lock);
    m_handles.emplace(l_handle, std::move(a_handle));
    return l_handle;
}

uint64_t cYandleSimulator::openItem(uint64_t a_item, tOutcome& a_rOutcome) {
    // Refusing 0 here keeps it out of the item handles, which lets itemOf() take 0 to mean that no
    // such handle is open.
    if (a_item == 0) {
        a_rOutcome = tOutcome{kQzYandleErrNotFound, "no such item"};
        return 0;
    }
    tHandle l_handle;
    l_handle.kind = tKind::kItem;
    l_handle.item = a_item;
    return add(std::move(l_handle));
}

// Works in two steps: the item's number is read under m_lock, then the item is fetched from the
// core after the lock is released. The number can outlive the item, which is why a good handle can
// still end in "item gone".
bool cYandleSimulator::itemOf(uint64_t a_handle, uint32_t a_kind, tItem& a_rOut,
                              tOutcome& a_rOutcome) {
    uint64_t l_item = 0;
    {
        std::lock_guard l_guard(m_lock);
        const tHandle* l_pHandle = find(a_handle, tKind::kItem);
        l_item = l_pHandle != nullptr ? l_pHandle->item : 0;
    }
    if (l_item == 0) {
        a_rOutcome = tOutcome{kQzYandleErrInvalidHandle, describe("no item handle", a_handle)};
        return false;
    }
    if (!findItem(kYandleLibrary, l_item, a_rOut)) {
        a_rOutcome = tOutcome{kQzYandleErrItemGone, describe("item left the system", l_item)};
        return false;
    }
    // A kind of 0 accepts any item. Otherwise a mismatch counts as a bad handle: a slot's handle
    // passed to openSlot(), which needs a chassis, gives kQzYandleErrInvalidHandle.
    if (a_kind != 0 && a_rOut.flags != a_kind) {
        a_rOutcome =
            tOutcome{kQzYandleErrInvalidHandle,
                     "item \"" + a_rOut.name + "\" is not of kind " + std::to_string(a_kind)};
        return false;
    }
    return true;
}

// Each wait remembers the value of cancels at its start and ends when it differs. If two waits
// began at 3, one step to 4 ends both, while a wait that begins later remembers 4 and is not
// touched. With no wait running nothing changes, so closing a session leaves no cancel behind for
// its duplicates.
void cYandleSimulator::cancelRunning(tSessionState& a_rSession) {
    if (a_rSession.waiting != 0) {
        ++a_rSession.cancels;
        m_changed.notify_all();
    }
}

// Keeps the two refusals apart: an unknown handle or one of another kind is an invalid handle, a
// known but invalidated session is kQzYandleErrSessionInvalid.
bool cYandleSimulator::usableSession(uint64_t a_session, tOutcome& a_rOutcome) {
    std::lock_guard l_guard(m_lock);
    const tHandle* l_pSession = find(a_session, tKind::kSession);
    if (l_pSession == nullptr) {
        a_rOutcome = tOutcome{kQzYandleErrInvalidHandle, describe("no session handle", a_session)};
    } else if (!l_pSession->session->valid) {
        a_rOutcome = tOutcome{kQzYandleErrSessionInvalid, "session invalidated"};
    }
    return l_pSession != nullptr && l_pSession->session->valid;
}

// Goes through the items in the order the core lists them and opens the first match, so of two
// chassis with the same number the later one cannot be reached this way. a_missing becomes the
// detail when nothing matches.
template <typename tTest>
uint64_t cYandleSimulator::openFirst(uint32_t a_kind, tTest a_test, const std::string& a_missing,
                                     tOutcome& a_rOutcome) {
    for (const tItem& l_item : items(kYandleLibrary)) {
        if (l_item.flags == a_kind && a_test(l_item)) {
            return openItem(l_item.handle, a_rOutcome);
        }
    }
    a_rOutcome = tOutcome{kQzYandleErrNotFound, a_missing};
    return 0;
}

// Runs as a plain function for the core, so the object arrives as the context. Duplicated session
// handles share one state, so invalidating through one of them shows in all.
int32_t cYandleSimulator::notifyHook(void* a_pContext, uint32_t a_kind, uint64_t a_session) {
    cYandleSimulator& l_self = *static_cast<cYandleSimulator*>(a_pContext);
    if (a_kind != kYandleInvalidate) {
        return kQzSimErrInvalid;
    }
    std::lock_guard l_guard(l_self.m_lock);
    // Session 0 means all sessions and succeeds even when none is open. A given session has to be
    // found: an unknown number, or the handle of an item or container, stays at kQzSimErrNotFound.
    int32_t l_result = a_session == 0 ? kQzSimOk : kQzSimErrNotFound;
    for (auto& [l_handle, l_state] : l_self.m_handles) {
        if (l_state.kind == tKind::kSession && (a_session == 0 || a_session == l_handle)) {
            l_state.session->valid = false;
            l_result = kQzSimOk;
        }
    }
    // Waits test the valid flag only when woken, so without this they would sleep on until their
    // time-out.
    l_self.m_changed.notify_all();
    return l_result;
}

uint64_t cYandleSimulator::openSession(uint32_t a_flags, tQzJsonStatus* a_pStatus) {
    return call<uint64_t>("qzyandle_openPXISession", 0, a_flags, a_pStatus,
                          [&](tOutcome&, tCall& a_rCall) {
                              tHandle l_handle;
                              l_handle.kind = tKind::kSession;
                              l_handle.session = std::make_shared<tSessionState>();
                              const uint64_t l_session = add(std::move(l_handle));
                              // The call was journaled with handle 0, because the new number
                              // exists only once add() has returned.
                              a_rCall.setHandle(l_session);
                              return l_session;
                          });
}

uint64_t cYandleSimulator::openChassis(uint64_t a_session, uint32_t a_number,
                                       tQzJsonStatus* a_pStatus) {
    return call<uint64_t>(
        "qzyandle_openChassisByNumber", a_session, a_number, a_pStatus,
        [&](tOutcome& a_rOutcome, tCall&) -> uint64_t {
            if (!usableSession(a_session, a_rOutcome)) {
                return 0;
            }
            return openFirst(
                kQzYandleChassis,
                [&](const tItem& a_item) { return numberIs(a_item, "number", a_number); },
                describe("no chassis number", a_number), a_rOutcome);
        });
}

// Starts from the chassis handle alone and consults no session, so it goes on working after the
// session is closed or invalidated.
uint64_t cYandleSimulator::openSlot(uint64_t a_chassis, uint32_t a_number,
                                    tQzJsonStatus* a_pStatus) {
    return call<uint64_t>("qzyandle_openSlotByNumber", a_chassis, a_number, a_pStatus,
                          [&](tOutcome& a_rOutcome, tCall&) -> uint64_t {
                              tItem l_chassis;
                              if (!itemOf(a_chassis, kQzYandleChassis, l_chassis, a_rOutcome)) {
                                  return 0;
                              }
                              return openFirst(
                                  kQzYandleSlot,
                                  [&](const tItem& a_item) {
                                      // Slots refer to their chassis by name, so the slot number
                                      // needs to be unique only within one chassis.
                                      return a_item.parent == l_chassis.name &&
                                             numberIs(a_item, "number", a_number);
                                  },
                                  describe("no slot number", a_number), a_rOutcome);
                          });
}

uint64_t cYandleSimulator::openDevice(uint64_t a_session, uint64_t a_address,
                                      tQzJsonStatus* a_pStatus) {
    return call<uint64_t>(
        "qzyandle_openDeviceByAddr", a_session, 0, a_pStatus,
        [&](tOutcome& a_rOutcome, tCall& a_rCall) -> uint64_t {
            // An address has 64 bits and the journal's attribute 32, so it is recorded as the
            // detail instead. On failure call() sets the outcome's detail in its place.
            a_rCall.setDetail(describe("address", a_address));
            if (!usableSession(a_session, a_rOutcome)) {
                return 0;
            }
            return openFirst(
                kQzYandleDevice,
                [&](const tItem& a_item) { return numberIs(a_item, "address", a_address); },
                describe("no device at", a_address), a_rOutcome);
        });
}

uint64_t cYandleSimulator::openContaining(uint64_t a_item, uint32_t a_kind,
                                          tQzJsonStatus* a_pStatus) {
    return call<uint64_t>(
        "qzyandle_openContainingItem", a_item, a_kind, a_pStatus,
        [&](tOutcome& a_rOutcome, tCall&) -> uint64_t {
            tItem l_item;
            if (!itemOf(a_item, 0, l_item, a_rOutcome)) {
                return 0;
            }
            if (a_kind != kQzYandleChassis && a_kind != kQzYandleSlot) {
                a_rOutcome =
                    tOutcome{kQzYandleErrInvalidArgument, describe("containing kind", a_kind)};
                return 0;
            }
            // One list serves the whole climb, because l_pParent points into it.
            const std::vector<tItem> l_items = items(kYandleLibrary);
            std::string l_parent = l_item.parent;
            // Climbs one parent per round. For a device in slot "s" of chassis "c", asking for the
            // chassis finds "s" first, which is of the wrong kind, then "c", which is opened. The
            // climb ends at an item without a parent or with an unknown one. The step limit ends
            // it too when items name each other as parents, which would otherwise loop forever.
            for (size_t l_steps = 0; !l_parent.empty() && l_steps < l_items.size(); ++l_steps) {
                const tItem* l_pParent = nullptr;
                for (const tItem& l_candidate : l_items) {
                    // The inner loop does not stop at a match, so if several items share the name,
                    // the last one counts.
                    l_pParent = l_candidate.name == l_parent ? &l_candidate : l_pParent;
                }
                if (l_pParent == nullptr) {
                    break;
                }
                if (l_pParent->flags == a_kind) {
                    return openItem(l_pParent->handle, a_rOutcome);
                }
                l_parent = l_pParent->parent;
            }
            a_rOutcome =
                tOutcome{kQzYandleErrNotFound,
                         "\"" + l_item.name + "\" is in no item of kind " + std::to_string(a_kind)};
            return 0;
        });
}

// Tries the handle as a session first and as an item otherwise. A container handle is neither and
// gets the invalid-handle outcome from itemOf(). An invalidated session is not refused here, so
// its attributes can still be read.
bool cYandleSimulator::valuesOf(uint64_t a_handle, uint32_t a_id, bool& a_rIsSession,
                                std::map<std::string, tValue>& a_rOut, tOutcome& a_rOutcome) {
    {
        std::lock_guard l_guard(m_lock);
        a_rIsSession = find(a_handle, tKind::kSession) != nullptr;
    }
    tItem l_item;
    if (a_rIsSession) {
        a_rOut = sessionValue(a_id);
    } else if (itemOf(a_handle, 0, l_item, a_rOutcome)) {
        a_rOut = std::move(l_item.attributes);
    } else {
        return false;
    }
    return true;
}

uint32_t cYandleSimulator::getU32(uint64_t a_item, uint32_t a_id, tQzJsonStatus* a_pStatus) {
    return call<uint32_t>("qzyandle_getU32Attribute", a_item, a_id, a_pStatus,
                          [&](tOutcome& a_rOutcome, tCall&) -> uint32_t {
                              // This id is answered from the live session state, not from the
                              // section's values. For a handle that is no session the lock is
                              // released at the end of the block, before valuesOf() takes it
                              // again, and the id is looked up like any other.
                              if (a_id == kQzYandleAttrSessionValid) {
                                  std::lock_guard l_guard(m_lock);
                                  if (const tHandle* l_pSession = find(a_item, tKind::kSession)) {
                                      return l_pSession->session->valid ? 1 : 0;
                                  }
                              }
                              bool l_isSession = false;
                              std::map<std::string, tValue> l_values;
                              tValue l_value;
                              if (!valuesOf(a_item, a_id, l_isSession, l_values, a_rOutcome)) {
                                  return 0;
                              }
                              if (const int32_t l_code =
                                      attribute(l_values, a_id, false, l_value)) {
                                  a_rOutcome = tOutcome{l_code, describe("u32 attribute", a_id)};
                                  return 0;
                              }
                              return l_value.asU32();
                          });
}

// The returned pointer leads into the handle's own text buffer. It holds until the next successful
// text read through the same handle or until that handle is closed; reads through other handles,
// duplicates included, do not disturb it.
const char* cYandleSimulator::getText(uint64_t a_item, uint32_t a_id, tQzJsonStatus* a_pStatus) {
    return call<const char*>(
        "qzyandle_getStringAttribute", a_item, a_id, a_pStatus,
        [&](tOutcome& a_rOutcome, tCall&) -> const char* {
            bool l_isSession = false;
            std::map<std::string, tValue> l_values;
            tValue l_value;
            if (!valuesOf(a_item, a_id, l_isSession, l_values, a_rOutcome)) {
                return nullptr;
            }
            if (const int32_t l_code = attribute(l_values, a_id, true, l_value)) {
                a_rOutcome = tOutcome{l_code, describe("text attribute", a_id)};
                return nullptr;
            }
            // m_lock was free while the values were fetched, so the handle may have been closed by
            // another thread and has to be found again before its buffer is written.
            std::lock_guard l_guard(m_lock);
            tHandle* l_pHandle = find(a_item, l_isSession ? tKind::kSession : tKind::kItem);
            if (l_pHandle == nullptr) {
                a_rOutcome = tOutcome{kQzYandleErrInvalidHandle, "closed during the read"};
                return nullptr;
            }
            l_pHandle->text = l_value.data();
            // An empty text gives null with the code still 0, so a caller can tell it from a
            // failure only by the status.
            return l_pHandle->text.empty() ? nullptr : l_pHandle->text.c_str();
        });
}

uint64_t cYandleSimulator::container(uint64_t a_item, uint32_t a_kind, tQzJsonStatus* a_pStatus) {
    return call<uint64_t>(
        "qzyandle_getItemContainer", a_item, a_kind, a_pStatus,
        [&](tOutcome& a_rOutcome, tCall&) -> uint64_t {
            // The kind of the item that holds such a container, and of its members.
            uint32_t l_owner = 0;
            // An l_owner left at 0 stands for a session as the holder. The kind is checked before
            // the handle, so an unknown kind is an invalid argument even when the handle is bad as
            // well.
            uint32_t l_member = 0;
            switch (a_kind) {
            case kQzYandleChassisOfSession:
                l_member = kQzYandleChassis;
                break;
            case kQzYandleSlotsOfChassis:
            case kQzYandleTriggerBridgesOfChassis:
                l_owner = kQzYandleChassis;
                l_member =
                    a_kind == kQzYandleSlotsOfChassis ? kQzYandleSlot : kQzYandleTriggerBridge;
                break;
            case kQzYandleDevicesOfSlot:
                l_owner = kQzYandleSlot;
                l_member = kQzYandleDevice;
                break;
            default:
                a_rOutcome =
                    tOutcome{kQzYandleErrInvalidArgument, describe("container kind", a_kind)};
                return 0;
            }
            bool l_isSession = false;
            bool l_valid = false;
            {
                std::lock_guard l_guard(m_lock);
                const tHandle* l_pSession = find(a_item, tKind::kSession);
                l_isSession = l_pSession != nullptr;
                l_valid = l_isSession && l_pSession->session->valid;
            }
            tItem l_owning;
            if (!l_isSession && !itemOf(a_item, 0, l_owning, a_rOutcome)) {
                return 0;
            }
            // The first test demands a session exactly when the kind belongs to one: slots of a
            // session fail it, and so do the chassis of an item. The second demands an item of the
            // right kind, so the devices of a chassis are refused. Both come before the check for
            // an invalidated session, so a misfit kind is reported first.
            if ((l_owner == 0) != l_isSession || (!l_isSession && l_owning.flags != l_owner)) {
                a_rOutcome =
                    tOutcome{kQzYandleErrInvalidArgument,
                             "container kind " + std::to_string(a_kind) + " of " +
                                 (l_isSession ? "a session" : "\"" + l_owning.name + "\"")};
                return 0;
            }
            if (l_isSession && !l_valid) {
                a_rOutcome = tOutcome{kQzYandleErrSessionInvalid, "session invalidated"};
                return 0;
            }
            tHandle l_container;
            l_container.kind = tKind::kContainer;
            // Stores the numbers found now, so items added later do not appear in the container. A
            // session takes every item of the member kind, an item only those that name it as
            // parent. Finding none still gives a container, an empty one.
            for (const tItem& l_item : items(kYandleLibrary)) {
                if (l_item.flags == l_member && (l_isSession || l_item.parent == l_owning.name)) {
                    l_container.list.push_back(l_item.handle);
                }
            }
            return add(std::move(l_container));
        });
}

uint64_t cYandleSimulator::duplicateContainer(uint64_t a_container, tQzJsonStatus* a_pStatus) {
    return call<uint64_t>("qzyandle_duplicateItemContainer", a_container, 0, a_pStatus,
                          [&](tOutcome& a_rOutcome, tCall&) -> uint64_t {
                              tHandle l_copy;
                              {
                                  std::lock_guard l_guard(m_lock);
                                  const tHandle* l_pContainer =
                                      find(a_container, tKind::kContainer);
                                  if (l_pContainer == nullptr) {
                                      a_rOutcome = tOutcome{kQzYandleErrInvalidHandle,
                                                            describe("no container", a_container)};
                                      return 0;
                                  }
                                  // Copied under the lock, then added after it is released. The
                                  // copy has its own list, so destroying either container leaves
                                  // the other usable.
                                  l_copy = *l_pContainer;
                              }
                              return add(std::move(l_copy));
                          });
}

// An iterator is a plain position in the list, so begin is 0 for any container. A failed call
// returns 0 too; only the status tells them apart.
uint64_t cYandleSimulator::iteratorBegin(uint64_t a_container, tQzJsonStatus* a_pStatus) {
    return call<uint64_t>("qzyandle_ItemIterator_begin", a_container, 0, a_pStatus,
                          [&](tOutcome& a_rOutcome, tCall&) -> uint64_t {
                              std::lock_guard l_guard(m_lock);
                              if (find(a_container, tKind::kContainer) == nullptr) {
                                  a_rOutcome = tOutcome{kQzYandleErrInvalidHandle,
                                                        describe("no container", a_container)};
                              }
                              return 0;
                          });
}

uint64_t cYandleSimulator::iteratorEnd(uint64_t a_container, tQzJsonStatus* a_pStatus) {
    return call<uint64_t>("qzyandle_ItemIterator_end", a_container, 0, a_pStatus,
                          [&](tOutcome& a_rOutcome, tCall&) -> uint64_t {
                              std::lock_guard l_guard(m_lock);
                              const tHandle* l_pContainer = find(a_container, tKind::kContainer);
                              if (l_pContainer == nullptr) {
                                  a_rOutcome = tOutcome{kQzYandleErrInvalidHandle,
                                                        describe("no container", a_container)};
                                  return 0;
                              }
                              // One past the last position. For an empty container this is 0,
                              // equal to begin, so a loop from begin to end runs no round.
                              return l_pContainer->list.size();
                          });
}

uint64_t cYandleSimulator::nextItem(uint64_t a_container, uint64_t* a_pIterator,
                                    tQzJsonStatus* a_pStatus) {
    // Read before the body runs, so that the journal shows the position as it was before the step.
    // A null iterator is recorded as 0 here and refused inside the body.
    const uint32_t l_position = a_pIterator != nullptr ? static_cast<uint32_t>(*a_pIterator) : 0;
    return call<uint64_t>(
        "qzyandle_ItemIterator_nextItem", a_container, l_position, a_pStatus,
        [&](tOutcome& a_rOutcome, tCall&) -> uint64_t {
            uint64_t l_item = 0;
            {
                std::lock_guard l_guard(m_lock);
                const tHandle* l_pContainer = find(a_container, tKind::kContainer);
                if (l_pContainer == nullptr || a_pIterator == nullptr) {
                    a_rOutcome = l_pContainer == nullptr
                                     ? tOutcome{kQzYandleErrInvalidHandle,
                                                describe("no container", a_container)}
                                     : tOutcome{kQzYandleErrInvalidArgument, "no iterator"};
                    return 0;
                }
                if (*a_pIterator >= l_pContainer->list.size()) {
                    a_rOutcome =
                        tOutcome{kQzYandleErrIteratorEnd, describe("iterator", *a_pIterator)};
                    return 0;
                }
                // Moves the caller's iterator before the item is checked. With three items and the
                // iterator at 1, this takes the second and leaves 2. If that item has left the
                // machine, the call fails but the next one goes on with the third. At the end the
                // iterator stays at 3.
                l_item = l_pContainer->list[(*a_pIterator)++];
            }
            tItem l_machineItem;
            // openItem() refuses only the number 0, so whether the item still exists has to be
            // tested here.
            if (!findItem(kYandleLibrary, l_item, l_machineItem)) {
                a_rOutcome =
                    tOutcome{kQzYandleErrItemGone, describe("item left the system", l_item)};
                return 0;
            }
            return openItem(l_item, a_rOutcome);
        });
}

// There is no status to report into, so a bad handle shows only in the journal. An injected fault
// leaves the container open.
void cYandleSimulator::destroyContainer(uint64_t a_container) {
    tCall l_call(kYandleLibrary, "qzyandle_destroyItemContainer", a_container);
    if (l_call.faulted()) {
        return;
    }
    bool l_found = false;
    {
        std::lock_guard l_guard(m_lock);
        l_found = find(a_container, tKind::kContainer) != nullptr;
        if (l_found) {
            m_handles.erase(a_container);
        }
    }
    if (l_found) {
        // The map entry is already gone, so no call can find a handle here that the core has
        // closed.
        closeHandle(kYandleLibrary, a_container);
    }
    l_call.finish(l_found ? 0 : kQzYandleErrInvalidHandle);
}

uint64_t cYandleSimulator::duplicate(uint64_t a_item, tQzJsonStatus* a_pStatus) {
    return call<uint64_t>(
        "qzyandle_duplicate", a_item, 0, a_pStatus, [&](tOutcome& a_rOutcome, tCall&) -> uint64_t {
            tHandle l_copy;
            {
                std::lock_guard l_guard(m_lock);
                const tHandle* l_pHandle = find(a_item, tKind::kItem);
                if (l_pHandle == nullptr) {
                    l_pHandle = find(a_item, tKind::kSession);
                }
                if (l_pHandle == nullptr) {
                    a_rOutcome =
                        tOutcome{kQzYandleErrInvalidHandle, describe("no item handle", a_item)};
                    return 0;
                }
                // Copies the fields one by one to leave out the text, which belongs to the handle
                // it was read through. A session's pointer is shared, so the duplicate sees the
                // same invalidation and cancels; a container is refused, as duplicateContainer()
                // handles those.
                l_copy.kind = l_pHandle->kind;
                l_copy.session = l_pHandle->session;
                l_copy.item = l_pHandle->item;
            }
            return add(std::move(l_copy));
        });
}

// Takes session and item handles; a container is refused and stays open, since destroyContainer()
// is the call for it. Closing 0 finishes without an error.
void cYandleSimulator::close(uint64_t a_item) {
    tCall l_call(kYandleLibrary, "qzyandle_close", a_item);
    if (l_call.faulted()) {
        return;
    }
    bool l_found = false;
    {
        std::lock_guard l_guard(m_lock);
        const auto l_it = m_handles.find(a_item);
        l_found = l_it != m_handles.end() && l_it->second.kind != tKind::kContainer;
        if (l_found) {
            if (l_it->second.kind == tKind::kSession) {
                // Has to come before the erase, which may destroy the session state. That state is
                // shared, so waits started through a duplicate of this handle end as well.
                cancelRunning(*l_it->second.session);
            }
            m_handles.erase(l_it);
        }
    }
    if (l_found) {
        closeHandle(kYandleLibrary, a_item);
    }
    l_call.finish(l_found || a_item == 0 ? 0 : kQzYandleErrInvalidHandle);
}

// Returns 1 when the session is invalidated and 0 after a time-out, a cancel or the unloading, so
// 0 does not say which of these ended the wait.
uint32_t cYandleSimulator::waitForInvalidation(uint64_t a_session, uint32_t a_timeoutMs,
                                               tQzJsonStatus* a_pStatus) {
    return call<uint32_t>(
        "qzyandle_waitForSessionInvalidation", a_session, a_timeoutMs, a_pStatus,
        [&](tOutcome& a_rOutcome, tCall& a_rCall) -> uint32_t {
            std::unique_lock l_lock(m_lock);
            const tHandle* l_pSession = find(a_session, tKind::kSession);
            if (l_pSession == nullptr) {
                a_rOutcome =
                    tOutcome{kQzYandleErrInvalidHandle, describe("no session handle", a_session)};
                return 0;
            }
            // Holding the state itself keeps it alive when close() erases the handle during the
            // wait; l_pSession must not be used after that.
            const std::shared_ptr<tSessionState> l_pState = l_pSession->session;
            // Uses up a cancel that came while no wait was running. It is a flag and not a count,
            // so two such cancels end only one wait. An invalidated session skips this and reports
            // 1 below.
            if (l_pState->valid && l_pState->cancelPending) {
                l_pState->cancelPending = false;
                return 0;
            }
            const uint64_t l_cancels = l_pState->cancels;
            const auto l_done = [&] {
                return m_stop || !l_pState->valid || l_pState->cancels != l_cancels;
            };
            // Counted before m_lock is first released, so a cancelWait() that gets the lock
            // afterwards sees a running wait and does not leave its cancel for the next one.
            ++l_pState->waiting;
            ++m_waiting;
            a_rCall.setDetail("waiting");
            if (a_timeoutMs == QZYANDLE_WAIT_FOREVER) {
                m_changed.wait(l_lock, l_done);
            } else {
                // The condition is tested before sleeping, so an already invalidated session
                // returns at once, and a time-out of 0 merely asks for the state.
                m_changed.wait_for(l_lock, std::chrono::milliseconds(a_timeoutMs), l_done);
            }
            --l_pState->waiting;
            --m_waiting;
            // Wakes the destructor, which waits on the same condition variable for m_waiting to
            // reach 0.
            m_changed.notify_all();
            // Read after the wait, so an invalidation that arrives together with a cancel or the
            // time-out is still reported.
            return l_pState->valid ? 0 : 1;
        });
}

void cYandleSimulator::cancelWait(uint64_t a_session) {
    tCall l_call(kYandleLibrary, "qzyandle_cancelWaitForInvalidation", a_session);
    if (l_call.faulted()) {
        return;
    }
    std::lock_guard l_guard(m_lock);
    tHandle* l_pSession = find(a_session, tKind::kSession);
    if (l_pSession == nullptr) {
        l_call.finish(kQzYandleErrInvalidHandle);
        return;
    }
    // The count and the flag are both read and set under m_lock, so a cancel either ends the waits
    // running now or is kept for the next, never both.
    if (l_pSession->session->waiting != 0) {
        cancelRunning(*l_pSession->session);
    } else {
        l_pSession->session->cancelPending = true;
    }
    l_call.finish(0);
}

} // namespace qzsim
