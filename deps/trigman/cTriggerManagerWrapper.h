// The maker's PXISA trigger manager: one chassis session per open, each with its own loaded copy
// of the library that the registry names: the value "Library" of the key
// HKEY_LOCAL_MACHINE\SOFTWARE\PXISA\Services\Trigger Managers\Carvell.
//
// The system cache owns one wrapper (shared, one allocation) for all chassis. A lock guards the
// open sessions: an operation looks its session up under it and calls the library outside it,
// holding a reference that keeps the session's library loaded; closing holds it across the
// library's close.
#pragma once

#include "foundation/dynlib/qzdynlib.h"
#include "foundation/quobe/tFastMutex.h"
#include "foundation/status/tQzJsonStatus.h"
#include "foundation/status/tStatus.h"
#include "deps/include/qztrigman.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class cTriggerManagerWrapper {
public:
    // A chassis session as callers hold it: an id of this wrapper, never reused, from 1 on.
    using tHandle = uint64_t;
    static constexpr tHandle kNoSession = 0;

    // What an operation reports for a handle that names no open session.
    static constexpr int32_t kUnknownSession = -3;

    // One open chassis session: the loaded library, its session and its entry points. Made
    // empty; destroying it unloads the library (closing the session is CloseChassis's task).
    struct tTrigManLib {
        tTrigManLib() = default;
        ~tTrigManLib();
        tTrigManLib(const tTrigManLib&) = delete;
        tTrigManLib& operator=(const tTrigManLib&) = delete;

        qzdynlib::tModuleHandle m_Module = nullptr;
        uint64_t m_Session = 0;
        // Required group.
        tPXISA_ChassisTrig_OpenChassis m_pfOpenChassis = nullptr;
        tPXISA_ChassisTrig_CloseChassis m_pfCloseChassis = nullptr;
        tPXISA_ChassisTrig_SetReservation m_pfSetReservation = nullptr;
        tPXISA_ChassisTrig_SetReservationMultiple m_pfSetReservationMultiple = nullptr;
        tPXISA_ChassisTrig_SetRoute m_pfSetRoute = nullptr;
        tPXISA_ChassisTrig_ClearRoute m_pfClearRoute = nullptr;
        tPXISA_ChassisTrig_GetLineInformation m_pfGetLineInformation = nullptr;
        tPXISA_ChassisTrig_ClearAllRoutesAndReservations m_pfClearAllRoutesAndReservations =
            nullptr;
        // Optional group, the maker's extension.
        tQZPXI_ChassisTrig_OpenChassis m_pfQzOpenChassis = nullptr;
        tQZPXI_ChassisTrig_SetRoute m_pfQzSetRoute = nullptr;
        tQZPXI_ChassisTrig_ClearRoute m_pfQzClearRoute = nullptr;
        tQZPXI_ChassisTrig_InitializeService m_pfQzInitializeService = nullptr;
        tQZPXI_ChassisTrig_StartService m_pfQzStartService = nullptr;
        tQZPXI_ChassisTrig_StopService m_pfQzStopService = nullptr;
        tQZPXI_ChassisTrig_FinalizeService m_pfQzFinalizeService = nullptr;

        auto requiredEntries();
        auto optionalEntries();
    };

    // No session. The status is the creator's; the lock is usable whatever it holds.
    explicit cTriggerManagerWrapper(nQZQUOBES100::tStatus* a_pStatus);
    // Closes every open session, then unloads their libraries.
    ~cTriggerManagerWrapper();
    cTriggerManagerWrapper(const cTriggerManagerWrapper&) = delete;
    cTriggerManagerWrapper& operator=(const cTriggerManagerWrapper&) = delete;

    // Every operation with a status does nothing when it holds an error (file
    // "ctriggermanagerwrapper", component "vorbex").

    // Loads the registry's library and opens a session on the chassis of that resource name for
    // the client through the maker's extension ("QZPXI_ChassisTrig_OpenChassis", version 1);
    // a_rHandle receives its handle. A library without the extension loads but cannot open:
    // -52003. A failed open leaves nothing behind and a_rHandle as it was.
    void OpenChassis(const std::string& a_ResourceName, const std::string& a_ClientName,
                     tHandle& a_rHandle, nQZQUOBES100::tStatus* a_pStatus);
    // Closes and forgets the session; the library's answer is ignored. An unknown handle: nothing.
    void CloseChassis(tHandle a_Handle);

    // a_Reserve: 1 reserves the line, 0 releases it.
    void SetReservation(tHandle a_Handle, uint32_t a_Bus, uint32_t a_Line, uint32_t a_Reserve,
                        nQZQUOBES100::tStatus* a_pStatus);
    void SetRoute(tHandle a_Handle, uint32_t a_SourceBus, uint32_t a_SourceLine,
                  uint32_t a_DestinationBus, uint32_t a_DestinationLine,
                  nQZQUOBES100::tStatus* a_pStatus);
    void ClearRoute(tHandle a_Handle, uint32_t a_DestinationBus, uint32_t a_DestinationLine,
                    nQZQUOBES100::tStatus* a_pStatus);
    // The line's kind (0 free, 1 reserved, 2 routed), the source of a route and the holder's
    // client name of at most 256 characters; the outputs are written only on success.
    void GetLineInformation(tHandle a_Handle, uint32_t a_Bus, uint32_t a_Line, uint32_t& a_rKind,
                            uint32_t& a_rSourceBus, uint32_t& a_rSourceLine,
                            std::string& a_rClientName, nQZQUOBES100::tStatus* a_pStatus);

    // The library's path from the registry; empty, with the reading's failure, when there is
    // none.
    static std::string getLibraryPath(nQZQUOBES100::tStatus* a_pStatus);

private:
    // Loads the library into the record: the required group into one status (-52005 naming the
    // library or the first missing entry point), then, when that is clean, the optional group.
    static void loadTrigManLib(const std::string& a_Path, tTrigManLib& a_rLib,
                               nQZQUOBES100::tStatus* a_pStatus);
    // Under the lock: the session's record, or null with -3 at a_rUnknown.
    std::shared_ptr<tTrigManLib> find(tHandle a_Handle, const tQzStatusLocation& a_rUnknown,
                                      nQZQUOBES100::tStatus* a_pStatus);

    std::map<tHandle, std::shared_ptr<tTrigManLib>> m_Sessions;
    tHandle m_NextHandle = 1;
    nQZQUOBE000::tFastMutex m_Lock;
};

} // namespace nQZPXISYSEXPERT_4_0_1
