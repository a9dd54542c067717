/*
 * Lets named clients reserve and route the trigger lines of a simulated chassis. A session ties a
 * chassis handle to a client name, and the line operations pass through call(), which looks both
 * up and hands them to a lambda. The state of a line is not kept in the object: readLine parses it
 * from a text value of the chassis item and writeLine stores it back. Each change is therefore a
 * read, a decision and a write, all made while call() holds m_lock. The members hold just the
 * sessions and the service state.
 */
#include "simulators/qztrigman/cTrigManSimulator.h"

#include "simulators/qzsimctl/qzsimcore.h"

#include <charconv>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <string_view>

namespace qzsim {

namespace {

// Asks the dynamic loader which file contains one of this library's own exported functions. The
// address has to belong to a function linked into this library, or the path of another module
// would come back.
std::string ownPath() {
    Dl_info l_info{};
    const bool l_found =
        dladdr(reinterpret_cast<void*>(&PXISA_ChassisTrig_OpenChassis), &l_info) != 0;
    // A failed lookup or a null file name gives an empty string, since a std::string must not be
    // built from a null pointer.
    return l_found && l_info.dli_fname != nullptr ? l_info.dli_fname : std::string();
}

// The parsed form of one line's text value. A default-constructed tLine is a free line, and
// writeLine relies on that to erase the stored value. The source bus and line matter only for a
// line that is not merely reserved.
struct tLine {
    uint32_t kind = kQzTrigManLineFree;
    uint32_t sourceBus = 0;
    uint32_t sourceLine = 0;
    std::string client;

    // Every kind but free counts as held, including kind numbers that the simulator never writes
    // itself.
    bool held() const { return kind != kQzTrigManLineFree; }
    // Ownership goes by client name and not by session, so two sessions opened under one name may
    // change each other's lines.
    bool heldByOther(const std::string& a_client) const { return held() && client != a_client; }
};

// A value that is missing and one that is not a number are treated alike: both give the default.
uint32_t numberOr(const tItem& a_item, const char* a_key, uint32_t a_default) {
    const auto l_it = a_item.attributes.find(a_key);
    return l_it != a_item.attributes.end() && l_it->second.isNumber() ? l_it->second.asU32()
                                                                      : a_default;
}

uint32_t busesOf(const tItem& a_chassis) {
    return numberOr(a_chassis, "buses", 3);
}

uint32_t linesOf(const tItem& a_chassis) {
    // The cap of 32 matches the 32-bit mask of setReservations, which has one bit for each line.
    return std::min<uint32_t>(numberOr(a_chassis, "lines", 8), 32);
}

bool isLine(const tItem& a_chassis, uint32_t a_bus, uint32_t a_line) {
    return a_bus >= 1 && a_bus <= busesOf(a_chassis) && a_line < linesOf(a_chassis);
}

std::string lineKey(uint32_t a_bus, uint32_t a_line) {
    return "line" + std::to_string(a_bus) + "." + std::to_string(a_line);
}

// Reads a decimal number up to the terminator and steps past both.
bool take(std::string_view& a_rText, char a_terminator, uint32_t& a_rOut) {
    const char* const l_end = a_rText.data() + a_rText.size();
    // from_chars accepts neither leading spaces nor a sign for an unsigned type, and reports a
    // number too large for 32 bits as an error.
    const auto [l_p, l_error] = std::from_chars(a_rText.data(), l_end, a_rOut);
    // The end test must come before *l_p is read. On failure a_rText is left as it was, but a_rOut
    // may already hold the number, so callers drop the whole result.
    if (l_error != std::errc() || l_p == a_rText.data() || l_p == l_end || *l_p != a_terminator) {
        return false;
    }
    // The extra 1 skips the terminator: "1.5:abc" with '.' yields 1 and leaves "5:abc".
    a_rText.remove_prefix(static_cast<size_t>(l_p - a_rText.data()) + 1);
    return true;
}

// "reserved:<client>", "routed:<bus>.<line>:<client>" or "<kind>:<bus>.<line>:<client>".
std::optional<tLine> parseLine(std::string_view a_text) {
    tLine l_line;
    constexpr std::string_view kReserved = "reserved:";
    constexpr std::string_view kRouted = "routed:";
    // The reserved form is tested first because it has no source: its client name follows at once,
    // without a "<bus>.<line>:" part.
    if (a_text.substr(0, kReserved.size()) == kReserved) {
        l_line.kind = kQzTrigManLineReserved;
        a_text.remove_prefix(kReserved.size());
    } else {
        if (a_text.substr(0, kRouted.size()) == kRouted) {
            l_line.kind = kQzTrigManLineRouted;
            a_text.remove_prefix(kRouted.size());
        } else if (!take(a_text, ':', l_line.kind)) {
            return std::nullopt;
        }
        if (!take(a_text, '.', l_line.sourceBus) || !take(a_text, ':', l_line.sourceLine)) {
            return std::nullopt;
        }
    }
    // Whatever is left is the client name, so it may itself contain colons. It may also be empty,
    // and such a held line belongs to no session, because open() refuses empty names.
    l_line.client = a_text;
    return l_line;
}

// The line's state, or null when its text cannot be read.
std::optional<tLine> readLine(const tItem& a_chassis, uint32_t a_bus, uint32_t a_line) {
    const auto l_it = a_chassis.attributes.find(lineKey(a_bus, a_line));
    if (l_it == a_chassis.attributes.end()) {
        // A missing value is the normal form of a free line, not an error. Null is kept for values
        // that are not text or do not parse.
        return tLine();
    }
    return l_it->second.type() == tType::kText ? parseLine(l_it->second.data()) : std::nullopt;
}

// Callers pass a free, reserved or routed state. Any other held kind would be stored as routed,
// because only the reserved kind is told apart below.
void writeLine(const tItem& a_chassis, uint32_t a_bus, uint32_t a_line, const tLine& a_state) {
    const std::string l_key = lineKey(a_bus, a_line);
    // Freeing removes the value instead of storing a "free" text, which keeps "no value" and
    // "free" the same thing for readLine.
    if (!a_state.held()) {
        removeValue(kTrigManLibrary, a_chassis.handle, l_key);
        return;
    }
    const std::string l_text = a_state.kind == kQzTrigManLineReserved
                                   ? "reserved:" + a_state.client
                                   : "routed:" + std::to_string(a_state.sourceBus) + "." +
                                         std::to_string(a_state.sourceLine) + ":" + a_state.client;
    setValue(kTrigManLibrary, a_chassis.handle, l_key, tValue::text(l_text));
}

// The line's state when the session may look at it, else the code why not.
int32_t lineFor(const tItem& a_chassis, uint32_t a_bus, uint32_t a_line, tLine& a_rOut) {
    // The range is checked before the text is read, so a bus or line outside the chassis gives the
    // invalid-line code whatever values the item holds.
    if (!isLine(a_chassis, a_bus, a_line)) {
        return kQzTrigManErrInvalidLine;
    }
    const std::optional<tLine> l_line = readLine(a_chassis, a_bus, a_line);
    if (!l_line) {
        return kQzTrigManErrInvalidArgument;
    }
    // Written only on success; after an error the caller's tLine keeps its earlier content.
    a_rOut = *l_line;
    return kQzTrigManSuccess;
}

} // namespace

cTrigManSimulator::cTrigManSimulator() {
    libraryLoaded(kTrigManLibrary, ownPath());
}

cTrigManSimulator::~cTrigManSimulator() {
    libraryUnloaded(kTrigManLibrary, ownPath());
}

// A body only returns its code, and call() passes it to finish(). The body runs with m_lock held,
// and std::mutex is not recursive, so a body must not call open, close, service or another method
// that uses call().
template <typename tBody>
int32_t cTrigManSimulator::call(const char* a_entry, uint64_t a_session, uint32_t a_attribute,
                                tBody a_body) {
    tCall l_call(kTrigManLibrary, a_entry, a_session, a_attribute);
    // A faulted call returns before any session is looked up, so it leaves sessions and lines
    // untouched.
    if (l_call.faulted()) {
        return l_call.result();
    }
    std::lock_guard l_guard(m_lock);
    const auto l_it = m_sessions.find(a_session);
    if (l_it == m_sessions.end()) {
        return l_call.finish(kQzTrigManErrInvalidSession);
    }
    tItem l_chassis;
    // The session stores only the chassis handle, so the item is looked up afresh on each call. If
    // it is no longer found, the session gets the chassis-not-found code.
    if (!findItem(kTrigManLibrary, l_it->second.chassis, l_chassis)) {
        return l_call.finish(kQzTrigManErrChassisNotFound);
    }
    return l_call.finish(a_body(l_it->second.client, l_chassis));
}

int32_t cTrigManSimulator::open(const char* a_entry, const char* a_resource, const char* a_client,
                                uint64_t* a_pSession, uint32_t a_version) {
    tCall l_call(kTrigManLibrary, a_entry);
    if (l_call.faulted()) {
        return l_call.result();
    }
    // These null tests must precede the detail string and strlen below, both of which read the
    // arguments. A call refused here therefore has no detail.
    if (a_resource == nullptr || a_client == nullptr || a_pSession == nullptr ||
        a_version != kQzTrigManExtensionVersion) {
        return l_call.finish(kQzTrigManErrInvalidArgument);
    }
    l_call.setDetail(std::string(a_resource) + "|" + a_client);
    const size_t l_length = std::strlen(a_client);
    // The length is in bytes without the terminator: 1 to kQzTrigManMaxClientName inclusive.
    if (l_length == 0 || l_length > kQzTrigManMaxClientName) {
        return l_call.finish(kQzTrigManErrInvalidArgument);
    }
    for (const tItem& l_item : items(kTrigManLibrary)) {
        const auto l_it = l_item.attributes.find("resource");
        const bool l_named = l_it != l_item.attributes.end() && l_it->second.type() == tType::kText;
        // A text "resource" value replaces the item's name, so such a chassis no longer answers to
        // its name. If several chassis match, the first one listed is used.
        if ((l_named ? l_it->second.data() : l_item.name) != a_resource) {
            continue;
        }
        const uint64_t l_session = openHandle(kTrigManLibrary, "session");
        l_call.setHandle(l_session);
        {
            // The lock covers just the insertion. The caller's a_pSession is written afterwards,
            // once the session can be found, and is left alone on every failure.
            std::lock_guard l_guard(m_lock);
            m_sessions.emplace(l_session, tSession{l_item.handle, a_client});
        }
        *a_pSession = l_session;
        return l_call.finish(kQzTrigManSuccess);
    }
    return l_call.finish(kQzTrigManErrChassisNotFound);
}

int32_t cTrigManSimulator::close(uint64_t a_session) {
    tCall l_call(kTrigManLibrary, "PXISA_ChassisTrig_CloseChassis", a_session);
    if (l_call.faulted()) {
        return l_call.result();
    }
    {
        std::lock_guard l_guard(m_lock);
        // Erasing under the lock decides which of two simultaneous closes wins: the other finds
        // nothing to erase and never reaches closeHandle. The client's lines are not touched.
        if (m_sessions.erase(a_session) == 0) {
            return l_call.finish(kQzTrigManErrInvalidSession);
        }
    }
    closeHandle(kTrigManLibrary, a_session);
    return l_call.finish(kQzTrigManSuccess);
}

int32_t cTrigManSimulator::setReservation(uint64_t a_session, uint32_t a_bus, uint32_t a_line,
                                          uint32_t a_reserve) {
    const uint32_t l_attribute = (a_bus & 0xFF) << 16 | (a_line & 0xFF) << 8 | (a_reserve & 0xFF);
    return call("PXISA_ChassisTrig_SetReservation", a_session, l_attribute,
                [&](const std::string& a_client, const tItem& a_chassis) -> int32_t {
                    tLine l_line;
                    if (a_reserve > 1) {
                        return kQzTrigManErrInvalidArgument;
                    }
                    if (const int32_t l_result = lineFor(a_chassis, a_bus, a_line, l_line)) {
                        return l_result;
                    }
                    if (l_line.heldByOther(a_client)) {
                        return kQzTrigManErrLineInUse;
                    }
                    // Writes only if the state has to change. Reserving a line the client already
                    // holds leaves it alone, so a route is not reduced to a reservation; releasing
                    // a held line frees it even when it is routed.
                    if ((a_reserve == 1) != l_line.held()) {
                        writeLine(a_chassis, a_bus, a_line,
                                  a_reserve == 1 ? tLine{kQzTrigManLineReserved, 0, 0, a_client}
                                                 : tLine());
                    }
                    return kQzTrigManSuccess;
                });
}

int32_t cTrigManSimulator::setReservations(uint64_t a_session, uint32_t a_bus, uint32_t a_mask,
                                           uint32_t a_reserve) {
    return call("PXISA_ChassisTrig_SetReservationMultiple", a_session, a_mask,
                [&](const std::string& a_client, const tItem& a_chassis) -> int32_t {
                    if (a_reserve > 1) {
                        return kQzTrigManErrInvalidArgument;
                    }
                    // The first pass only reads and checks, and the second writes. A refusal at
                    // the last line thus leaves the earlier ones unchanged, and the lock held by
                    // call() keeps the checked states valid in between.
                    std::map<uint32_t, tLine> l_lines;
                    for (uint32_t l_n = 0; l_n < 32; ++l_n) {
                        if ((a_mask & (1u << l_n)) == 0) {
                            continue;
                        }
                        tLine& l_line = l_lines[l_n];
                        if (const int32_t l_result = lineFor(a_chassis, a_bus, l_n, l_line)) {
                            return l_result;
                        }
                        if (l_line.heldByOther(a_client)) {
                            return kQzTrigManErrLineInUse;
                        }
                    }
                    for (const auto& [l_n, l_line] : l_lines) {
                        if ((a_reserve == 1) != l_line.held()) {
                            writeLine(a_chassis, a_bus, l_n,
                                      a_reserve == 1 ? tLine{kQzTrigManLineReserved, 0, 0, a_client}
                                                     : tLine());
                        }
                    }
                    return kQzTrigManSuccess;
                });
}

int32_t cTrigManSimulator::setRoute(const char* a_entry, uint64_t a_session, uint32_t a_sourceBus,
                                    uint32_t a_sourceLine, uint32_t a_bus, uint32_t a_line) {
    const uint32_t l_attribute = (a_sourceBus & 0xFF) << 24 | (a_sourceLine & 0xFF) << 16 |
                                 (a_bus & 0xFF) << 8 | (a_line & 0xFF);
    return call(a_entry, a_session, l_attribute,
                [&](const std::string& a_client, const tItem& a_chassis) -> int32_t {
                    tLine l_destination;
                    tLine l_source;
                    // The destination is checked before the source, so its code is the one
                    // returned when both are bad.
                    if (const int32_t l_result = lineFor(a_chassis, a_bus, a_line, l_destination)) {
                        return l_result;
                    }
                    if (const int32_t l_result =
                            lineFor(a_chassis, a_sourceBus, a_sourceLine, l_source)) {
                        return l_result;
                    }
                    const bool l_neighbours = a_sourceBus + 1 == a_bus || a_bus + 1 == a_sourceBus;
                    // If 2.5 is already routed from 1.5, routing 1.5 from 2.5 would make each line
                    // drive the other.
                    const bool l_loop =
                        l_source.kind == kQzTrigManLineRouted && l_source.sourceBus == a_bus;
                    // Only adjacent buses and equal line numbers pass: 1.5 to 2.5 does, 1.5 to 3.5
                    // and 1.5 to 2.6 do not. This comes before the ownership test, so an
                    // impossible route is reported as such even when another client holds the
                    // destination.
                    if (!l_neighbours || a_sourceLine != a_line || l_loop) {
                        return kQzTrigManErrInvalidRoute;
                    }
                    if (l_destination.heldByOther(a_client)) {
                        return kQzTrigManErrLineInUse;
                    }
                    // Replaces whatever the client had there, be it a reservation or an earlier
                    // route. The source line is not written.
                    writeLine(a_chassis, a_bus, a_line,
                              tLine{kQzTrigManLineRouted, a_sourceBus, a_sourceLine, a_client});
                    return kQzTrigManSuccess;
                });
}

int32_t cTrigManSimulator::clearRoute(const char* a_entry, uint64_t a_session, uint32_t a_bus,
                                      uint32_t a_line) {
    return call(
        a_entry, a_session, (a_bus & 0xFF) << 8 | (a_line & 0xFF),
        [&](const std::string& a_client, const tItem& a_chassis) -> int32_t {
            tLine l_line;
            if (const int32_t l_result = lineFor(a_chassis, a_bus, a_line, l_line)) {
                return l_result;
            }
            // Ownership comes before the kind, so another client's line is reported as in use even
            // if it is not routed. A free line passes this test and ends as not routed.
            if (l_line.heldByOther(a_client)) {
                return kQzTrigManErrLineInUse;
            }
            if (l_line.kind != kQzTrigManLineRouted) {
                return kQzTrigManErrNotRouted;
            }
            // The client keeps the line as a reservation; freeing it takes a further
            // setReservation with 0, or clearAll.
            writeLine(a_chassis, a_bus, a_line, tLine{kQzTrigManLineReserved, 0, 0, a_client});
            return kQzTrigManSuccess;
        });
}

int32_t cTrigManSimulator::lineInformation(uint64_t a_session, uint32_t a_bus, uint32_t a_line,
                                           uint32_t* a_pKind, uint32_t* a_pSourceBus,
                                           uint32_t* a_pSourceLine, char* a_pClient,
                                           uint32_t* a_pClientSize) {
    return call("PXISA_ChassisTrig_GetLineInformation", a_session,
                (a_bus & 0xFF) << 8 | (a_line & 0xFF),
                [&](const std::string&, const tItem& a_chassis) -> int32_t {
                    if (a_pKind == nullptr || a_pSourceBus == nullptr || a_pSourceLine == nullptr) {
                        return kQzTrigManErrInvalidArgument;
                    }
                    tLine l_line;
                    if (const int32_t l_result = lineFor(a_chassis, a_bus, a_line, l_line)) {
                        return l_result;
                    }
                    // The size is capacity on input and needed bytes, terminator included, on
                    // output. For client "abc" a capacity of 3 stores 4 and returns
                    // buffer-too-small, so a caller can ask for the size with a null buffer first.
                    // In that case the kind and source are not written. A null size pointer skips
                    // the name altogether.
                    if (a_pClientSize != nullptr) {
                        const uint32_t l_needed = static_cast<uint32_t>(l_line.client.size() + 1);
                        const uint32_t l_capacity = *a_pClientSize;
                        *a_pClientSize = l_needed;
                        if (a_pClient == nullptr || l_capacity < l_needed) {
                            return kQzTrigManErrBufferTooSmall;
                        }
                        std::memcpy(a_pClient, l_line.client.c_str(), l_needed);
                    }
                    *a_pKind = l_line.kind;
                    *a_pSourceBus = l_line.sourceBus;
                    *a_pSourceLine = l_line.sourceLine;
                    return kQzTrigManSuccess;
                });
}

int32_t cTrigManSimulator::clearAll(uint64_t a_session) {
    return call("PXISA_ChassisTrig_ClearAllRoutesAndReservations", a_session, 0,
                [&](const std::string& a_client, const tItem& a_chassis) -> int32_t {
                    for (uint32_t l_bus = 1; l_bus <= busesOf(a_chassis); ++l_bus) {
                        for (uint32_t l_n = 0; l_n < linesOf(a_chassis); ++l_n) {
                            const std::optional<tLine> l_line = readLine(a_chassis, l_bus, l_n);
                            // A line whose text cannot be read is skipped here instead of ending
                            // the call with an error, so one bad value does not keep the client's
                            // other lines from being freed.
                            if (l_line && l_line->held() && l_line->client == a_client) {
                                writeLine(a_chassis, l_bus, l_n, tLine());
                            }
                        }
                    }
                    return kQzTrigManSuccess;
                });
}

int32_t cTrigManSimulator::service(const char* a_entry, uint32_t a_from, uint32_t a_to) {
    tCall l_call(kTrigManLibrary, a_entry);
    if (l_call.faulted()) {
        return l_call.result();
    }
    std::lock_guard l_guard(m_lock);
    // Each state is a single bit and a_from may combine several. Finalizing allows 2 | 8 = 10, so
    // in the started state 4 the test 10 & 4 is 0 and the call is refused with the state
    // unchanged.
    if ((m_service & a_from) == 0) {
        return l_call.finish(kQzTrigManErrServiceState);
    }
    m_service = a_to;
    return l_call.finish(kQzTrigManSuccess);
}

} // namespace qzsim
