// The PXISA configuration file: "configuration.ini" in the "PXISA" folder of the common
// application-data folder, read and written under a whole-file lock that every program
// honouring it shares.
//
//   [ResourceManager]            [TriggerManager]
//   Name = "<name or None>"      Vendor = "<vendor or None>"
//   Method = "User"              Method = "Resource Manager"
//
// Names compare case-sensitively; other sections and keys are kept and written back.
#pragma once

#include "deps/qzpxitools/configmanager/iConfigurationStorage.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct tQzIniDocument;

namespace qzfiskel {
class tFileLock;
}

namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000 {

class tConfigurationStorage : public iConfigurationStorage {
public:
    // How long Open waits for the file lock, and the step between two attempts.
    static constexpr uint32_t kLockBudgetMs = 5000;
    static constexpr uint32_t kLockStepMs = 50;

    // Creates the empty document (-50352 when it cannot); the writable flag is fixed here.
    tConfigurationStorage(bool a_writable, tQzJsonStatus* a_pStatus);
    tConfigurationStorage(const tConfigurationStorage&) = delete;
    tConfigurationStorage& operator=(const tConfigurationStorage&) = delete;
    // Releases the file lock and closes the file.
    ~tConfigurationStorage() override;

    // Opens the file once: writable, for reading and appending, created when missing, under an
    // exclusive lock; read-only, for reading, under a shared lock. The lock is held until the
    // storage is destroyed. Failures: -50202 without the application-data folder (also when it
    // does not exist), -50204 when the file cannot be opened (the C error and the path in the
    // details), -52000, -26808 when another holder keeps the lock for 5 s, or the read's
    // mapped code. After a failure the file is closed again and the storage only refuses.
    void Open(tQzJsonStatus* a_pStatus);

    std::string GetResourceManagerName(tQzJsonStatus* a_pStatus) override;
    std::string GetResourceManagerMethod(tQzJsonStatus* a_pStatus) override;
    // Read-only: -50208. Otherwise stores both values between double quotes and saves.
    void SetResourceManager(const std::string& a_rName, const std::string& a_rMethod,
                            tQzJsonStatus* a_pStatus) override;
    void GetResourceManagers(tResourceManagerMap& a_rMap, tQzJsonStatus* a_pStatus) override;

    std::string GetTriggerManagerVendor(tQzJsonStatus* a_pStatus) override;
    std::string GetTriggerManagerMethod(tQzJsonStatus* a_pStatus) override;
    void SetTriggerManager(const std::string& a_rVendor, const std::string& a_rMethod,
                           tQzJsonStatus* a_pStatus) override;
    void GetTriggerManagers(tTriggerManagerMap& a_rMap, tQzJsonStatus* a_pStatus) override;

    // Removes a whole section and saves. False when the storage is read-only (-50208), when
    // there is no such section (nothing written) or when the save failed.
    bool RemoveSection(const std::string& a_rSection, tQzJsonStatus* a_pStatus);

    // Test hook: replaces the sleep between two lock attempts (milliseconds); null restores it.
    using tLockWait = void (*)(uint32_t a_milliseconds);
    static void setLockWait(tLockWait a_pfWait);

private:
    struct tDocumentDeleter {
        void operator()(tQzIniDocument* a_pDocument) const;
    };
    struct tFileLockDeleter {
        void operator()(qzfiskel::tFileLock* a_pLock) const;
    };

    bool buildPath(tQzJsonStatus* a_pStatus);
    bool openStream(tQzJsonStatus* a_pStatus);
    bool lockFile(tQzJsonStatus* a_pStatus);
    void closeFile();
    std::string getValue(const char* a_pSection, const char* a_pKey, tQzJsonStatus* a_pStatus);
    void setSelection(const char* a_pSection, const char* a_pKey, const std::string& a_rValue,
                      const std::string& a_rMethod, tQzJsonStatus* a_pStatus);
    bool refuseReadOnly(tQzJsonStatus* a_pStatus);
    // Writes the document over the file's content.
    void Save(tQzJsonStatus* a_pStatus);

    std::unique_ptr<tQzIniDocument, tDocumentDeleter> m_pDocument;
    std::string m_Path;
    std::unique_ptr<qzfiskel::tFileLock, tFileLockDeleter> m_pFileLock;
    bool m_Locked = false;
    FILE* m_pStream = nullptr;
    const bool m_Writable;
};

} // namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000
