// A system cache over the simulated configuration and Brel manager libraries, with a notifier
// that records what reaches the host, and the test's objects of tTestObject.
#pragma once

#include "tests/source/object_hierarchy/tTestObject.h"
#include "tests/support/DataFolder.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include "source/features/notifications/cKorbelNotifier.h"
#include "source/object_hierarchy/cPxiSystemCache.h"

#include "simulators/qzsimctl/qzsimctl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qztest {

inline constexpr const char* kCfgApiLibrary = "qzpxicfgapi.dll";
inline constexpr const char* kBrelLibrary = "qzbrelmgr.dll";

// Records the host events; whether each came with a clean status.
class tRecordingNotifier : public sys::cKorbelNotifier {
public:
    struct tEvent {
        uint32_t code;
        std::u16string name;
        bool cleanStatus;
        bool operator==(const tEvent&) const = default;
    };

    void notifyItemAdded(const qz::olm::WideString& a_rName,
                         nQZQUOBES100::tStatus* a_pStatus) override {
        add(1, a_rName, a_pStatus);
    }
    void notifyItemRemoved(const qz::olm::WideString& a_rName,
                           nQZQUOBES100::tStatus* a_pStatus) override {
        add(2, a_rName, a_pStatus);
    }
    void notifyItemChanged(const qz::olm::WideString& a_rName,
                           nQZQUOBES100::tStatus* a_pStatus) override {
        add(3, a_rName, a_pStatus);
    }
    void requestRerun() override { ++m_rerunRequests; }

    int rerunRequests() const { return m_rerunRequests.load(); }

    std::vector<tEvent> events() const {
        std::lock_guard l_guard(m_lock);
        return m_events;
    }
    // The events once there are at least a_count of them, or those there are after a minute.
    std::vector<tEvent> waitForEvents(size_t a_count) const {
        std::unique_lock l_guard(m_lock);
        m_changed.wait_for(l_guard, std::chrono::minutes(1),
                           [&] { return m_events.size() >= a_count; });
        return m_events;
    }

private:
    void add(uint32_t a_code, const qz::olm::WideString& a_rName,
             const nQZQUOBES100::tStatus* a_pStatus) {
        std::lock_guard l_guard(m_lock);
        m_events.push_back({a_code, std::u16string(a_rName.view()), a_pStatus->code == 0});
        m_changed.notify_all();
    }

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<tEvent> m_events;
    std::atomic<int> m_rerunRequests{0};
};

using qztest::appDataFolder;
inline std::string simChassisFilePath() {
    return appDataFolder() / "Carvell/PXI/simChassis.config";
}
// Replaces the file's text (the folders are made when missing).
inline void writeSimChassisFile(std::string_view a_text) {
    appDataFolder().write("Carvell/PXI/simChassis.config", a_text);
}

// Values of a bag; a missing or mistyped value fails the test.
inline bool holds(IkzSysPropertyBag4* a_pBag, uint32_t a_tag) {
    return a_pBag->HasProperty(a_tag) == S_OK;
}
inline uint32_t ulongOf(IkzSysPropertyBag4* a_pBag, uint32_t a_tag) {
    ULONG l_value = 0;
    EXPECT_EQ(a_pBag->GetULong(a_tag, &l_value), S_OK) << std::hex << a_tag;
    return l_value;
}
inline int32_t longOf(IkzSysPropertyBag4* a_pBag, uint32_t a_tag) {
    LONG l_value = 0;
    EXPECT_EQ(a_pBag->GetLong(a_tag, &l_value), S_OK) << std::hex << a_tag;
    return l_value;
}
inline bool boolOf(IkzSysPropertyBag4* a_pBag, uint32_t a_tag) {
    BOOL l_value = FALSE;
    EXPECT_EQ(a_pBag->GetBool(a_tag, &l_value), S_OK) << std::hex << a_tag;
    return l_value != FALSE;
}
inline std::string textOf(IkzSysPropertyBag4* a_pBag, uint32_t a_tag) {
    std::string l_text;
    nQZQUOBES100::tStatus l_status;
    sys::getHostStringProperty(a_pBag, a_tag, l_text, &l_status);
    EXPECT_EQ(l_status.code, 0) << std::hex << a_tag;
    return l_text;
}

// The owner's steps at the end: uninitialize, then delete.
struct tUninitializeAndDelete {
    void operator()(tTestObject* a_pObject) const {
        a_pObject->uninitialize();
        delete a_pObject;
    }
};
using tObjectPtr = std::unique_ptr<tTestObject, tUninitializeAndDelete>;

class CacheFixture : public ::testing::Test {
protected:
    // An empty simulated-chassis file in the machine's data folder.
    CacheFixture() { writeSimChassisFile(""); }

    // Loads the machine and builds the cache as the process-wide one.
    void start(std::string_view a_machine) {
        ASSERT_TRUE(loadMachine(m_folder, a_machine));
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI, 1);
        nQZQUOBES100::tStatus l_status;
        m_pCache = std::make_unique<sys::cPxiSystemCache>(&m_notifier, &l_status);
        ASSERT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
        sys::cPxiSystemCache::setInstance(m_pCache.get());
    }
    void TearDown() override {
        sys::cPxiSystemCache::setInstance(nullptr);
        m_pCache.reset();
        unsetenv("QZ_LIBRARY_PATH");
        qzsim_reset();
    }

    // An object of the cache, constructed without error.
    tObjectPtr make(uint64_t a_item) {
        nQZQUOBES100::tStatus l_status;
        tObjectPtr l_pObject(new tTestObject(m_pCache.get(), a_item, &l_status));
        EXPECT_EQ(l_status.code, 0);
        return l_pObject;
    }
    tObjectPtr make(const char* a_pItemName) {
        return make(qzsim_itemHandle(kCfgApiLibrary, a_pItemName));
    }

    // Waits until the configuration library has delivered what it queued so far.
    void flushNotifications() {
        nQZQUOBES100::tStatus l_status;
        m_pCache->getConfigApi()->FlushNotificationQueue(&l_status);
        EXPECT_EQ(l_status.code, 0);
    }

    TempFolder m_folder;
    tRecordingNotifier m_notifier;
    std::unique_ptr<sys::cPxiSystemCache> m_pCache;
};

} // namespace qztest
