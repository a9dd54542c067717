// The Yandle session library loaded by name, with its 17 entry points.
#pragma once

#include "deps/yandle/YANDLELibrary.h"
#include "foundation/dynlib/qzdynlib.h"
#include "deps/include/qzyandle.h"

namespace qzyandle {

// Each operation calls its entry point with the arguments unchanged and does not check it: the
// owner uses the library only after a construction that left the status clean.
class DynamicYANDLELibrary : public YANDLELibrary {
public:
    // Loads "qzyandle.dll" and resolves the entry points in order into the status; after a
    // failure (-52005 naming the library or the first missing entry point) the rest stay null.
    // With an error already held nothing is loaded.
    explicit DynamicYANDLELibrary(tQzJsonStatus* a_pStatus);
    // Unloads the library.
    ~DynamicYANDLELibrary() override;
    // Copies would share one module handle, and the second destructor would unload it again.
    // Declaring these also leaves the class without implicit moves.
    DynamicYANDLELibrary(const DynamicYANDLELibrary&) = delete;
    DynamicYANDLELibrary& operator=(const DynamicYANDLELibrary&) = delete;

    // The returned handle says nothing about success; the caller has to look at a_pStatus. Item's
    // methods do so after each such call and close the handle when they are done with it.
    uint64_t openPXISession(uint32_t a_Flags, tQzJsonStatus* a_pStatus) override {
        return m_pfOpenPXISession(a_Flags, a_pStatus);
    }
    // a_Session is a handle from openPXISession, and the chassis handle that comes back is closed
    // separately from it.
    uint64_t openChassisByNumber(uint64_t a_Session, uint32_t a_ChassisNumber,
                                 tQzJsonStatus* a_pStatus) override {
        return m_pfOpenChassisByNumber(a_Session, a_ChassisNumber, a_pStatus);
    }
    // The parent is a chassis handle, not the session: Chassis::openSlot2 passes its own handle
    // with slot number 2.
    uint64_t openSlotByNumber(uint64_t a_Chassis, uint32_t a_SlotNumber,
                              tQzJsonStatus* a_pStatus) override {
        return m_pfOpenSlotByNumber(a_Chassis, a_SlotNumber, a_pStatus);
    }
    uint64_t openDeviceByAddr(uint64_t a_Session, uint64_t a_Address,
                              tQzJsonStatus* a_pStatus) override {
        return m_pfOpenDeviceByAddr(a_Session, a_Address, a_pStatus);
    }
    // One entry point serves several upward steps, chosen by a_Kind: a Device asks for its slot
    // with kContainingSlot and for its chassis with kContainingChassis.
    uint64_t openContainingItem(uint64_t a_Item, uint32_t a_Kind,
                                tQzJsonStatus* a_pStatus) override {
        return m_pfOpenContainingItem(a_Item, a_Kind, a_pStatus);
    }
    uint32_t getU32Attribute(uint64_t a_Item, uint32_t a_AttributeId,
                             tQzJsonStatus* a_pStatus) override {
        return m_pfGetU32Attribute(a_Item, a_AttributeId, a_pStatus);
    }
    // The text is handed on as the library's own pointer, which may be null; Item copies it into a
    // std::string before returning.
    const char* getStringAttribute(uint64_t a_Item, uint32_t a_AttributeId,
                                   tQzJsonStatus* a_pStatus) override {
        return m_pfGetStringAttribute(a_Item, a_AttributeId, a_pStatus);
    }
    // The result is a container handle, which is given back through destroyItemContainer and not
    // through close.
    uint64_t getItemContainer(uint64_t a_Item, uint32_t a_ContainerKind,
                              tQzJsonStatus* a_pStatus) override {
        return m_pfGetItemContainer(a_Item, a_ContainerKind, a_pStatus);
    }
    uint64_t duplicateItemContainer(uint64_t a_Container, tQzJsonStatus* a_pStatus) override {
        return m_pfDuplicateItemContainer(a_Container, a_pStatus);
    }
    // The iterator is a plain value that the caller keeps and compares with ItemIterator_end; it
    // is not an item handle and is not closed.
    uint64_t ItemIterator_begin(uint64_t a_Container, tQzJsonStatus* a_pStatus) override {
        return m_pfItemIteratorBegin(a_Container, a_pStatus);
    }
    // The iterator goes in by address so that the library can advance it in place, while the
    // return value is the item's handle, which the caller has to close.
    uint64_t ItemIterator_nextItem(uint64_t a_Container, uint64_t* a_pIterator,
                                   tQzJsonStatus* a_pStatus) override {
        return m_pfItemIteratorNextItem(a_Container, a_pIterator, a_pStatus);
    }
    uint64_t ItemIterator_end(uint64_t a_Container, tQzJsonStatus* a_pStatus) override {
        return m_pfItemIteratorEnd(a_Container, a_pStatus);
    }
    // There is no status parameter, so a failure cannot be reported and destructors can call this
    // without a check.
    void destroyItemContainer(uint64_t a_Container) override {
        m_pfDestroyItemContainer(a_Container);
    }
    // Item's copy constructor relies on this to give the copy a handle of its own, so that both
    // objects can close theirs.
    uint64_t duplicate(uint64_t a_Item, tQzJsonStatus* a_pStatus) override {
        return m_pfDuplicate(a_Item, a_pStatus);
    }
    // Item's destructor also calls this with a handle of 0, for an item that has a library but
    // holds nothing.
    void close(uint64_t a_Item) override { m_pfClose(a_Item); }
    uint32_t waitForSessionInvalidation(uint64_t a_Session, uint32_t a_TimeoutMs,
                                        tQzJsonStatus* a_pStatus) override {
        return m_pfWaitForSessionInvalidation(a_Session, a_TimeoutMs, a_pStatus);
    }
    void cancelWaitForInvalidation(uint64_t a_Session) override {
        m_pfCancelWaitForInvalidation(a_Session);
    }

private:
    // The entry points in resolution order.
    auto entries();

    // The pointers below lead into this module and are valid only while it stays loaded.
    qzdynlib::tModuleHandle m_Module = nullptr;
    tQzYandle_openPXISession m_pfOpenPXISession = nullptr;
    tQzYandle_openChassisByNumber m_pfOpenChassisByNumber = nullptr;
    tQzYandle_openSlotByNumber m_pfOpenSlotByNumber = nullptr;
    tQzYandle_openDeviceByAddr m_pfOpenDeviceByAddr = nullptr;
    tQzYandle_openContainingItem m_pfOpenContainingItem = nullptr;
    tQzYandle_getU32Attribute m_pfGetU32Attribute = nullptr;
    tQzYandle_getStringAttribute m_pfGetStringAttribute = nullptr;
    tQzYandle_getItemContainer m_pfGetItemContainer = nullptr;
    tQzYandle_duplicateItemContainer m_pfDuplicateItemContainer = nullptr;
    tQzYandle_ItemIterator_begin m_pfItemIteratorBegin = nullptr;
    tQzYandle_ItemIterator_nextItem m_pfItemIteratorNextItem = nullptr;
    tQzYandle_ItemIterator_end m_pfItemIteratorEnd = nullptr;
    tQzYandle_destroyItemContainer m_pfDestroyItemContainer = nullptr;
    tQzYandle_duplicate m_pfDuplicate = nullptr;
    tQzYandle_close m_pfClose = nullptr;
    tQzYandle_waitForSessionInvalidation m_pfWaitForSessionInvalidation = nullptr;
    tQzYandle_cancelWaitForInvalidation m_pfCancelWaitForInvalidation = nullptr;
};

} // namespace qzyandle
