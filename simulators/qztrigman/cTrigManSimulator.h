// The simulated PXISA trigger-manager library "qztrigman.dll" (entry points: qztrigman.h).
//
// Machine section "qztrigman.dll":
//   "items"  the chassis. Named values:
//              "resource"   text, the resource name sessions open (default: the item's name)
//              "buses"      u32, trigger bus segments, numbered from 1 (default 3)
//              "lines"      u32, lines per bus, at most 32, numbered from 0 (default 8)
//              "line<bus>.<line>"   text, a held line ("line2.5"); a line without it is free:
//                  "reserved:<client>"                   reserved by that client
//                  "routed:<bus>.<line>:<client>"        routed from that source by the client
//                  "<kind>:<bus>.<line>:<client>"        any kind number (2 is routed), for
//                                                        answers that fit no line state
//            The simulator keeps the lines there, so that they outlast the sessions and the
//            library's unloading, and another client's holdings can be given in the file.
//
// Sessions: PXISA_ChassisTrig_OpenChassis and QZPXI_ChassisTrig_OpenChassis (version 1) open
// one (handle kind "session") on the chassis of that resource name (-420003) for a client name of
// 1 to 256 bytes; sessions of one client name share its lines. CloseChassis closes the session,
// leaving the lines as they are; every other call refuses an unknown or closed session with
// -420001. A bus or line the chassis lacks is -420004; a line in a state text that cannot be
// read is -420002.
//
// Lines: SetReservation 1 reserves a free line (a line the client holds stays as it is), 0 frees
// a line the client holds (a free line stays free); another client's line is -420005.
// SetReservationMultiple does that for the lines of the mask or, on the first refusal, for none.
// SetRoute (both forms) routes a line the client holds or a free one from the same line of a
// neighbouring bus (-420006 otherwise, and for a loop: a source that is itself routed from the
// destination bus). ClearRoute (both forms) turns the client's route back into its reservation
// (-420007 when the line is not routed). ClearAllRoutesAndReservations frees the client's lines.
// GetLineInformation answers any line to any session.
//
// Service: InitializeService, StartService, StopService (then StartService again or
// FinalizeService) in that order, else -420009; the service state is the library's own.
//
// Journal (handle / attribute of each call): both OpenChassis the new session (detail:
// "resource|client"); SetReservation the session / bus << 16 | line << 8 | reserve;
// SetReservationMultiple the session / the mask; both SetRoute the session / source bus << 24 |
// source line << 16 | destination bus << 8 | destination line; both ClearRoute and
// GetLineInformation the session / bus << 8 | line; the others the session; the service calls
// nothing.
#pragma once

#include "deps/include/qztrigman.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace qzsim {

inline constexpr const char* kTrigManLibrary = "qztrigman.dll";

class cTrigManSimulator {
public:
    cTrigManSimulator();
    ~cTrigManSimulator();
    cTrigManSimulator(const cTrigManSimulator&) = delete;
    cTrigManSimulator& operator=(const cTrigManSimulator&) = delete;

    int32_t open(const char* a_entry, const char* a_resource, const char* a_client,
                 uint64_t* a_pSession, uint32_t a_version);
    int32_t close(uint64_t a_session);
    int32_t setReservation(uint64_t a_session, uint32_t a_bus, uint32_t a_line, uint32_t a_reserve);
    int32_t setReservations(uint64_t a_session, uint32_t a_bus, uint32_t a_mask,
                            uint32_t a_reserve);
    int32_t setRoute(const char* a_entry, uint64_t a_session, uint32_t a_sourceBus,
                     uint32_t a_sourceLine, uint32_t a_bus, uint32_t a_line);
    int32_t clearRoute(const char* a_entry, uint64_t a_session, uint32_t a_bus, uint32_t a_line);
    int32_t lineInformation(uint64_t a_session, uint32_t a_bus, uint32_t a_line, uint32_t* a_pKind,
                            uint32_t* a_pSourceBus, uint32_t* a_pSourceLine, char* a_pClient,
                            uint32_t* a_pClientSize);
    int32_t clearAll(uint64_t a_session);
    int32_t service(const char* a_entry, uint32_t a_from, uint32_t a_to);

    // Service states, a bit each, so that a_from of service() can name several.
    enum : uint32_t {
        kServiceNone = 1,
        kServiceInitialized = 2,
        kServiceStarted = 4,
        kServiceStopped = 8
    };

private:
    struct tSession {
        uint64_t chassis = 0;
        std::string client;
    };

    // Journals the call, consults the fault table, then runs the body under the lock with the
    // session's chassis (-420001 for an unknown session).
    template <typename tBody>
    int32_t call(const char* a_entry, uint64_t a_session, uint32_t a_attribute, tBody a_body);

    // Guards the sessions and every change of a line (read, decide, write).
    std::mutex m_lock;
    std::map<uint64_t, tSession> m_sessions;
    uint32_t m_service = kServiceNone;
};

} // namespace qzsim
