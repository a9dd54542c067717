// The base of every hardware object: chassis, controllers, peripherals, trigger devices, cables,
// Brel end points, the local system and the simulated chassis.
//
// An object owns its property bag, keeps its item's name, registers for the configuration API's
// notifications about its item and refreshes its properties when they arrive, runs the host's
// two-step property write (validate, then apply), and owns the worker threads it starts. The
// system cache makes objects through createObject, calls initialize, sets the built event, and
// calls uninitialize before it deletes the object.
//
// Locks, in this order: the cache's map lock (calls through the cache), the written bag's lock
// (a host's property write), the property lock, the bag's own lock. Every operation that takes a
// status does nothing when it holds an error.
#pragma once

#include "deps/cfgapi/cCfgApiWrapper.h"
#include "foundation/quobe/tFastMutex.h"
#include "foundation/status/tStatus.h"
#include "source/object_hierarchy/iObjectThread.h"

#include "platform/kzsys/propertybag.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nQzPxiDriverTools_1_0 {
class cIniFile;
}

namespace nQZPXISYSEXPERT_4_0_1 {

class cPxiSystemCache;

// Tags of the object base.
inline constexpr uint32_t kTagItemName = 0x101D000;
inline constexpr uint32_t kTagIsMakerVendor = 0x1008000;
inline constexpr uint32_t kTagChassisNumber = 0xB004000;
// Listed for every object; subclasses answer it.
inline constexpr uint32_t kTagSubclassRefresh = 0x101F000;
inline constexpr uint32_t kTagCategory = 0xB007000;
// Written by the host: the access code enters privileged mode, an empty text leaves it.
inline constexpr uint32_t kTagAccessCode = 0xB064000;
inline constexpr uint32_t kTagBrelLinkName = 0x1D009000;

// The maker's name, as the vendor attribute gives it.
inline constexpr char kMakerName[] = "Carvell";

class iObject : public nQzPxiCfgWrapper::iNotificationHandler {
public:
    using tStatus = nQZQUOBES100::tStatus;
    using tTagList = std::vector<uint32_t>;

    // The places the object base records.
    static constexpr char kObjectFile[] = "source\\object_hierarchy\\iObject";
    static constexpr uint32_t kFactoryMapLine = 123;
    static constexpr uint32_t kNoFactoryLine = 188;
    static constexpr uint32_t kThreadListLockLine = 272;
    static constexpr uint32_t kNothingRefreshedLine = 456;
    static constexpr uint32_t kPropertyTypeLine = 478;
    static constexpr uint32_t kNotHandledLine = 546;
    static constexpr uint32_t kSetNullBagLine = 583;
    static constexpr uint32_t kNoModifiedTagsLine = 601;
    static constexpr uint32_t kAcceptedListLine = 642;
    static constexpr uint32_t kMessageLine = 650;
    static constexpr uint32_t kNoneAcceptedLine = 659;
    static constexpr uint32_t kValidateNullBagLine = 679;
    static constexpr uint32_t kNotOwnPropertyLine = 710;
    static constexpr uint32_t kApplyNullBagLine = 729;
    static constexpr uint32_t kCommitNullBagLine = 773;
    static constexpr uint32_t kNotCommittedLine = 808;
    static constexpr uint32_t kThreadListLine = 833;
    static constexpr uint32_t kUnknownKindLine = 1151;
    static constexpr uint32_t kTagListLine = 1629;
    // The host accessors' places of the copies that have no accessor of their own.
    static constexpr uint32_t kGetGuidLine = 973;
    static constexpr uint32_t kSetGuidLine = 683;

    // a_pParent (not owned) is the system cache; a_Item is null for an object without an item.
    // Makes the built event (-52008 when it cannot), then the bag (0x8007000E) and the
    // thread-list lock (-52000); after an error the object has neither and its owner deletes it.
    iObject(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    iObject(const iObject&) = delete;
    iObject& operator=(const iObject&) = delete;
    // Releases the bag. An owner calls uninitialize first; what it left (a registration, worker
    // threads) is undone here all the same.
    ~iObject() override;

    // On the configuration library's thread: waits for the built event, then refreshes what
    // the notification concerns and tells the host when the item changed.
    void onNotification(const nQzPxiCfgWrapper::tCfgApiNotification* a_pNotification) override;
    // Registers for kind 5 of its item, reads the name, publishes the base tags, then the
    // location, the category and the collected tags.
    virtual void initialize(tStatus* a_pStatus);
    // Unregisters and joins every worker thread, finished or not.
    virtual void uninitialize();
    // Refreshes each tag under the property lock; 0x80040371 when none was refreshed and none
    // of the failing ones is in the bag.
    virtual void refreshProperties(const tTagList& a_rTags, tStatus* a_pStatus);
    // 0x1008000 and 0xB004000; any other tag records 1 (not handled).
    virtual void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus);
    virtual void addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus);
    // Validation step of a host write: the written bag's modified tags that validateProperty
    // accepts, with the messages it gives, one per line.
    virtual void setProperties(IkzSysPropertyBag4* a_pWritten, tTagList& a_rAccepted,
                               std::u16string& a_rMessage, tStatus* a_pStatus);
    // Accepts 0xB064000 written with the access code or an empty text; 1 for anything else.
    virtual void validateProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                                  std::u16string& a_rMessage, tStatus* a_pStatus);
    // Apply step: commits each tag and copies it into the own bag, except the tags that are
    // not kept (0x106D000, 0x106E000, 0xB064000); a_rFlag is ORed with each commit's flag.
    virtual void applyProperties(IkzSysPropertyBag4* a_pWritten, const tTagList& a_rTags,
                                 bool& a_rFlag, tStatus* a_pStatus);
    // 0xB064000 switches privileged mode; E_NOTIMPL for any other tag.
    virtual void commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, bool& a_rFlag,
                                tStatus* a_pStatus);
    // The parent's wrapper; null without one.
    virtual nQzPxiCfgWrapper::cCfgApiWrapper* getConfigApi();
    // Copies the written value of the tag into the own bag.
    virtual void applyProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, tStatus* a_pStatus);
    virtual void initializeLocation(tStatus* a_pStatus);
    // The item's text attribute 282.
    virtual void refreshName(tStatus* a_pStatus);
    // Appends 0xB004000 and 0x1008000 for an object with an item, then 0x101F000. a_pRecord is
    // the notification that asks, or null.
    virtual void collectPropertyTags(tTagList& a_rTags,
                                     const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                                     tStatus* a_pStatus);
    // Publishes the object's category (0xB007000).
    virtual void initializeCategory(tStatus* a_pStatus) = 0;

    // Asks the registered factories in ascending code order for an object of the item; -52006
    // when none builds one, a factory's other error stops the walk.
    static iObject* createObject(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                 uint32_t a_ItemTypeFlags, tStatus* a_pStatus);

    // Takes a started worker thread, after reaping the finished ones. A thread that cannot be
    // taken (an error held, no room in the list: -52000) is joined and deleted here.
    void addThread(std::unique_ptr<iObjectThread> a_pThread, tStatus* a_pStatus);
    // Joins and deletes the threads that have finished.
    void reapFinishedThreads();

    // Copies one property between bags by its kind.
    static void copyBagProperty(IkzSysPropertyBag4* a_pDestination, IkzSysPropertyBag4* a_pSource,
                                uint32_t a_Tag, tStatus* a_pStatus);

    // The PXI Express chassis-driver description of the item, from the hardware-description
    // database; null on failure (-313328 without a database).
    nQzPxiDriverTools_1_0::cIniFile* lookupDeviceDescription(uint64_t a_Item, tStatus* a_pStatus);

    // Publishes the Brel link of the device at the PCI location into the own bag, under the
    // process-wide cache's construction lock; nothing without a cache or a Brel manager. True
    // when the manager describes the link (its type is the published one), so that the record
    // was published, or failed to be with the error in the status.
    bool publishBrelLinkProperties(uint32_t a_Bus, uint32_t a_Device, uint32_t a_Function,
                                   tStatus* a_pStatus);
    // Re-reads the link name alone into 0x1D009000; leaves no error.
    void refreshBrelLinkName(uint32_t a_Bus, uint32_t a_Device, uint32_t a_Function,
                             tStatus* a_pStatus);

    // Set by the cache once initialize has run; notifications are handled from then on.
    void setBuilt();

    const std::u16string& getName() const { return m_Name; }
    uint64_t getItemHandle() const { return m_Item; }
    cPxiSystemCache* getParent() const { return m_pParent; }
    // The bag, without a reference of the caller's; null when it could not be made.
    IkzSysPropertyBag4* getPropertyBag() const { return m_pBag; }
    // 1 in privileged mode, else 0.
    uint32_t getPrivilegedMode() const { return m_PrivilegedMode.load(); }

protected:
    // Waits without a time limit until the cache has set the built event.
    void waitUntilBuilt();

    cPxiSystemCache* const m_pParent;
    const uint64_t m_Item;
    IkzSysPropertyBag4* m_pBag = nullptr;
    // Recursive; held across a subclass's refresh sequences.
    nQZQUOBE000::tFastMutex m_PropertyLock;
    std::u16string m_Name;

private:
    // The parent's wrapper, or -313041 at a_Line when there is none.
    nQzPxiCfgWrapper::cCfgApiWrapper* configApiOrReport(tStatus* a_pStatus, uint32_t a_Line);
    // Tells the host through the parent's expert that the item changed, on a status of its own
    // so that the event goes out whatever the refresh reported.
    void notifyChanged();
    void unregister();
    void joinAllThreads();
    static void joinAndDelete(iObjectThread* a_pThread);

    std::list<iObjectThread*> m_Threads;
    std::unique_ptr<nQZQUOBE000::tFastMutex> m_pThreadListLock;
    bool m_Registered = false;
    nQzPxiCfgWrapper::tCfgApiNotificationFilter m_Filter{};
    std::unique_ptr<qzplat::tEvent> m_pBuiltEvent;
    std::atomic<uint32_t> m_PrivilegedMode{0};
};

} // namespace nQZPXISYSEXPERT_4_0_1
