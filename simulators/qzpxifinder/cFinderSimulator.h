// The simulated finder libraries (entry points: qzpxifinder.h): one source built as
// "qzcmmu.dll", the chassis finder and monitor, and as "qzbrelif.dll", the Brel interface
// library, each reading the machine section of its own file name.
//
// Machine section "qzcmmu.dll" / "qzbrelif.dll":
//   "attributes"  the named value "idselMap" (bytes), answered by getControllerIDSELMap
//                 (-313405 when absent).
//   "items"       the library's items in list order; "attributes" by id, typed: 0 is the kind
//                 (u32; 0xF000 for the devices the system looks for), the others u32, text or
//                 double as the library reports them (for example 0xF000F010 to 0xF000F030 a
//                 monitor's PCI bus, device and function; the Brel attributes of qzpxifinder.h,
//                 0xF000F810 serial number, 0xF000F0C0 firmware version, 0xF000F0D0 flash chip). A
//                 getter or setter of another type is refused (-313406), a setter creates
//                 nothing (-313405). Named values:
//                   "firmwareUpdate" i32 (default 0): updateFirmware's result; an image taken
//                                    (result >= 0) is stored as "firmwareImage" bytes
//
// Lists: openList takes a snapshot of the items (handle kind "list"); getNthItem reads it, also
// after the items changed, until closeList. Item calls need no open list but an item still in
// the machine (-313404). openDevice opens an item (handle kind "device", one per open);
// the device-attribute and firmware calls need it open (-313407), closeDevice closes one open.
// getStringAttribute hands out texts that the library keeps until it is unloaded.
//
// Journal (handle / attribute of each call): openList the new list; closeList the list;
// getNthItem the list / the index; the attribute calls the item / the id; openDevice,
// closeDevice and updateFirmware the item (updateFirmware's detail: the force flag);
// getControllerIDSELMap 0.
#pragma once

#include "deps/include/qzpxifinder.h"
#include "simulators/qzsimctl/qzsimcore.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qzsim {

class cFinderSimulator {
public:
    // a_library: the file name the library is built as, also its machine section.
    explicit cFinderSimulator(const char* a_library);
    ~cFinderSimulator();
    cFinderSimulator(const cFinderSimulator&) = delete;
    cFinderSimulator& operator=(const cFinderSimulator&) = delete;

    int32_t openList(uint32_t* a_pCount, uint64_t* a_pList);
    int32_t closeList(uint64_t a_list);
    int32_t nthItem(uint64_t a_list, uint32_t a_index, uint64_t* a_pItem);
    // A number of the type's width into a_pValue; a_device: only on an open device.
    int32_t getNumber(const char* a_entry, bool a_device, uint64_t a_item, uint32_t a_id,
                      tType a_type, void* a_pValue);
    int32_t getText(uint64_t a_item, uint32_t a_id, const char** a_ppText);
    int32_t idselMap(uint8_t* a_pMap, uint32_t* a_pSize);
    int32_t openDevice(uint64_t a_item);
    int32_t closeDevice(uint64_t a_item);
    // Stores a value of the attribute's type on an open device; a_valid false: the caller gave
    // no value (a null text).
    int32_t set(const char* a_entry, uint64_t a_item, uint32_t a_id, const tValue& a_value,
                bool a_valid = true);
    int32_t updateFirmware(uint64_t a_item, const uint8_t* a_pData, uint32_t a_size,
                           uint32_t a_force);

private:
    // Journals the call and consults the fault table, then runs the body under m_lock.
    template <typename tBody>
    int32_t call(const char* a_entry, uint64_t a_handle, uint32_t a_attribute, tBody a_body);
    // Under m_lock: the code why the item cannot be used (a_device: as an open device).
    int32_t checkItem(uint64_t a_item, bool a_device);
    // Under m_lock: the item's attribute, or the code why it cannot be used as a_type.
    int32_t findAttribute(uint64_t a_item, uint32_t a_id, tType a_type, bool a_device,
                          tValue* a_pValue);

    const std::string m_library;
    std::mutex m_lock;
    // List handle -> its snapshot of item handles.
    std::map<uint64_t, std::vector<uint64_t>> m_lists;
    // Item -> the handles of its opens.
    std::map<uint64_t, std::vector<uint64_t>> m_devices;
    // Every text handed out; nodes never move.
    std::set<std::string, std::less<>> m_texts;
};

} // namespace qzsim
