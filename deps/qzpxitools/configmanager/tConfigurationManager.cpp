/*
 * Reads, checks and stores the choice of resource manager and trigger manager. The public methods
 * come in pairs that pass kResourceManager or kTriggerManager to the shared getSelection, validate
 * and store; that tKind record supplies the storage methods to call and the texts for refusals.
 * store relies on validate, which in turn uses getSelection to compare the request with the
 * present choice. Names are looked up in m_ResourceManagers and m_TriggerManagers, so with an
 * empty map only kNoneSelected passes.
 */
#include "deps/qzpxitools/configmanager/tConfigurationManager.h"

#include "deps/qzpxitools/configmanager/configurationStatus.h"
#include "deps/qzpxitools/configmanager/pxiToolsDebug.h"
#include "foundation/status/statusCodes.h"

namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000 {
namespace {

using detail::holdsError;

// The comparison is exact, and an empty text, as a missing key gives, becomes kMethodInvalid.
int32_t methodFromText(const std::string& a_rText) {
    return a_rText == kMethodUserText              ? kMethodUser
           : a_rText == kMethodResourceManagerText ? kMethodResourceManager
                                                   : kMethodInvalid;
}

bool isValidMethod(int32_t a_method) {
    return a_method == kMethodUser || a_method == kMethodResourceManager;
}

// Records -52005 with the reason and the offending text or number.
void refuseName(const char* a_pReason, const char* a_pMember, const std::string& a_rName,
                tQzJsonStatus* a_pStatus) {
    static const tQzStatusLocation kLocation = {__FILE__, __LINE__, QZ_STATUS_COMPONENT,
                                                "kQUOBEStatusInvalidParameter"};
    detail::reportWithDebug(a_pStatus, kQUOBEStatusInvalidParameter, kLocation)
        .AddStringMember({"additionalInfo", a_pReason})
        .AddStringMember({a_pMember, a_rName.c_str()});
}

void refuseMethod(const char* a_pReason, int32_t a_method, tQzJsonStatus* a_pStatus) {
    static const tQzStatusLocation kLocation = {__FILE__, __LINE__, QZ_STATUS_COMPONENT,
                                                "kQUOBEStatusInvalidParameter"};
    detail::reportWithDebug(a_pStatus, kQUOBEStatusInvalidParameter, kLocation)
        .AddStringMember({"additionalInfo", a_pReason})
        .AddIntMember({"Method", a_method});
}

// Used when name and method are each valid but the method rule in validate turns the request down,
// hence another code than for a bad name or method.
void refusePair(const char* a_pReason, tQzJsonStatus* a_pStatus) {
    static const tQzStatusLocation kLocation = {__FILE__, __LINE__, QZ_STATUS_COMPONENT, nullptr};
    detail::reportWithDebug(a_pStatus, kConfigErrorFailed, kLocation)
        .AddStringMember({"additionalInfo", a_pReason});
}

} // namespace

// An unknown name gives false without recording anything; the status is only looked at, and an
// error in it also gives false. validate is what turns an unknown name into an error.
bool tConfigurationManager::IsValidResourceManager(const std::string& a_rName,
                                                   tQzJsonStatus* a_pStatus) const {
    return !holdsError(a_pStatus) &&
           (a_rName == kNoneSelected || m_ResourceManagers.count(a_rName) != 0);
}

bool tConfigurationManager::IsValidTriggerManager(const std::string& a_rVendor,
                                                  tQzJsonStatus* a_pStatus) const {
    return !holdsError(a_pStatus) &&
           (a_rVendor == kNoneSelected || m_TriggerManagers.count(a_rVendor) != 0);
}

bool tConfigurationManager::GetResourceManager(std::string& a_rName, int32_t& a_rMethod,
                                               tQzJsonStatus* a_pStatus) {
    return getSelection(kResourceManager, a_rName, a_rMethod, a_pStatus);
}

bool tConfigurationManager::GetTriggerManager(std::string& a_rVendor, int32_t& a_rMethod,
                                              tQzJsonStatus* a_pStatus) {
    return getSelection(kTriggerManager, a_rVendor, a_rMethod, a_pStatus);
}

bool tConfigurationManager::ValidateResourceManager(const std::string& a_rName, int32_t a_method,
                                                    tQzJsonStatus* a_pStatus) {
    return validate(kResourceManager, a_rName, a_method, a_pStatus);
}

bool tConfigurationManager::ValidateTriggerManager(const std::string& a_rVendor, int32_t a_method,
                                                   tQzJsonStatus* a_pStatus) {
    return validate(kTriggerManager, a_rVendor, a_method, a_pStatus);
}

bool tConfigurationManager::SetResourceManager(const std::string& a_rName,
                                               tQzJsonStatus* a_pStatus) {
    return store(kResourceManager, a_rName, a_pStatus);
}

bool tConfigurationManager::SetTriggerManager(const std::string& a_rVendor,
                                              tQzJsonStatus* a_pStatus) {
    return store(kTriggerManager, a_rVendor, a_pStatus);
}

bool tConfigurationManager::isValid(const tKind& a_rKind, const std::string& a_rName,
                                    tQzJsonStatus* a_pStatus) const {
    return a_rKind.m_IsResourceManager ? IsValidResourceManager(a_rName, a_pStatus)
                                       : IsValidTriggerManager(a_rName, a_pStatus);
}

// False has two meanings that callers tell apart by the status. With an error, the outputs are
// untouched. Without one, the stored choice was read but is unusable, and the outputs still hold
// it: a manager no longer installed, stored with the user method, gives its name, kMethodUser and
// false.
bool tConfigurationManager::getSelection(const tKind& a_rKind, std::string& a_rName,
                                         int32_t& a_rMethod, tQzJsonStatus* a_pStatus) {
    if (holdsError(a_pStatus)) {
        return false;
    }
    // The brackets are required, since a call binds more tightly than ->*.
    std::string l_name = (m_pStorage->*a_rKind.m_pfGetName)(a_pStatus);
    const std::string l_method = (m_pStorage->*a_rKind.m_pfGetMethod)(a_pStatus);
    // One test covers both reads, because a storage operation does nothing once the status holds
    // an error.
    if (holdsError(a_pStatus)) {
        return false;
    }
    a_rName.swap(l_name);
    a_rMethod = methodFromText(l_method);
    return isValidMethod(a_rMethod) && isValid(a_rKind, a_rName, a_pStatus);
}

// Returns false either with an error, for a bad name, a bad method or a failed read, or without
// one, when the pair is valid but the present choice takes precedence. Callers have to check the
// status to know which.
bool tConfigurationManager::validate(const tKind& a_rKind, const std::string& a_rName,
                                     int32_t a_method, tQzJsonStatus* a_pStatus) {
    if (holdsError(a_pStatus)) {
        return false;
    }
    // The status was tested just above, so false here can only mean that the name is unknown.
    if (!isValid(a_rKind, a_rName, a_pStatus)) {
        refuseName(a_rKind.m_pInvalidName, a_rKind.m_pNameMember, a_rName, a_pStatus);
        return false;
    }
    // Must precede the >= comparison below, which makes sense only between known method numbers.
    if (!isValidMethod(a_method)) {
        refuseMethod(a_rKind.m_pInvalidMethod, a_method, a_pStatus);
        return false;
    }
    std::string l_current;
    int32_t l_currentMethod = kMethodInvalid;
    // A usable present choice limits the new one: its method number must not be lower than the
    // requested one, so equal methods always pass. For the resource manager the same name passes
    // whatever the methods are.
    if (getSelection(a_rKind, l_current, l_currentMethod, a_pStatus)) {
        // Only the resource manager may be named again by a resource manager.
        return (a_rKind.m_IsResourceManager && l_current == a_rName) || l_currentMethod >= a_method;
    }
    // Reached when the present choice could not be read, which is a failure, or is unusable, in
    // which case it blocks nothing and any valid pair is accepted.
    return !holdsError(a_pStatus);
}

// Always stores with the user method. True means that the choice is now in the storage, whether
// written by this call or found there already.
bool tConfigurationManager::store(const tKind& a_rKind, const std::string& a_rName,
                                  tQzJsonStatus* a_pStatus) {
    if (holdsError(a_pStatus)) {
        return false;
    }
    if (!validate(a_rKind, a_rName, kMethodUser, a_pStatus)) {
        // A refusal by the method rule must not pass for a stored choice.
        if (!holdsError(a_pStatus)) {
            refusePair(a_rKind.m_pInvalidPair, a_pStatus);
        }
        return false;
    }
    std::string l_current;
    int32_t l_currentMethod = kMethodInvalid;
    // The result is ignored on purpose: false without an error still fills both variables, and the
    // comparison below needs nothing more.
    getSelection(a_rKind, l_current, l_currentMethod, a_pStatus);
    if (holdsError(a_pStatus)) {
        return false;
    }
    // Spares a needless save of the file. Both parts must match: the same name stored with the
    // resource-manager method is written again so that the method becomes the user's.
    if (l_current == a_rName && l_currentMethod == kMethodUser) {
        return true;
    }
    (m_pStorage->*a_rKind.m_pfSet)(a_rName, kMethodUserText, a_pStatus);
    return !holdsError(a_pStatus);
}

// The values are matched to the members of tKind by position, so their order must follow its
// declaration; swapping two texts or the two getters would still compile.
const tConfigurationManager::tKind tConfigurationManager::kResourceManager = {
    true,
    &iConfigurationStorage::GetResourceManagerName,
    &iConfigurationStorage::GetResourceManagerMethod,
    &iConfigurationStorage::SetResourceManager,
    "Invalid Resman name",
    "Name",
    "Invalid Resman Config Method",
    "Invalid Name/Method Pair",
};

// The leading false makes isValid search the trigger managers and takes away the same-name
// exception in validate. "Vendor" is the member name under which a refused text is reported.
const tConfigurationManager::tKind tConfigurationManager::kTriggerManager = {
    false,
    &iConfigurationStorage::GetTriggerManagerVendor,
    &iConfigurationStorage::GetTriggerManagerMethod,
    &iConfigurationStorage::SetTriggerManager,
    "Invalid Trigman Vendor",
    "Vendor",
    "Invalid Trigman Config Method",
    "Invalid Vendor/Method pair",
};

} // namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000
