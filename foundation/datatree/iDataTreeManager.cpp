/*
 * Resolves a URI to a data-tree node by looking its scheme up in a process-wide linked list of
 * handlers and passing the rest of the URI to the match. Registrations enter the list in their
 * constructor and leave it in their destructor; the registry schemes do so here as static objects.
 * The list has no lock, so handlers must not be made or destroyed while open runs on another
 * thread. The handler's node goes to the caller, who releases it, unless the status comes back
 * with an error.
 */
#include "foundation/datatree/iDataTreeManager.h"

#include "foundation/datatree/tRegistryManager.h"
#include "foundation/datatree/tramelDebug.h"

#include <cstring>

namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000 {
namespace {

const tQzStatusLocation kNoSeparator = {__FILE__, 40, QZ_STATUS_COMPONENT,
                                        "kStatusHandlerNotFound"};
const tQzStatusLocation kNoHandler = {__FILE__, 75, QZ_STATUS_COMPONENT, "kStatusHandlerNotFound"};

// Constant-initialised, so it is ready before any registration below is made.
constinit iDataTreeManager::iHandlerRegistration* g_pFirstRegistration = nullptr;

// The registry schemes live in the translation unit of open, so that linking open from a
// static library always brings them along. Each goes to the head of the list.
tRegistryManager::tRegHandlerRegistration g_registryNative("reg://", tRegistryManager::kViewNative);
tRegistryManager::tRegHandlerRegistration g_registry32("reg32://", tRegistryManager::kView32);
tRegistryManager::tRegHandlerRegistration g_registry64("reg64://", tRegistryManager::kView64);

void reportUri(tQzJsonStatus* a_pStatus, const tQzStatusLocation& a_rLocation, const char* a_pInfo,
               const std::string& a_rUri) {
    detail::reportWithDebug(a_pStatus, kStatusHandlerNotFound, a_rLocation)
        .AddStringMember({"additionalInfo", a_pInfo})
        .AddStringMember({"URI", a_rUri.c_str()});
}

} // namespace

iDataTreeManager::iHandlerRegistration::iHandlerRegistration(const char* a_pScheme)
    : m_pNext(g_pFirstRegistration), m_pScheme(a_pScheme) {
    g_pFirstRegistration = this;
}

iDataTreeManager::iHandlerRegistration::~iHandlerRegistration() {
    // Walks the links rather than the entries, so removing the head updates g_pFirstRegistration
    // without a special case and registrations may end in any order.
    for (iHandlerRegistration** l_ppLink = &g_pFirstRegistration; *l_ppLink != nullptr;
         l_ppLink = &(*l_ppLink)->m_pNext) {
        if (*l_ppLink == this) {
            *l_ppLink = m_pNext;
            break;
        }
    }
}

iDataTreeManager::iHandlerRegistration* iDataTreeManager::iHandlerRegistration::first() {
    return g_pFirstRegistration;
}

iDataTreeManager* iDataTreeManager::open(const std::string& a_rUri, tQzJsonStatus* a_pStatus) {
    if (detail::holdsError(a_pStatus)) {
        return nullptr;
    }
    const size_t l_separator = a_rUri.find("://");
    if (a_rUri.size() < 3 || l_separator == std::string::npos) {
        reportUri(a_pStatus, kNoSeparator, "Could not find separator", a_rUri);
        return nullptr;
    }
    const size_t l_schemeLength = l_separator + 3;
    iHandlerRegistration* l_pHandler = iHandlerRegistration::first();
    while (l_pHandler != nullptr &&
           !(std::strlen(l_pHandler->scheme()) == l_schemeLength &&
             std::memcmp(l_pHandler->scheme(), a_rUri.data(), l_schemeLength) == 0)) {
        l_pHandler = l_pHandler->next();
    }
    if (l_pHandler == nullptr) {
        reportUri(a_pStatus, kNoHandler, "Could not find handler", a_rUri);
        return nullptr;
    }
    iDataTreeManager* l_pNode = l_pHandler->createManager(a_rUri.substr(l_schemeLength), a_pStatus);
    // The status decides, not the pointer: a node returned along with an error is released here,
    // so the caller never owns one after a failure.
    if (detail::holdsError(a_pStatus)) {
        nQZTRAMEL000::release(l_pNode);
        return nullptr;
    }
    return l_pNode;
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000
