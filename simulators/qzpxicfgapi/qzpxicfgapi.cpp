// The exported entry points of the simulated "qzpxicfgapi.dll".
#include "simulators/qzpxicfgapi/cCfgApiSimulator.h"

namespace {

// Made when the library is loaded and destroyed when it is unloaded.
qzsim::cCfgApiSimulator g_simulator;

} // namespace

extern "C" {

// Every entry point forwards to the one g_simulator, so all callers in the process share its
// sessions and its queue. The return value carries only a status; the new handle comes back
// through a_pSession.
int32_t QzPxiCfgApi_Initialize(uint64_t* a_pSession) {
    return g_simulator.initialize(a_pSession);
}

// This can block while a callback of the session runs on another thread, so the caller must not
// hold a lock which that callback needs.
int32_t QzPxiCfgApi_Finalize(uint64_t a_session) {
    return g_simulator.finalize(a_session);
}

int32_t QzPxiCfgApi_ReenumerateSystem(uint64_t a_session) {
    return g_simulator.reenumerateSystem(a_session);
}

// A null a_pFilter is passed on as null, because having no filter is part of the registration's
// identity and has to be repeated to unregister it.
int32_t QzPxiCfgApi_RegisterNotificationHandler(uint64_t a_session, uint32_t a_kind,
                                                const tQzPxiCfgApiNotificationFilter* a_pFilter,
                                                tQzPxiCfgApiCallback a_callback, void* a_pContext) {
    return g_simulator.registerHandler(a_session, a_kind, a_pFilter, a_callback, a_pContext);
}

// All four values must equal those given at registration. Since this waits for a callback running
// elsewhere, the context may be released once it has returned.
int32_t QzPxiCfgApi_UnregisterNotificationHandler(uint64_t a_session, uint32_t a_kind,
                                                  const tQzPxiCfgApiNotificationFilter* a_pFilter,
                                                  tQzPxiCfgApiCallback a_callback,
                                                  void* a_pContext) {
    return g_simulator.unregisterHandler(a_session, a_kind, a_pFilter, a_callback, a_pContext);
}

// Called from a callback, it returns without waiting, so later notifications may still be queued
// then.
int32_t QzPxiCfgApi_FlushNotificationQueue(uint64_t a_session) {
    return g_simulator.flush(a_session);
}

// Shares its flag selection with the list call, so it can size that call's array.
int32_t QzPxiCfgApi_GetComponentCount(uint64_t a_session, uint32_t a_itemTypeFlags,
                                      uint32_t* a_pCount) {
    return g_simulator.componentCount(a_session, a_itemTypeFlags, a_pCount);
}

int32_t QzPxiCfgApi_GetComponentList(uint64_t a_session, uint32_t a_itemTypeFlags,
                                     uint64_t* a_pItems, uint32_t* a_pCount) {
    return g_simulator.componentList(a_session, a_itemTypeFlags, a_pItems, a_pCount);
}

int32_t QzPxiCfgApi_GetChassisOrControllerRoot(uint64_t a_session, uint64_t a_item,
                                               uint64_t* a_pRoot) {
    return g_simulator.root(a_session, a_item, a_pRoot);
}

// Uses the narrower mask 0x14: an item with only flag 0x08 is not found here, though 0x3C lets it
// count as a chassis's controller.
int32_t QzPxiCfgApi_GetController(uint64_t a_session, uint64_t* a_pController) {
    return g_simulator.controller(a_session, a_pController);
}

int32_t QzPxiCfgApi_GetControllerFromChassis(uint64_t a_session, uint64_t a_chassis,
                                             uint64_t* a_pController) {
    return g_simulator.controllerFromChassis(a_session, a_chassis, a_pController);
}

int32_t QzPxiCfgApi_GetDeviceBusDevFunc(uint64_t a_session, uint64_t a_item, uint8_t* a_pBus,
                                        uint8_t* a_pDevice, uint8_t* a_pFunction) {
    return g_simulator.busDevFunc(a_session, a_item, a_pBus, a_pDevice, a_pFunction);
}

int32_t QzPxiCfgApi_GetChassis(uint64_t a_session, uint32_t a_chassisNumber, uint64_t* a_pChassis) {
    return g_simulator.chassisByNumber(a_session, a_chassisNumber, a_pChassis);
}

// A chassis passed as a_item is answered with itself, not with its parent.
int32_t QzPxiCfgApi_GetContainingChassis(uint64_t a_session, uint64_t a_item,
                                         uint64_t* a_pChassis) {
    return g_simulator.containingChassis(a_session, a_item, a_pChassis);
}

int32_t QzPxiCfgApi_IdentifyPxi1Chassis(uint64_t a_session, uint64_t a_chassis,
                                        const char* a_vendor, const char* a_model) {
    return g_simulator.identifyPxi1Chassis(a_session, a_chassis, a_vendor, a_model);
}

// Membership is tested by mask: flags 0x040 share a bit with 0xEC0 and count, flags 0x100 share
// none and are left out.
int32_t QzPxiCfgApi_GetContainedPeripherals(uint64_t a_session, uint64_t a_chassis,
                                            uint64_t* a_pItems, uint32_t* a_pCount) {
    return g_simulator.containedPeripherals(a_session, a_chassis, a_pItems, a_pCount);
}

int32_t QzPxiCfgApi_GetChassisBusList(uint64_t a_session, uint64_t a_chassis, uint8_t* a_pBuses,
                                      uint32_t* a_pCount) {
    return g_simulator.chassisBusList(a_session, a_chassis, a_pBuses, a_pCount);
}

int32_t QzPxiCfgApi_GetAttribute(uint64_t a_session, uint64_t a_item, uint32_t a_attributeId,
                                 void* a_pValue, uint32_t* a_pSize) {
    return g_simulator.getAttribute(a_session, a_item, a_attributeId, a_pValue, a_pSize);
}

// No size travels with a_pValue, so the buffer must fit the type of the attribute that the id
// names.
int32_t QzPxiCfgApi_SetAttribute(uint64_t a_session, uint64_t a_item, uint32_t a_attributeId,
                                 const void* a_pValue) {
    return g_simulator.setAttribute(a_session, a_item, a_attributeId, a_pValue);
}

// A later success does not reset the stored status; it stays until another failure replaces it or
// ClearStatus is called.
int32_t QzPxiCfgApi_GetLastStatus(uint64_t a_session, int32_t* a_pStatus) {
    return g_simulator.lastStatus(a_session, a_pStatus);
}

int32_t QzPxiCfgApi_ClearStatus(uint64_t a_session) {
    return g_simulator.clearStatus(a_session);
}

} // extern "C"
