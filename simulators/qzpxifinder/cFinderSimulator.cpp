/*
 * Answers list, attribute, device and firmware calls from the items and values that the simulator
 * core holds for the library's machine section. Each public method hands its work as a lambda to
 * call(), which journals it, lets a configured fault answer instead, and otherwise runs it under
 * m_lock. Item calls go through checkItem, attribute calls through findAttribute on top of it. A
 * list must be opened before nthItem can read it, and a device before its attributes or firmware
 * are touched. Lists and device opens live in this object, while written values go back to the
 * core.
 */
#include "simulators/qzpxifinder/cFinderSimulator.h"

#include <cstring>

namespace qzsim {

namespace {

} // namespace

// modulePath gets the address of one of this library's own functions, so the path reported belongs
// to the loaded module; the destructor asks with the same address.
cFinderSimulator::cFinderSimulator(const char* a_library) : m_library(a_library) {
    libraryLoaded(m_library, modulePath(reinterpret_cast<void*>(&nQZPXIFINDER100_openList)));
}

cFinderSimulator::~cFinderSimulator() {
    libraryUnloaded(m_library, modulePath(reinterpret_cast<void*>(&nQZPXIFINDER100_openList)));
}

// A faulted call returns before the lock is taken, so it changes no list, device or value. The
// body runs with m_lock held, and std::mutex is not recursive: a body that called another public
// method would deadlock. It gets l_call to set the handle or detail that is known only later.
template <typename tBody>
int32_t cFinderSimulator::call(const char* a_entry, uint64_t a_handle, uint32_t a_attribute,
                               tBody a_body) {
    tCall l_call(m_library.c_str(), a_entry, a_handle, a_attribute);
    if (l_call.faulted()) {
        return l_call.result();
    }
    std::lock_guard l_guard(m_lock);
    return l_call.finish(a_body(l_call));
}

// The machine is asked first, so an item that has left it gives the not-found code even while
// opens of it are still recorded.
int32_t cFinderSimulator::checkItem(uint64_t a_item, bool a_device) {
    tItem l_item;
    if (!findItem(m_library, a_item, l_item)) {
        return kQzPxiFinderErrItemNotFound;
    }
    // An entry in m_devices means at least one open, because closeDevice removes the entry with
    // its last handle.
    return !a_device || m_devices.count(a_item) != 0 ? kQzPxiFinderSuccess
                                                     : kQzPxiFinderErrDeviceNotOpen;
}

// The first failing check decides the code: item, open device, attribute, then type. Callers test
// their own pointers afterwards, so a null pointer for an unknown attribute reports the attribute.
int32_t cFinderSimulator::findAttribute(uint64_t a_item, uint32_t a_id, tType a_type, bool a_device,
                                        tValue* a_pValue) {
    if (const int32_t l_result = checkItem(a_item, a_device)) {
        return l_result;
    }
    if (!getValue(m_library, a_item, attributeKey(a_id), *a_pValue)) {
        return kQzPxiFinderErrAttributeNotFound;
    }
    // Types must be equal; nothing is converted, so a stored i32 cannot be read as a u32.
    return a_pValue->type() == a_type ? kQzPxiFinderSuccess : kQzPxiFinderErrWrongType;
}

int32_t cFinderSimulator::openList(uint32_t* a_pCount, uint64_t* a_pList) {
    return call("nQZPXIFINDER100_openList", 0, 0, [&](tCall& a_rCall) -> int32_t {
        if (a_pCount == nullptr || a_pList == nullptr) {
            return kQzPxiFinderErrInvalidArgument;
        }
        std::vector<uint64_t> l_snapshot;
        for (const tItem& l_item : items(m_library)) {
            l_snapshot.push_back(l_item.handle);
        }
        // Opened after the argument check, so a refused call leaves no handle behind. The journal
        // entry began with handle 0 and gets the real one here.
        const uint64_t l_list = openHandle(m_library, "list");
        a_rCall.setHandle(l_list);
        *a_pCount = static_cast<uint32_t>(l_snapshot.size());
        *a_pList = l_list;
        // The move empties l_snapshot, so its size has to be written to the caller before this
        // line.
        m_lists.emplace(l_list, std::move(l_snapshot));
        return kQzPxiFinderSuccess;
    });
}

int32_t cFinderSimulator::closeList(uint64_t a_list) {
    return call("nQZPXIFINDER100_closeList", a_list, 0, [&](tCall&) -> int32_t {
        // A list that is unknown or already closed erases nothing and is refused, so closeHandle
        // runs once per list.
        if (m_lists.erase(a_list) == 0) {
            return kQzPxiFinderErrInvalidList;
        }
        closeHandle(m_library, a_list);
        return kQzPxiFinderSuccess;
    });
}

int32_t cFinderSimulator::nthItem(uint64_t a_list, uint32_t a_index, uint64_t* a_pItem) {
    return call("nQZPXIFINDER100_getNthItem", a_list, a_index, [&](tCall&) -> int32_t {
        const auto l_it = m_lists.find(a_list);
        if (l_it == m_lists.end()) {
            return kQzPxiFinderErrInvalidList;
        }
        if (a_pItem == nullptr) {
            return kQzPxiFinderErrInvalidArgument;
        }
        // Indexes start at 0: a snapshot of three items takes 0 to 2 and refuses 3, and an empty
        // one refuses every index.
        if (a_index >= l_it->second.size()) {
            return kQzPxiFinderErrIndexOutOfRange;
        }
        *a_pItem = l_it->second[a_index];
        return kQzPxiFinderSuccess;
    });
}

int32_t cFinderSimulator::getNumber(const char* a_entry, bool a_device, uint64_t a_item,
                                    uint32_t a_id, tType a_type, void* a_pValue) {
    return call(a_entry, a_item, a_id, [&](tCall&) -> int32_t {
        tValue l_value;
        if (const int32_t l_result = findAttribute(a_item, a_id, a_type, a_device, &l_value)) {
            return l_result;
        }
        if (a_pValue == nullptr) {
            return kQzPxiFinderErrInvalidArgument;
        }
        // findAttribute has matched the type, so the stored data has the width copied here: four
        // bytes for a u32, eight for a double.
        std::memcpy(a_pValue, l_value.data().data(), typeSize(a_type));
        return kQzPxiFinderSuccess;
    });
}

// The pointer handed out leads into m_texts, not into l_value, which ends with the lambda. Equal
// texts share one node, and a later change of the attribute leaves the earlier text in place.
int32_t cFinderSimulator::getText(uint64_t a_item, uint32_t a_id, const char** a_ppText) {
    return call("nQZPXIFINDER100_getStringAttribute", a_item, a_id, [&](tCall&) -> int32_t {
        tValue l_value;
        if (const int32_t l_result = findAttribute(a_item, a_id, tType::kText, false, &l_value)) {
            return l_result;
        }
        if (a_ppText == nullptr) {
            return kQzPxiFinderErrInvalidArgument;
        }
        *a_ppText = m_texts.insert(l_value.data()).first->c_str();
        return kQzPxiFinderSuccess;
    });
}

int32_t cFinderSimulator::idselMap(uint8_t* a_pMap, uint32_t* a_pSize) {
    return call("nQZPXIFINDER100_getControllerIDSELMap", 0, 0, [&](tCall&) -> int32_t {
        if (a_pSize == nullptr) {
            return kQzPxiFinderErrInvalidArgument;
        }
        tValue l_map;
        // Item 0 stands for the section's own values rather than for an item of the list.
        if (!getValue(m_library, 0, "idselMap", l_map)) {
            return kQzPxiFinderErrAttributeNotFound;
        }
        const std::string& l_bytes = l_map.data();
        const uint32_t l_needed = static_cast<uint32_t>(l_bytes.size());
        // Must be worked out before a_pSize is overwritten with the needed size. For a map of 32
        // bytes, a size of 16 returns 32 and the too-small code, and a second call with 32 gets
        // the data. An empty map succeeds even without a buffer.
        const bool l_fits = l_needed == 0 || (a_pMap != nullptr && *a_pSize >= l_needed);
        *a_pSize = l_needed;
        if (!l_fits) {
            return kQzPxiFinderErrBufferTooSmall;
        }
        if (l_needed != 0) {
            std::memcpy(a_pMap, l_bytes.data(), l_needed);
        }
        return kQzPxiFinderSuccess;
    });
}

int32_t cFinderSimulator::openDevice(uint64_t a_item) {
    return call("nQZRAVLFINDER100_openDevice", a_item, 0, [&](tCall&) -> int32_t {
        if (const int32_t l_result = checkItem(a_item, false)) {
            return l_result;
        }
        // Opens stack up per item: after two opens the device stays open until the second
        // closeDevice.
        m_devices[a_item].push_back(openHandle(m_library, "device"));
        return kQzPxiFinderSuccess;
    });
}

int32_t cFinderSimulator::closeDevice(uint64_t a_item) {
    return call("nQZRAVLFINDER100_closeDevice", a_item, 0, [&](tCall&) -> int32_t {
        // An item that left the machine may still be closed.
        const auto l_it = m_devices.find(a_item);
        if (l_it == m_devices.end()) {
            return kQzPxiFinderErrDeviceNotOpen;
        }
        // The newest open is closed first.
        closeHandle(m_library, l_it->second.back());
        l_it->second.pop_back();
        if (l_it->second.empty()) {
            m_devices.erase(l_it);
        }
        return kQzPxiFinderSuccess;
    });
}

int32_t cFinderSimulator::set(const char* a_entry, uint64_t a_item, uint32_t a_id,
                              const tValue& a_value, bool a_valid) {
    return call(a_entry, a_item, a_id, [&](tCall&) -> int32_t {
        tValue l_old;
        // Called for its checks; the old value is dropped. As the attribute must exist with the
        // type of a_value, a setter can neither create one nor change its type.
        if (const int32_t l_result = findAttribute(a_item, a_id, a_value.type(), true, &l_old)) {
            return l_result;
        }
        if (!a_valid) {
            return kQzPxiFinderErrInvalidArgument;
        }
        setValue(m_library, a_item, attributeKey(a_id), a_value);
        return kQzPxiFinderSuccess;
    });
}

int32_t cFinderSimulator::updateFirmware(uint64_t a_item, const uint8_t* a_pData, uint32_t a_size,
                                         uint32_t a_force) {
    return call("nQZRAVLFINDER100_updateFirmware", a_item, 0, [&](tCall& a_rCall) -> int32_t {
        // Set before the checks, so refused calls journal the force flag too.
        a_rCall.setDetail(std::to_string(a_force));
        if (const int32_t l_result = checkItem(a_item, true)) {
            return l_result;
        }
        if (a_pData == nullptr || a_size == 0 || a_force > 1) {
            return kQzPxiFinderErrInvalidArgument;
        }
        // Success stands when the item has no scripted result. A scripted 5 stores the image and
        // returns 5; a scripted -3 returns -3 and leaves the earlier image as it was.
        tValue l_scripted = tValue::i32(kQzPxiFinderSuccess);
        getValue(m_library, a_item, "firmwareUpdate", l_scripted);
        const int32_t l_result = static_cast<int32_t>(l_scripted.asI64());
        if (l_result >= 0) {
            setValue(
                m_library, a_item, "firmwareImage",
                tValue::bytes(std::string_view(reinterpret_cast<const char*>(a_pData), a_size)));
        }
        return l_result;
    });
}

} // namespace qzsim
