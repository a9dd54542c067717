// The process-wide database of hardware descriptions: the description files of one kind are
// read on the kind's first use and kept for the life of the manager; a later visit adds the
// files of new (vendor, model) pairs when the kind's folder has a new last-write time. No thread
// watches the folders.
//
// Kinds, one bit each (a search mask is their sum), and where their "*.ini" files lie:
//   2    cPxi1EmbeddedControllerIni  install path + "Hardware Descriptions\Controllers\"
//   16   cPxieChassisDriverDescIni   install path + "PXIe Chassis\"
//   256  cPxieEmbeddedControllerIni  install path + "PXIe System Modules\"
//   512  cPxieRemoteControllerIni    install path + "PXIe System Modules\"
//   1024 cChassisDescIni             the chassis-description path; with "StarSystemTimingSetList"
//   2048 cChassisDescIni             the chassis-description path; without it
// Chassis descriptions of both kinds need "TriggerBusList". The install path is read in the
// 32-bit registry view. A file that does not open, parse or fit its kind is left out.
#pragma once

#include "deps/pxihardwaredatabase/iPxiDeviceIni.h"
#include "foundation/quobe/tFastMutex.h"
#include "foundation/status/tStatus.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kDeviceKindPxi1EmbeddedController = 2;
inline constexpr uint32_t kDeviceKindPxieChassisDriver = 16;
inline constexpr uint32_t kDeviceKindPxieEmbeddedController = 256;
inline constexpr uint32_t kDeviceKindPxieRemoteController = 512;
inline constexpr uint32_t kDeviceKindChassisWithStarTiming = 1024;
inline constexpr uint32_t kDeviceKindChassisWithoutStarTiming = 2048;

inline constexpr int32_t kDeviceDbStatusOutOfMemory = -313314; // constructing the manager
inline constexpr int32_t kDeviceDbStatusNoManager = -313328;   // no process-wide instance
inline constexpr int32_t kDeviceDbStatusNotAKind = -313330;    // a mask bit that is no kind
inline constexpr int32_t kDeviceDbStatusNotFound = -313331;    // FindDevice: no such pair
// A location whose last-write time cannot be read, or that holds no file, is the warning
// +313300 (nQzPxiDriverTools_1_0::kStatusNoMatchingFile); a missing folder fails its kind with
// the enumeration's -313327.

// The line at which the static forms record -313328 (the object base reports that place).
inline constexpr uint32_t kDeviceDbNoManagerLine = 145;

class cRavlDeviceDbManager {
public:
    using tStatus = nQZQUOBES100::tStatus;
    // A (vendor, model) pair of texts owned by the manager.
    using tDeviceName = std::pair<const char*, const char*>;
    using tDeviceList = std::vector<tDeviceName>;

    // Empty maps and the lock; with a status that holds an error only the maps. -313314 when
    // memory runs out.
    explicit cRavlDeviceDbManager(tStatus* a_pStatus);
    cRavlDeviceDbManager(const cRavlDeviceDbManager&) = delete;
    cRavlDeviceDbManager& operator=(const cRavlDeviceDbManager&) = delete;
    ~cRavlDeviceDbManager();

    // The description of exactly a_pVendor and a_pModel among the kinds of the mask, searched
    // from the highest kind down; each kind is loaded when the search reaches it. The object
    // belongs to the manager and stays valid while the manager lives; callers narrow it with a
    // dynamic_cast. -313331 when no kind of the mask holds the pair; a kind that fails to load
    // ends the search with its code. Nothing happens when the status holds an error or
    // a_ppDevice is null.
    void FindDevice(uint32_t a_KindMask, const char* a_pVendor, const char* a_pModel,
                    nQzPxiDriverTools_1_0::cIniFile** a_ppDevice, tStatus* a_pStatus);

    // Appends the (vendor, model) of every description of the mask's kinds, highest kind first
    // and each kind in (vendor, model) order; a_rList is not cleared. Stops at the first kind
    // that fails to load.
    void GetDeviceList(uint32_t a_KindMask, tDeviceList& a_rList, tStatus* a_pStatus);

    // The same on the process-wide instance; -313328 when there is none.
    static void FindDeviceStatic(uint32_t a_KindMask, const char* a_pVendor, const char* a_pModel,
                                 nQzPxiDriverTools_1_0::cIniFile** a_ppDevice, tStatus* a_pStatus);
    static void GetDeviceListStatic(uint32_t a_KindMask, tDeviceList& a_rList, tStatus* a_pStatus);

    // Makes the process-wide instance when there is none (-52000 when memory runs out); an
    // existing one stays. Nothing happens when the status holds an error.
    static void CreateInstance(tStatus* a_pStatus);
    // Drops the process-wide instance; a call running on it keeps it alive until it returns.
    static void DestroyInstance();
    // The process-wide instance, or null.
    static std::shared_ptr<cRavlDeviceDbManager> GetInstance();

    // While one lives on a thread, a kind whose folder that thread has checked and loaded once
    // is taken as it stands: its folder's time is not read again. For a pass that looks up many
    // descriptions at once; other threads, and this one outside the scope, check every time.
    // Scopes nest.
    class tCheckOnceScope {
    public:
        tCheckOnceScope();
        ~tCheckOnceScope();
        tCheckOnceScope(const tCheckOnceScope&) = delete;
        tCheckOnceScope& operator=(const tCheckOnceScope&) = delete;
    };

private:
    using tDeviceKey = std::pair<std::string, std::string>;
    using tDeviceKeyView = std::pair<std::string_view, std::string_view>;
    // By vendor, then model, byte by byte; lookups need no copy of the texts.
    struct tDeviceKeyLess {
        using is_transparent = void;
        static tDeviceKeyView view(const tDeviceKey& a_key) { return {a_key.first, a_key.second}; }
        static tDeviceKeyView view(const tDeviceKeyView& a_key) { return a_key; }
        template <class tLeft, class tRight>
        bool operator()(const tLeft& a_left, const tRight& a_right) const {
            return view(a_left) < view(a_right);
        }
    };
    using tKindMap = std::map<tDeviceKey, std::shared_ptr<iPxiDeviceIni>, tDeviceKeyLess>;

    // Under the lock, loads the mask's kinds from the highest down and hands each kind's map
    // to a_visit until it answers true or a load fails.
    template <class tVisit>
    void VisitKinds(uint32_t a_KindMask, const tVisit& a_visit, tStatus* a_pStatus);
    // Called with the lock held.
    void LoadKind(uint32_t a_Kind, tStatus* a_pStatus);
    // The load with its folder's check, whatever the scope.
    void LoadKindChecked(uint32_t a_Kind, tStatus* a_pStatus);
    std::string GetKindLocation(uint32_t a_Kind, tStatus* a_pStatus);
    bool HasLocationChanged(uint32_t a_Kind, const std::string& a_Location, tStatus* a_pStatus);
    static std::shared_ptr<iPxiDeviceIni>
    CreateDescription(uint32_t a_Kind, const std::string& a_Path, tStatus* a_pStatus);

    std::map<uint32_t, tKindMap> m_Descriptions;
    std::shared_ptr<nQZQUOBE000::tFastMutex> m_pLock;
    std::map<uint32_t, uint64_t> m_LocationTimes;
};

} // namespace nQZPXISYSEXPERT_4_0_1
