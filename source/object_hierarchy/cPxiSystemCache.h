// The one process-wide store of hardware objects, and the parent context of every object it
// makes: it owns the objects in a map by item name, the driver-library sessions they share, and
// keeps the map in step with the configuration API's item notifications.
//
// The expert creates the cache under the global lock, stores it with setInstance, calls
// initialize, and clears the pointer again before it deletes the cache; objects and the expert
// find it with getInstance.
#pragma once

#include "deps/brelmgr/cBrelManagerWrapper_sc.h"
#include "deps/cfgapi/cCfgApiWrapper.h"
#include "deps/pcibrd/cPciBrdWrapper_sc.h"
#include "deps/trigman/cTriggerManagerWrapper.h"
#include "deps/yandle/DynamicYANDLELibrary.h"
#include "deps/yandle/Item.h"
#include "foundation/pxidrivertools/cFileChangeNotifier.h"
#include "foundation/quobe/tFastMutex.h"
#include "foundation/status/tStatus.h"
#include "source/features/notifications/cKorbelNotifier.h"

#include "platform/files.h"
#include "platform/kzsys/binaryimage.h"
#include "platform/kzsys/enumerators.h"
#include "platform/kzsys/propertybag.h"
#include "platform/kzsys/sinks.h"

#include <atomic>
#include <cJSON.h>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {

class iObject;

// An item change for the host: kind 3 added, 4 removed, 6 changed.
struct tItemEvent {
    std::u16string name;
    uint32_t kind = 0;
    bool operator==(const tItemEvent&) const = default;
};
using tItemEvents = std::vector<tItemEvent>;

class cPxiSystemCache : public nQzPxiCfgWrapper::iNotificationHandler,
                        public nQzPxiDriverTools_1_0::iFileNotificationHandler {
public:
    static constexpr char kCacheFile[] = "source\\cPxiSystemCache";
    // getInstance without a cache.
    static constexpr uint32_t kNoInstanceLine = 391;
    // The Yandle session could not be opened or checked.
    static constexpr uint32_t kYandleSessionLine = 1043;
    // Simulated chassis: a reload's insert, create's refused link name, its file step and its
    // insert; delete's missing name, not a simulated chassis and its file step.
    static constexpr uint32_t kReloadInsertLine = 1303;
    static constexpr uint32_t kLinkNameInUseLine = 1371;
    static constexpr uint32_t kCreateFileLine = 1468;
    static constexpr uint32_t kCreateInsertLine = 1487;
    static constexpr uint32_t kNotSimulatedChassisLine = 1520;
    static constexpr uint32_t kNoSuchItemLine = 1528;
    static constexpr uint32_t kDeleteFileLine = 1574;
    // The clone of the new object's bag is recorded as the object base's.
    static constexpr uint32_t kCloneLine = 885;
    static constexpr int32_t kErrNoSuchItem = static_cast<int32_t>(0x80040375);
    static constexpr int32_t kErrNotSimulatedChassis = static_cast<int32_t>(0x8004038F);
    // The mode of a delete that only checks.
    static constexpr uint32_t kCheckOnlyMode = 0xFFFFFFFF;

    static constexpr char16_t kSystemControllerName[] = u"PXISystemController";
    static constexpr char16_t kGpibPortName[] = u"{189A09B2-E07E-42CD-9551-7C577BCA8BC9}";
    // Item-type bits of the PXI and PXI Express embedded controllers.
    static constexpr uint32_t kEmbeddedControllerMask = 0x14;

    // Loads the PCI bridge and Yandle libraries, opens the configuration API (its session too)
    // and, under the construction lock, the Brel manager with its manager session, the
    // trigger-manager wrapper and the notifier of the simulated-chassis file; last it starts
    // the watch of that file, whose folder must exist. a_pExpert (not owned) receives the item
    // events. A failed step fails the status and leaves the cache half-built: the caller
    // deletes it.
    cPxiSystemCache(cKorbelNotifier* a_pExpert, nQZQUOBES100::tStatus* a_pStatus);
    cPxiSystemCache(const cPxiSystemCache&) = delete;
    cPxiSystemCache& operator=(const cPxiSystemCache&) = delete;
    // Ends the file watch, unregisters the notifications, uninitialises and deletes every object,
    // closes the Brel manager session; the configuration-API wrapper goes last.
    ~cPxiSystemCache() override;

    // Creates the placeholder system controller, tells the host, then registers for the item
    // notifications (kinds 3, 4 and 6). Works on the process-wide cache.
    void initialize(nQZQUOBES100::tStatus* a_pStatus);

    // The process-wide cache; E_POINTER at line 391 when there is none. Read without the global
    // lock, so that objects may ask for it under the map and construction locks (the global
    // lock comes before those); the host does not overlap Initialize with its other calls.
    // Null when the status holds an error.
    static cPxiSystemCache* getInstance(nQZQUOBES100::tStatus* a_pStatus);
    // The global lock, which the expert holds while it creates, initialises and replaces the
    // cache; recursive, so setInstance may be called under it.
    static nQZQUOBE000::tFastMutex& getGlobalLock();
    static void setInstance(cPxiSystemCache* a_pCache);

    // The simulated-chassis file: the data folder and "simChassis.config", or the bare name
    // when the data folder cannot be found.
    static std::string getSimChassisConfigPath();
    // Replaces *a_rpTree (freeing the old tree) by the parsed text, or by the default document
    // when the text is empty. Throws qzerr::Exception with -52005 when the text is not JSON;
    // the old tree is kept then.
    static void parseSimChassisConfig(const std::string& a_rText, cJSON*& a_rpTree);
    // The number of "SlotList" entries of the model's chassis description; -1 on failure or
    // when the status already holds an error.
    static int32_t getChassisSlotCount(const std::string& a_rModel,
                                       nQZQUOBES100::tStatus* a_pStatus);

    // Brings the map's simulated chassis in line with the file, under the map lock: objects for
    // new records (the host told of each), none for names already in the map, and the objects
    // of vanished records removed (the host told) when every record could be read. A file that
    // cannot be read changes nothing and reports nothing.
    void reloadSimulatedChassis(nQZQUOBES100::tStatus* a_pStatus);
    // Creates a simulated chassis from the host's request (model 0x1006000, simulated flag
    // 0x1009000, link name 0x1027000), appends its record to the file and inserts it; *a_ppOut
    // receives a clone of its bag. The host is not told: it learns of the item from the clone.
    void createSimulatedChassis(IkzSysPropertyBag4* a_pRequest, IkzSysPropertyBag4** a_ppOut,
                                nQZQUOBES100::tStatus* a_pStatus);
    // Removes a simulated chassis from the file and the map; kCheckOnlyMode stops after the
    // checks. The host is not told.
    void deleteSimulatedChassis(const std::u16string& a_rName, uint32_t a_Mode,
                                nQZQUOBES100::tStatus* a_pStatus);
    // The file watch: a reload on a status of its own, which is dropped.
    void onFileChanged(const char16_t* a_pPath, nQZQUOBES100::tStatus* a_pStatus) override;

    // The shared Yandle session, opened again when the cached one reads attribute 0 as 0. Shared
    // so that a concurrent call that replaces it cannot release it under its user. Null, with
    // the exception's code at line 1043, when it cannot be opened or checked.
    std::shared_ptr<qzyandle::Session> getYandleSession(nQZQUOBES100::tStatus* a_pStatus);
    // Whether an object of the map carries exactly this link name (tag 0x1027000).
    bool isLinkNameInUse(const std::string& a_rLinkName);
    // Asks the configuration API to enumerate the system again, under the re-enumeration lock,
    // then reloads the simulated chassis.
    void refreshSystem(nQZQUOBES100::tStatus* a_pStatus);

    // Request routing (source/cPxiSystemCacheRouting.cpp). Each operation holds the map lock from
    // the lookup of the name to the end of the object's operation, passes the host's arguments
    // on unchanged, and records 0x80040375 when no object has the name.

    // Re-enumerates, flushes the configuration API's queue, then hands a clone of every bag to
    // the sink's OnItem; S_FALSE when none was handed on.
    void enumerateItems(IkzSysItemSink* a_pSink, nQZQUOBES100::tStatus* a_pStatus);
    // The item names after the same re-enumeration; S_FALSE and no enumerator when there are
    // none.
    void enumerateItemNames(IkzSysEnumStringList** a_ppNames, nQZQUOBES100::tStatus* a_pStatus);
    // A clone of the object's bag, with one reference for the caller.
    void getItemProperties(const char16_t* a_pName, IkzSysPropertyBag4** a_ppBag,
                           nQZQUOBES100::tStatus* a_pStatus);
    // Refreshes the tags, then hands out a new bag with those of them the object holds; a tag
    // with zero low 12 bits names a family, copied from its first position while present.
    void refreshItemProperties(const char16_t* a_pName, IkzSysPropertyBag4** a_ppBag,
                               const std::vector<uint32_t>& a_rTags,
                               nQZQUOBES100::tStatus* a_pStatus);
    // The object's dynamic tags; S_FALSE and no enumerator when it adds none.
    void getDynamicPropertyTags(const char16_t* a_pName, IkzSysEnumPropertyTag** a_ppTags,
                                nQZQUOBES100::tStatus* a_pStatus);
    void setItemProperties(const char16_t* a_pName, IkzSysPropertyBag4* a_pWritten,
                           std::vector<uint32_t>& a_rAccepted, std::u16string& a_rMessage,
                           nQZQUOBES100::tStatus* a_pStatus);
    void applyItemProperties(const char16_t* a_pName, IkzSysPropertyBag4* a_pWritten,
                             const std::vector<uint32_t>& a_rTags, bool& a_rFlag,
                             nQZQUOBES100::tStatus* a_pStatus);
    // The firmware operations; E_NOTIMPL (request) or E_POINTER (the others) for an object
    // that cannot be updated.
    void requestFirmwareUpdate(const char16_t* a_pName, bool a_Flag, uint32_t a_Method,
                               const char16_t* a_pFileType, int32_t a_Value,
                               IkzSysBinaryImage* a_pImage, std::u16string& a_rUpdateId,
                               nQZQUOBES100::tStatus* a_pStatus);
    void startFirmwareUpdate(const char16_t* a_pName, const char16_t* a_pUpdateId, bool a_Force,
                             void* a_pArgument, IkzSysBinaryImage* a_pImage,
                             nQZQUOBES100::tStatus* a_pStatus);
    // The catalogue's image of the object's model (tag 0x1006000) and the version.
    void startCatalogueFirmwareUpdate(const char16_t* a_pName, const char16_t* a_pUpdateId,
                                      bool a_Force, const char16_t* a_pVersion,
                                      nQZQUOBES100::tStatus* a_pStatus);
    // The host's argument is not passed on: the update reports a progress of its own, which
    // the host's status query does not carry.
    void getFirmwareUpdateStatus(const char16_t* a_pName, ULONG* a_pArgument, uint32_t& a_rState,
                                 std::u16string& a_rMessage, nQZQUOBES100::tStatus* a_pStatus);
    // Runs the object's test (always of type 0) when bit 0 of its tag 0x1086000 is set; types
    // 1 and 2 end with 0x00040370, others are refused with 0x80040376.
    void runSelfTest(const char16_t* a_pName, uint32_t a_Type, std::u16string& a_rMessage,
                     nQZQUOBES100::tStatus* a_pStatus);
    // Resets the object when its tag 0x1085000 is not zero.
    void resetItem(const char16_t* a_pName, uint32_t a_Type, bool& a_rFlag,
                   std::u16string& a_rMessage, nQZQUOBES100::tStatus* a_pStatus);

    // Inserts objects of added items and removes those of removed ones; tells the host after.
    void onNotification(const nQzPxiCfgWrapper::tCfgApiNotification* a_pNotification) override;
    // Creates the placeholder "PXISystemController" when absent.
    void ensureSystemController(tItemEvents& a_rEvents, nQZQUOBES100::tStatus* a_pStatus);
    // Removes the placeholder when present.
    void removeSystemController(tItemEvents& a_rEvents, nQZQUOBES100::tStatus* a_pStatus);
    // Creates the built-in GPIB port when its constructor accepts the system; silent otherwise.
    void addGpibPort(tItemEvents& a_rEvents);
    // Kinds 3 and 6 go to the host as added, 4 as removed; nothing with an error held.
    void dispatchItemEvents(const tItemEvents& a_rEvents, nQZQUOBES100::tStatus* a_pStatus);

    // The item names in key order (the map's entries with an object).
    std::vector<std::u16string> getItemNames();
    // The object of the name, or null. Use it under the map lock.
    iObject* findObject(const std::u16string& a_rName);
    // The bag of the first object in key order that is a local system, with a reference of the
    // caller's (who releases it); looked up under the map lock. None: 0x80040380 and null.
    IkzSysPropertyBag4* getLocalSystemBag(nQZQUOBES100::tStatus* a_pStatus);

    // True once the cache's locks were set up: embedded controllers are then made in their
    // local-system form.
    bool isLocalSystem() const { return m_LocalSystem; }
    cKorbelNotifier* getExpert() const { return m_pExpert; }
    // Null only for a cache whose construction failed before the wrapper was made.
    nQzPxiCfgWrapper::cCfgApiWrapper* getConfigApi() const { return m_pConfigApi.get(); }
    // Held while the Brel manager and the other shared libraries are set up and while the Brel
    // manager session is used or closed. Recursive.
    nQZQUOBE000::tFastMutex& getConstructionLock() { return m_ConstructionLock; }
    // Null when it could not be made.
    nQzBrelManagerWrapper_15_0::iBrelManagerWrapper_sc* getBrelManager() const {
        return m_pBrelManager.get();
    }
    nQzPciBrdWrapper_15_0::cPciBrdWrapper_sc& getPciBridge() { return m_PciBridge; }
    // Null when it could not be made.
    cTriggerManagerWrapper* getTriggerManager() const { return m_pTriggerManager.get(); }
    // Guards the map and every object call made through the cache. Recursive; taken before the
    // construction lock and the re-enumeration lock.
    nQZQUOBE000::tFastMutex& getMapLock() { return m_MapLock; }
    // Held while the configuration API re-enumerates, and by the local system around every
    // access to the PXISA configuration. Recursive.
    nQZQUOBE000::tFastMutex& getReenumerationLock() { return m_ReenumerationLock; }

private:
    // The notifier of the simulated-chassis file, without its watch; null on failure.
    void makeFileNotifier(nQZQUOBES100::tStatus* a_pStatus);
    // Each of the kinds the cache registers for, with the one filter (all items).
    template <class tCall> void forEachRegistration(tCall a_Call);
    // Initialises and inserts a constructed object under the map lock; a name already present,
    // or an error, uninitialises and deletes it instead. True when it was inserted.
    // A failed allocation is -52000 at a_InsertLine of this file when given.
    bool insertObject(iObject* a_pObject, uint32_t a_Kind, tItemEvents& a_rEvents,
                      nQZQUOBES100::tStatus* a_pStatus, uint32_t a_InsertLine = 0);
    // Uninitialises and deletes the object of the entry, and erases it.
    void eraseObject(std::map<std::u16string, iObject*>::iterator a_Entry);
    // Whether the object is a simulated chassis of the file: a cSimObject with both 0x1009000
    // and 0x1028000 true.
    static bool isSimulatedChassis(iObject* a_pObject);
    // A simulated chassis object for a_rName through the maker; null with the status failed.
    iObject* makeSimulatedChassis(const std::u16string& a_rName, nQZQUOBES100::tStatus* a_pStatus);

    // Watches the simulated-chassis file; null until the watch is set up and after teardown.
    std::unique_ptr<nQzPxiDriverTools_1_0::cFileChangeNotifier> m_pFileNotifier;
    bool m_LocalSystem = false;
    cKorbelNotifier* const m_pExpert;
    // Declared so that the members end in teardown order: the Yandle session and library, the
    // trigger managers, the PCI bridge, the Brel manager, the construction lock, and the
    // configuration API last, since every other library may still have been using its session.
    std::shared_ptr<nQzPxiCfgWrapper::cCfgApiWrapper> m_pConfigApi;
    nQZQUOBE000::tFastMutex m_ConstructionLock;
    std::shared_ptr<nQzBrelManagerWrapper_15_0::cBrelManagerWrapper_sc> m_pBrelManager;
    nQzPciBrdWrapper_15_0::cPciBrdWrapper_sc m_PciBridge;
    std::shared_ptr<cTriggerManagerWrapper> m_pTriggerManager;
    qzyandle::DynamicYANDLELibrary m_Yandle;
    std::mutex m_YandleSessionLock;
    std::shared_ptr<qzyandle::Session> m_pYandleSession;
    std::map<std::u16string, iObject*> m_Items;
    nQZQUOBE000::tFastMutex m_MapLock;
    // What the last reload of the simulated-chassis file saw, under the map lock. A reload that
    // finds the same file (path and identity), the same map (no insert or erase since) and no
    // watch report since it began changes nothing, so it is passed over; one that did not
    // complete is never reused. A rewrite of the same size within one step of the file system's
    // clock leaves the identity as it was: only the watch tells of it.
    struct tSimFileReload {
        bool complete = false;
        std::string path;
        qzplat::tFileIdentity identity;
        uint64_t mapGeneration = 0;
    };
    tSimFileReload m_LastSimFileReload;
    uint64_t m_MapGeneration = 0;
    // The map's entries with an object, in key order, as enumerations walk them; made for the
    // map generation beside it and kept, under the map lock, while the map stays as it was.
    struct tWalkIndex;
    std::shared_ptr<const tWalkIndex> m_pWalkIndex;
    uint64_t m_WalkIndexGeneration = 0;
    std::atomic<bool> m_SimFileReported{false};
    nQZQUOBE000::tFastMutex m_ReenumerationLock;
    bool m_Registered = false;
};

} // namespace nQZPXISYSEXPERT_4_0_1
