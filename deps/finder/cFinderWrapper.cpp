/*
 * Loads a finder library, binds its entry points in groups and keeps the handles of the items of
 * one kind. Load comes first: it sets the pointers and group flags that the other calls test, then
 * has buildItemList fill m_Items, which refreshList later rebuilds. Calls with a status that enter
 * the library go through mayCall before and report after, so an absent entry point becomes an
 * error code instead of a null call. The list handle and the module are held until the destructor,
 * which releases them in that order.
 */
#include "deps/finder/cFinderWrapper.h"

#include "deps/pxipaths/cPxiFilePaths.h"
#include "deps/wrapper/entryTable.h"
#include "deps/wrapper/tStatusExchange.h"
#include "foundation/status/statusBridge.h"

#include <new>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr const char* kFile = "finderwrapper\\cfinderwrapper";

constexpr tQzStatusLocation at(uint32_t a_Line) {
    return qzwrapper::site(kFile, a_Line);
}

// The line comes in as a parameter because __LINE__ written here would give this line and not the
// caller's.
void report(tStatus* a_pStatus, int32_t a_Result, uint32_t a_Line) {
    qzwrapper::report(a_pStatus, a_Result, at(a_Line));
}

// True when the library may be called: no error held and what the call needs is there;
// otherwise a_AbsentCode is recorded.
bool mayCall(tStatus* a_pStatus, bool a_Present, int32_t a_AbsentCode, uint32_t a_Line) {
    // Tested before a_Present, so an error already held is left alone and no absent code is added
    // to it.
    if (a_pStatus->isError()) {
        return false;
    }
    if (!a_Present) {
        report(a_pStatus, a_AbsentCode, a_Line);
        return false;
    }
    return true;
}

} // namespace

// These table functions have deduced return types, so their definitions must stay above
// loadEntryPoints, which uses them.
auto cFinderWrapper::listEntries() {
    using qzwrapper::entry;
    return qzwrapper::tEntryTable{
        entry("nQZPXIFINDER100_openList", m_pfOpenList),
        entry("nQZPXIFINDER100_closeList", m_pfCloseList),
        entry("nQZPXIFINDER100_getNthItem", m_pfGetNthItem),
        entry("nQZPXIFINDER100_getU32Attribute", m_pfGetU32Attribute),
        entry("nQZPXIFINDER100_getStringAttribute", m_pfGetStringAttribute)};
}

// A table of its own, so that its absence does not affect another group. It has no flag;
// getControllerIDSELMap tests the pointer itself.
auto cFinderWrapper::idselEntries() {
    return qzwrapper::tEntryTable{
        qzwrapper::entry("nQZPXIFINDER100_getControllerIDSELMap", m_pfGetControllerIDSELMap)};
}

// Opening and closing share one table and thus one flag, which both openDevice and closeDevice
// test.
auto cFinderWrapper::deviceEntries() {
    using qzwrapper::entry;
    return qzwrapper::tEntryTable{entry("nQZRAVLFINDER100_openDevice", m_pfOpenDevice),
                                  entry("nQZRAVLFINDER100_closeDevice", m_pfCloseDevice)};
}

// Reading U32 and text attributes belongs to the list group, so those two work even when this
// group is absent.
auto cFinderWrapper::deviceAttributeEntries() {
    using qzwrapper::entry;
    return qzwrapper::tEntryTable{
        entry("nQZRAVLFINDER100_getDoubleAttribute", m_pfGetDoubleAttribute),
        entry("nQZRAVLFINDER100_setU32Attribute", m_pfSetU32Attribute),
        entry("nQZRAVLFINDER100_setStringAttribute", m_pfSetStringAttribute),
        entry("nQZRAVLFINDER100_setDoubleAttribute", m_pfSetDoubleAttribute)};
}

auto cFinderWrapper::firmwareEntries() {
    return qzwrapper::tEntryTable{
        qzwrapper::entry("nQZRAVLFINDER100_updateFirmware", m_pfUpdateFirmware)};
}

// The list goes first, because the function that closes it lives in the module being unloaded.
cFinderWrapper::~cFinderWrapper() {
    closeList();
    qzdynlib::Free(m_Module);
}

void cFinderWrapper::Load(const char* a_pLibraryFileName, uint32_t a_Kind, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    {
        // The exchange lives in this inner block so that it has ended before buildItemList works
        // on a_pStatus directly.
        qzwrapper::tStatusExchange l_json(a_pStatus);
        qzdynlib::Load(m_Module, a_pLibraryFileName, l_json.get());
        // The first failure is wiped before the second attempt; left in place, it would make
        // loadEntryPoints return at once even after a successful load from the folder.
        if (qzwrapper::holdsError(l_json.get())) {
            // Not on the search path: the driver folder below the install path.
            l_json.get()->code = 0;
            qzStatusJsonReset(l_json.get(), nullptr);
            // The path lookup gets its own status, and only an error from it is carried over.
            tStatus l_pathStatus;
            const char* const l_pInstallPath =
                cPxiFilePaths::GetPxiInstallPath(false, &l_pathStatus);
            if (l_pathStatus.isError()) {
                tStatusToJsonStatus(l_pathStatus, *l_json.get());
            }
            std::string l_path;
            try {
                // For "qzcmmu.dll" the part joined to the install path is "Drivers\qzcmmu.dll".
                l_path =
                    joinFolderPath(l_pInstallPath, std::string("Drivers\\") + a_pLibraryFileName);
            } catch (const std::bad_alloc&) {
                qzwrapper::report(l_json.get(), kQUOBEStatusMemoryFull,
                                  qzwrapper::site(kFile, __LINE__, "qzquobeerr_memoryFull"));
            }
            qzdynlib::Load(m_Module, l_path.c_str(), l_json.get());
        }
        loadEntryPoints(l_json.get());
    }
    buildItemList(a_Kind, a_pStatus);
}

void cFinderWrapper::loadEntryPoints(tQzJsonStatus* a_pStatus) {
    if (qzwrapper::holdsError(a_pStatus)) {
        return;
    }
    // Only this group reports into the status. The optional ones are still looked for when it
    // fails, and their flags later decide what mayCall lets through.
    listEntries().resolve(m_Module, a_pStatus);
    idselEntries().resolveOptional(m_Module);
    m_DeviceInterfacePresent = deviceEntries().resolveOptional(m_Module);
    m_DeviceAttributesPresent = deviceAttributeEntries().resolveOptional(m_Module);
    m_FirmwareInterfacePresent = firmwareEntries().resolveOptional(m_Module);
}

// Appends to m_Items without emptying it, which is why refreshList clears it first. With listed
// kinds 1, 2, 1 and a_Kind 1, the first and third items are kept.
void cFinderWrapper::buildItemList(uint32_t a_Kind, tStatus* a_pStatus) {
    if (!mayCall(a_pStatus,
                 m_pfOpenList != nullptr && m_pfGetNthItem != nullptr &&
                     m_pfGetU32Attribute != nullptr,
                 kFinderErrEntryMissing, __LINE__)) {
        return;
    }
    uint32_t l_count = 0;
    const int32_t l_opened = m_pfOpenList(&l_count, &m_ListHandle);
    // Only a negative result means no list was opened; the handle is then zeroed so closeList will
    // not pass it on. A positive result is a warning and keeps the handle, which still has to be
    // closed.
    if (l_opened < 0) {
        m_ListHandle = 0;
    }
    report(a_pStatus, l_opened, __LINE__);
    if (a_pStatus->isError()) {
        return;
    }
    for (uint32_t l_index = 0; l_index < l_count; ++l_index) {
        uint64_t l_item = 0;
        report(a_pStatus, m_pfGetNthItem(m_ListHandle, l_index, &l_item), __LINE__);
        // A zero handle counts as unreadable, like an error. The status is cleared because the
        // first error stays in it, and one bad item would otherwise make all later ones look
        // failed.
        if (a_pStatus->isError() || l_item == 0) {
            a_pStatus->clear();
            continue;
        }
        uint32_t l_kind = 0;
        report(a_pStatus, m_pfGetU32Attribute(l_item, kQzPxiFinderAttrKind, &l_kind), __LINE__);
        if (a_pStatus->isError() || l_kind != a_Kind) {
            a_pStatus->clear();
            continue;
        }
        // Running out of memory is the one failure that ends the scan with an error. The items
        // stored so far stay in m_Items and the list stays open.
        try {
            m_Items.push_back(l_item);
        } catch (const std::bad_alloc&) {
            report(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
            return;
        }
    }
}

// Zeroing the handle makes a repeated call harmless. m_Items is not touched, so getItems still
// returns the old handles afterwards.
void cFinderWrapper::closeList() {
    if (m_ListHandle != 0 && m_pfCloseList != nullptr) {
        m_pfCloseList(m_ListHandle);
    }
    m_ListHandle = 0;
}

void cFinderWrapper::getItems(std::vector<uint64_t>& a_rItems, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // The caller gets a copy, which a later refreshList does not change.
    try {
        a_rItems = m_Items;
    } catch (const std::bad_alloc&) {
        report(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cFinderWrapper::refreshList(uint32_t a_Kind, tStatus* a_pStatus) {
    // If this refuses, the old list and items stay as they were. Once past it the old items are
    // gone, and a failed reopening leaves m_Items empty.
    if (!mayCall(a_pStatus, m_pfCloseList != nullptr, kFinderErrEntryMissing, __LINE__)) {
        return;
    }
    // Asked even for no list: the library answers that one as it sees fit, and it is not ours.
    m_pfCloseList(m_ListHandle);
    m_ListHandle = 0;
    m_Items.clear();
    buildItemList(a_Kind, a_pStatus);
}

void cFinderWrapper::getU32Attribute(uint64_t a_Item, uint32_t a_AttributeId, uint32_t& a_rValue,
                                     tStatus* a_pStatus) {
    // List-group calls test their own pointer and answer -52003 when it is null; calls of the
    // optional groups answer -52002.
    if (mayCall(a_pStatus, m_pfGetU32Attribute != nullptr, kFinderErrEntryMissing, __LINE__)) {
        report(a_pStatus, m_pfGetU32Attribute(a_Item, a_AttributeId, &a_rValue), __LINE__);
    }
}

void cFinderWrapper::getStringAttribute(uint64_t a_Item, uint32_t a_AttributeId,
                                        const char*& a_rpText, tStatus* a_pStatus) {
    if (mayCall(a_pStatus, m_pfGetStringAttribute != nullptr, kFinderErrEntryMissing, __LINE__)) {
        report(a_pStatus, m_pfGetStringAttribute(a_Item, a_AttributeId, &a_rpText), __LINE__);
    }
}

void cFinderWrapper::getControllerIDSELMap(uint8_t* a_pMap, uint32_t* a_pSize, tStatus* a_pStatus) {
    if (mayCall(a_pStatus, m_pfGetControllerIDSELMap != nullptr, kFinderErrGroupAbsent, __LINE__)) {
        report(a_pStatus, m_pfGetControllerIDSELMap(a_pMap, a_pSize), __LINE__);
    }
}

void cFinderWrapper::openDevice(uint64_t a_Item, tStatus* a_pStatus) {
    if (mayCall(a_pStatus, m_DeviceInterfacePresent, kFinderErrGroupAbsent, __LINE__)) {
        report(a_pStatus, m_pfOpenDevice(a_Item), __LINE__);
    }
}

// With no status to report to, an absent group is passed over silently and the library's result is
// dropped.
void cFinderWrapper::closeDevice(uint64_t a_Item) {
    if (m_DeviceInterfacePresent) {
        m_pfCloseDevice(a_Item);
    }
}

void cFinderWrapper::getDoubleAttribute(uint64_t a_Item, uint32_t a_AttributeId, double& a_rValue,
                                        tStatus* a_pStatus) {
    // One flag covers this read and the three setters below, since their entry points are resolved
    // as one table.
    if (mayCall(a_pStatus, m_DeviceAttributesPresent, kFinderErrGroupAbsent, __LINE__)) {
        report(a_pStatus, m_pfGetDoubleAttribute(a_Item, a_AttributeId, &a_rValue), __LINE__);
    }
}

void cFinderWrapper::setU32Attribute(uint64_t a_Item, uint32_t a_AttributeId, uint32_t a_Value,
                                     tStatus* a_pStatus) {
    if (mayCall(a_pStatus, m_DeviceAttributesPresent, kFinderErrGroupAbsent, __LINE__)) {
        report(a_pStatus, m_pfSetU32Attribute(a_Item, a_AttributeId, a_Value), __LINE__);
    }
}

void cFinderWrapper::setStringAttribute(uint64_t a_Item, uint32_t a_AttributeId,
                                        const std::string& a_Value, tStatus* a_pStatus) {
    if (mayCall(a_pStatus, m_DeviceAttributesPresent, kFinderErrGroupAbsent, __LINE__)) {
        // The library receives a pointer without a length, so text after an embedded NUL is not
        // passed on.
        report(a_pStatus, m_pfSetStringAttribute(a_Item, a_AttributeId, a_Value.c_str()), __LINE__);
    }
}

void cFinderWrapper::setDoubleAttribute(uint64_t a_Item, uint32_t a_AttributeId, double a_Value,
                                        tStatus* a_pStatus) {
    if (mayCall(a_pStatus, m_DeviceAttributesPresent, kFinderErrGroupAbsent, __LINE__)) {
        report(a_pStatus, m_pfSetDoubleAttribute(a_Item, a_AttributeId, a_Value), __LINE__);
    }
}

void cFinderWrapper::updateFirmware(uint64_t a_Item, const uint8_t* a_pData, uint32_t a_Size,
                                    uint32_t a_Force, tStatus* a_pStatus) {
    // Depends on the firmware flag alone; the device group may be absent.
    if (mayCall(a_pStatus, m_FirmwareInterfacePresent, kFinderErrGroupAbsent, __LINE__)) {
        report(a_pStatus, m_pfUpdateFirmware(a_Item, a_pData, a_Size, a_Force), __LINE__);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
