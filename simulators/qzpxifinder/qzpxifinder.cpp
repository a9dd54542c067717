// The exported entry points of the simulated finder library, built under the file name that
// QZPXIFINDER_LIBRARY gives.
#include "simulators/qzpxifinder/cFinderSimulator.h"

using qzsim::tType;
using qzsim::tValue;

namespace {

// Made when the library is loaded and destroyed when it is unloaded.
qzsim::cFinderSimulator g_simulator(QZPXIFINDER_LIBRARY);

} // namespace

extern "C" {

int32_t nQZPXIFINDER100_openList(uint32_t* a_pCount, uint64_t* a_pList) {
    return g_simulator.openList(a_pCount, a_pList);
}

int32_t nQZPXIFINDER100_closeList(uint64_t a_list) {
    return g_simulator.closeList(a_list);
}

int32_t nQZPXIFINDER100_getNthItem(uint64_t a_list, uint32_t a_index, uint64_t* a_pItem) {
    return g_simulator.nthItem(a_list, a_index, a_pItem);
}

// The entry name goes along because getNumber serves several entry points and journals under the
// name it is given. The false means that the item need not be opened first.
int32_t nQZPXIFINDER100_getU32Attribute(uint64_t a_item, uint32_t a_attributeId,
                                        uint32_t* a_pValue) {
    return g_simulator.getNumber("nQZPXIFINDER100_getU32Attribute", false, a_item, a_attributeId,
                                 tType::kU32, a_pValue);
}

// The text behind the returned pointer belongs to the library; the caller must not free or change
// it.
int32_t nQZPXIFINDER100_getStringAttribute(uint64_t a_item, uint32_t a_attributeId,
                                           const char** a_ppText) {
    return g_simulator.getText(a_item, a_attributeId, a_ppText);
}

// a_pSize is read as the buffer's size and written with the size needed, so it must be set before
// each call.
int32_t nQZPXIFINDER100_getControllerIDSELMap(uint8_t* a_pMap, uint32_t* a_pSize) {
    return g_simulator.idselMap(a_pMap, a_pSize);
}

int32_t nQZRAVLFINDER100_openDevice(uint64_t a_item) {
    return g_simulator.openDevice(a_item);
}

int32_t nQZRAVLFINDER100_closeDevice(uint64_t a_item) {
    return g_simulator.closeDevice(a_item);
}

// Unlike the u32 getter this one passes true, so the item must have been opened with openDevice.
int32_t nQZRAVLFINDER100_getDoubleAttribute(uint64_t a_item, uint32_t a_attributeId,
                                            double* a_pValue) {
    return g_simulator.getNumber("nQZRAVLFINDER100_getDoubleAttribute", true, a_item, a_attributeId,
                                 tType::kDouble, a_pValue);
}

// The tValue built here carries the type that the attribute must already have.
int32_t nQZRAVLFINDER100_setU32Attribute(uint64_t a_item, uint32_t a_attributeId,
                                         uint32_t a_value) {
    return g_simulator.set("nQZRAVLFINDER100_setU32Attribute", a_item, a_attributeId,
                           tValue::u32(a_value));
}

// A text value cannot be built from a null pointer, so an empty text takes its place and the last
// argument tells set() to refuse the call. A real empty text passes true there and is stored.
int32_t nQZRAVLFINDER100_setStringAttribute(uint64_t a_item, uint32_t a_attributeId,
                                            const char* a_text) {
    return g_simulator.set("nQZRAVLFINDER100_setStringAttribute", a_item, a_attributeId,
                           tValue::text(a_text != nullptr ? a_text : ""), a_text != nullptr);
}

int32_t nQZRAVLFINDER100_setDoubleAttribute(uint64_t a_item, uint32_t a_attributeId,
                                            double a_value) {
    return g_simulator.set("nQZRAVLFINDER100_setDoubleAttribute", a_item, a_attributeId,
                           tValue::real(a_value));
}

// a_size bytes must be readable at a_pData, as an accepted image is copied whole.
int32_t nQZRAVLFINDER100_updateFirmware(uint64_t a_item, const uint8_t* a_pData, uint32_t a_size,
                                        uint32_t a_force) {
    return g_simulator.updateFirmware(a_item, a_pData, a_size, a_force);
}

} // extern "C"
