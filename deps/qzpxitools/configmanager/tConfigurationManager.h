// The rules of the PXISA resource-manager and trigger-manager selection over a configuration
// storage: which names may be chosen, whether a choice may replace the current one, and how the
// user's choice is stored.
//
// A choice by the user (method 0) may always replace the current one; a choice by a resource
// manager (method 1) only a choice that a resource manager made, or, for the resource manager,
// the same name again. A current selection with an unknown name or method counts as none.
#pragma once

#include "deps/qzpxitools/configmanager/iConfigurationStorage.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000 {

// Selection methods, stored as "Method" texts.
enum : int32_t {
    kMethodUser = 0,            // "User"
    kMethodResourceManager = 1, // "Resource Manager"
    kMethodInvalid = 2,         // any other text, the empty one included
};

inline constexpr char kMethodUserText[] = "User";
inline constexpr char kMethodResourceManagerText[] = "Resource Manager";
// The name and vendor that select nothing; always valid.
inline constexpr char kNoneSelected[] = "None";

// Every operation returns false and changes nothing when the status already holds an error.
// The storage is set, and both maps filled, before the operations that read the selection.
class tConfigurationManager {
public:
    explicit tConfigurationManager(iConfigurationStorage* a_pStorage = nullptr)
        : m_pStorage(a_pStorage) {}

    void setStorage(iConfigurationStorage* a_pStorage) { m_pStorage = a_pStorage; }
    iConfigurationStorage* storage() const { return m_pStorage; }
    // Filled once by the creator, through the storage's GetResourceManagers and
    // GetTriggerManagers.
    tResourceManagerMap& resourceManagers() { return m_ResourceManagers; }
    tTriggerManagerMap& triggerManagers() { return m_TriggerManagers; }

    // "None" or an installed name; no status change.
    bool IsValidResourceManager(const std::string& a_rName, tQzJsonStatus* a_pStatus) const;
    bool IsValidTriggerManager(const std::string& a_rVendor, tQzJsonStatus* a_pStatus) const;

    // The current selection and its method code; true when the method is 0 or 1 and the name
    // is valid.
    bool GetResourceManager(std::string& a_rName, int32_t& a_rMethod, tQzJsonStatus* a_pStatus);
    bool GetTriggerManager(std::string& a_rVendor, int32_t& a_rMethod, tQzJsonStatus* a_pStatus);

    // Whether the name may now be selected with the method; -52005 for a name that is neither
    // "None" nor installed and for a method other than 0 and 1. A refusal by the method rule
    // records nothing.
    bool ValidateResourceManager(const std::string& a_rName, int32_t a_method,
                                 tQzJsonStatus* a_pStatus);
    // The same; the current vendor plays no part in the method rule.
    bool ValidateTriggerManager(const std::string& a_rVendor, int32_t a_method,
                                tQzJsonStatus* a_pStatus);

    // Stores the user's choice with the method "User"; nothing is written when the file holds
    // that name with "User" already. Refused names record the validation's -52005 (a refusal
    // without one -50003); storage errors end it with their code. True when the status holds
    // no error.
    bool SetResourceManager(const std::string& a_rName, tQzJsonStatus* a_pStatus);
    bool SetTriggerManager(const std::string& a_rVendor, tQzJsonStatus* a_pStatus);

private:
    // What tells the resource-manager selection from the trigger-manager one.
    struct tKind {
        bool m_IsResourceManager;
        std::string (iConfigurationStorage::*m_pfGetName)(tQzJsonStatus*);
        std::string (iConfigurationStorage::*m_pfGetMethod)(tQzJsonStatus*);
        void (iConfigurationStorage::*m_pfSet)(const std::string&, const std::string&,
                                               tQzJsonStatus*);
        const char* m_pInvalidName;
        const char* m_pNameMember;
        const char* m_pInvalidMethod;
        const char* m_pInvalidPair;
    };
    static const tKind kResourceManager;
    static const tKind kTriggerManager;

    bool isValid(const tKind& a_rKind, const std::string& a_rName, tQzJsonStatus* a_pStatus) const;
    bool getSelection(const tKind& a_rKind, std::string& a_rName, int32_t& a_rMethod,
                      tQzJsonStatus* a_pStatus);
    bool validate(const tKind& a_rKind, const std::string& a_rName, int32_t a_method,
                  tQzJsonStatus* a_pStatus);
    bool store(const tKind& a_rKind, const std::string& a_rName, tQzJsonStatus* a_pStatus);

    iConfigurationStorage* m_pStorage; // not owned
    tResourceManagerMap m_ResourceManagers;
    tTriggerManagerMap m_TriggerManagers;
};

} // namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000
