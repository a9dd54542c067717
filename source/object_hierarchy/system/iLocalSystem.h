// The base of the one item that stands for the computer the system runs on: the system
// controller "PXISystemController", or an embedded controller in its local-system form.
//
// It publishes the PXISA resource-manager and trigger-manager selection (kept in the PXISA
// "configuration.ini") with the registered candidates, lets the host change the selection, and
// describes the controller's trigger routing. The configuration is opened only for the length
// of one refresh or one write, through tConfigurationAccess.
//
// Locks, in this order: the cache's map lock (host writes come through the cache), the written
// bag's lock (a validation and an apply hold it throughout), the property lock (refreshes and
// applies), the cache's re-enumeration lock, the process-wide configuration-storage lock, the
// configuration file's lock.
#pragma once

#include "deps/qzpxitools/configmanager/tConfigurationManager.h"
#include "deps/qzpxitools/configmanager/tConfigurationStorage.h"
#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/iObject.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

// Selection tags: the only ones that need the configuration.
inline constexpr uint32_t kTagResourceManagerMethod = 0xB00B000; // 1 automatic, 2 user
inline constexpr uint32_t kTagResourceManager = 0xB00D000;       // the active one
inline constexpr uint32_t kTagResourceManagerList = 0xB00E000;
inline constexpr uint32_t kTagTriggerManagerMethod = 0xB00F000;
inline constexpr uint32_t kTagTriggerManager = 0xB011000; // the default one
inline constexpr uint32_t kTagTriggerManagerList = 0xB012000;
// Controller trigger tags.
inline constexpr uint32_t kTagTriggerLibrary = 0x16002000;
inline constexpr uint32_t kTagControllerIdentity = 0x16003000;
inline constexpr uint32_t kTagIdentityKnown = 0x16004000;
inline constexpr uint32_t kTagSlot2Name = 0x16005000;
inline constexpr uint32_t kTagTriggerKind = 0x16006000;
inline constexpr uint32_t kTagSlot1Name = 0x1600A000;

// Method values of the bag.
inline constexpr uint32_t kSelectionAutomatic = 1;
inline constexpr uint32_t kSelectionUser = 2;
// What the bag shows for the stored "None" or an empty name.
inline constexpr char kNoneSelectedText[] = "(None Selected)";

// The configuration opened for one scope. While it lives, the process-wide configuration-storage
// lock is held and the two fields it was given point to the open storage and to a manager over
// it with the registered resource and trigger managers; its end closes both, nulls the fields
// and leaves the lock. Every failure to open becomes E_FAIL in the caller's status (the
// storage's own code is dropped). A read-only open of a configuration file that does not exist
// reads as an empty configuration, and a registry key of the managers that does not exist as no
// managers; a writable open creates the file.
class tConfigurationAccess {
public:
    tConfigurationAccess(nQZPXITOOLS000::iConfigurationStorage** a_ppStorageField,
                         nQZPXITOOLS000::tConfigurationManager** a_ppManagerField,
                         uint32_t a_Writable, nQZQUOBES100::tStatus* a_pStatus);
    ~tConfigurationAccess();
    tConfigurationAccess(const tConfigurationAccess&) = delete;
    tConfigurationAccess& operator=(const tConfigurationAccess&) = delete;

private:
    nQZPXITOOLS000::iConfigurationStorage** m_ppStorageField = nullptr;
    nQZPXITOOLS000::tConfigurationManager** m_ppManagerField = nullptr;
    bool m_Locked = false;
};

class iLocalSystem : public iObject, public iLocalSystemKind {
public:
    iLocalSystem(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    ~iLocalSystem() override;

    // Registers for kind 8 (no filter) and publishes the constant tags and the category. It
    // does not run iObject::initialize: the derived class publishes the base tags.
    void initialize(tStatus* a_pStatus) override;
    // Unregisters kind 8, then the base teardown.
    void uninitialize() override;
    // The selection tags under the re-enumeration lock with the configuration open (read-only),
    // then the others; 1 instead of 0x80040371 when the selection was read.
    void refreshProperties(const tTagList& a_rTags, tStatus* a_pStatus) override;
    // A selection tag needs the configuration open (refreshProperties and applyProperties open
    // it); any failure to read it is E_FAIL and leaves the tag as it was.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    // The six selection tags and the two slot names.
    void addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) override;
    // Refuses a manager name written while its method stays automatic (0x80040380 with a
    // message); validates the rest with the configuration open.
    void setProperties(IkzSysPropertyBag4* a_pWritten, tTagList& a_rAccepted,
                       std::u16string& a_rMessage, tStatus* a_pStatus) override;
    // Methods 1 or 2, registered names, "None" and "(None Selected)"; 0x8004037F otherwise.
    void validateProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                          std::u16string& a_rMessage, tStatus* a_pStatus) override;
    // Writes a changed selection into the configuration, re-enumerates the system, then reads
    // the stored selection back into both bags. a_rFlag is never cleared.
    void applyProperties(IkzSysPropertyBag4* a_pWritten, const tTagList& a_rTags, bool& a_rFlag,
                         tStatus* a_pStatus) override;
    // One selection tag into the open writable configuration; E_FAIL for any other tag and for
    // every failure of the configuration.
    void commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, bool& a_rFlag,
                        tStatus* a_pStatus) override;
    // With a null notification (initialisation) the selection and trigger tags; kinds 3, 4, 5
    // the trigger tags; kind 8 the selection.
    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override;
    // Adds the local-system bit 0x40000 to the category.
    void initializeCategory(tStatus* a_pStatus) override;
    // The item whose chassis number (attribute 260) feeds the trigger tags.
    virtual uint64_t getControllerItem();

    // Fills both lists (emptied first) from a copy of a_rTags in their order: the selection
    // tags, and the others.
    static void splitSelectionTags(const tTagList& a_rTags, tTagList& a_rSelection,
                                   tTagList& a_rOthers, tStatus* a_pStatus);

protected:
    // Whether collectPropertyTags starts with the base tags of iObject.
    virtual bool collectsBaseTags() const { return true; }
    // Unregisters kind 8 when it was registered.
    void unregisterSystemChanges();
    // Takes the cache's re-enumeration lock (nothing without a cache).
    std::unique_lock<nQZQUOBE000::tFastMutex> lockReenumeration() const;

    nQZPXITOOLS000::iConfigurationStorage* m_ConfigurationStorage = nullptr;
    nQZPXITOOLS000::tConfigurationManager* m_ConfigurationManager = nullptr;

private:
    void refreshSelection(uint32_t a_Tag, tStatus* a_pStatus);
    void refreshControllerTag(uint32_t a_Tag, tStatus* a_pStatus);
    void refreshSlot2Name(uint32_t a_ChassisNumber, tStatus* a_pStatus);
    // Whether a written selection tag differs from the own bag's value.
    bool selectionChanged(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag);

    bool m_SystemChangesRegistered = false;
};

} // namespace nQZPXISYSEXPERT_4_0_1
