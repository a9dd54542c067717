// The update protocol and its thread, on a small updatable object of the test's own: an iObject
// that is also a cFirmwareUpdate, against the simulated configuration library (and, for the
// switch-EEPROM section, the system module, PCI bridge library and controller).
#include "source/features/firmware/cFirmwareUpdate.h"

#include "source/object_hierarchy/iObject.h"

#include "tests/source/features/firmware/switchEepromMachine.h"
#include "tests/source/features/firmware/tStateReportingUpdate.h"
#include "tests/support/FirmwareImageBuilder.h"
#include "tests/support/MemoryBinaryImage.h"

#include "platform/elevation.h"
#include "platform/sync.h"
#include "platform/wintypes.h"
#include "simulators/qzsimctl/qzsimctl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nQZPXISYSEXPERT_4_0_1::cFirmwareUpdate;
using nQZPXISYSEXPERT_4_0_1::iObject;
using nQZPXISYSEXPERT_4_0_1::kInvalidFileMessage;
using nQZPXISYSEXPERT_4_0_1::kPowerCycleMessage;
using nQZQUOBES100::tStatus;
using qztest::FirmwareImageBuilder;

using qztest::kCfgLib;
constexpr int32_t kChecksum = static_cast<int32_t>(KZ_E_FW_CHECKSUM);
constexpr int32_t kVendorModel = static_cast<int32_t>(KZ_E_FW_VENDOR_MODEL);
constexpr int32_t kRefused = static_cast<int32_t>(KZ_E_UPDATE_REFUSED);
constexpr int32_t kBusy = static_cast<int32_t>(KZ_E_UPDATE_BUSY);
constexpr int32_t kNotSupported = static_cast<int32_t>(KZ_E_NOT_SUPPORTED);

// What the update thread handed to the object, in order.
struct tCall {
    std::string what; // the target, or "complete"
    std::string data;
    // Stays false in a "complete" record, because onUpdateComplete is given no force flag.
    bool force;
    std::string packageVersion;
};

// An updatable object of the test's own. Each section's data is recorded; a section can be made
// to fail, with or without the object setting the failed state itself.
class tUpdatable : public iObject, public qztest::tStateReportingUpdate {
public:
    tUpdatable(nQzPxiCfgWrapper::cCfgApiWrapper* a_pCfgApi, uint64_t a_Item, tStatus* a_pStatus)
        : iObject(nullptr, a_Item, a_pStatus), tStateReportingUpdate(a_pStatus),
          m_pCfgApi(a_pCfgApi) {}
    // The update thread uses both halves: it ends first.
    ~tUpdatable() override { uninitialize(); }

    nQzPxiCfgWrapper::cCfgApiWrapper* getConfigApi() override { return m_pCfgApi; }
    void initializeCategory(tStatus*) override {}

    // The base's answer is kept and m_allowed is combined with it, so a test can turn a yes into a
    // no but never a no into a yes.
    void isUpdateAllowed(bool& a_rAllowed, tStatus* a_pStatus) override {
        cFirmwareUpdate::isUpdateAllowed(a_rAllowed, a_pStatus);
        a_rAllowed = a_rAllowed && m_allowed;
    }
    // Records the call first and fails afterwards, so a failing section still shows up in calls().
    // The index is the length of m_calls before the push, which counts completions and the
    // sections of earlier updates of the same object too.
    void updateTarget(const uint8_t* a_pData, uint32_t a_ByteCount, bool a_Force,
                      const std::string& a_Target, const std::string& a_PackageVersion,
                      tStatus* a_pStatus) override {
        size_t l_index = 0;
        {
            std::lock_guard<std::mutex> l_lock(m_lock);
            l_index = m_calls.size();
            // The explicit byte count keeps NUL bytes inside the data; the "se\0ond" section
            // depends on it.
            m_calls.push_back({a_Target,
                               std::string(reinterpret_cast<const char*>(a_pData), a_ByteCount),
                               a_Force, a_PackageVersion});
        }
        if (l_index == m_failAt) {
            a_pStatus->setCode(m_failCode, "test", "updateTarget", 1);
            // Without this the state is left busy although the status holds an error, and ending
            // the update in failure is then up to the thread.
            if (m_failSetsState) {
                setState(kStateFailed, kUpdateFailedText, a_pStatus);
            }
        }
    }
    void onUpdateComplete(const std::string& a_PackageVersion, tStatus* a_pStatus) override {
        {
            std::lock_guard<std::mutex> l_lock(m_lock);
            m_calls.push_back({"complete", "", false, a_PackageVersion});
        }
        // Returns before setState, so a failing completion also leaves the state busy, with the
        // error in the status alone.
        if (m_completeCode != 0) {
            a_pStatus->setCode(m_completeCode, "test", "onUpdateComplete", 1);
            return;
        }
        setState(kStateFinished, kPowerCycleMessage, a_pStatus);
    }
    // The code set here comes back as startUpdate's own result. Both a positive one (the warning
    // 1) and a negative one (the refusal -8) keep the sections from being written.
    void checkVersion(bool a_Force, const std::string& a_PackageVersion,
                      tStatus* a_pStatus) override {
        m_versionChecks.push_back(std::string(a_Force ? "force " : "") + a_PackageVersion);
        if (m_versionCode != 0) {
            a_pStatus->setCode(m_versionCode, "test", "checkVersion", 1);
        }
    }

    // After the thread has been joined.
    std::vector<tCall> calls() {
        std::lock_guard<std::mutex> l_lock(m_lock);
        // Returns a copy, so the caller can walk it after the lock is gone.
        return m_calls;
    }
    int32_t state() {
        int32_t l_state = 0;
        int32_t l_progress = 0;
        std::u16string l_message;
        tStatus l_status;
        getState(l_state, l_message, l_progress, &l_status);
        return l_state;
    }
    // Waits until the update is no longer busy.
    bool waitIdle() {
        // Gives up after 20000 polls with a 1 ms sleep each, so a stuck update fails the test
        // after some 20 seconds instead of hanging it. This waits for the state only: the thread
        // object stays, with its hold on the image, until uninitialize.
        for (int l_i = 0; l_i < 20000 && isBusyState(state()); ++l_i) {
            qzplat::sleepMs(1);
        }
        return !isBusyState(state());
    }

    static constexpr char16_t kUpdateFailedText[] = u"section failed";

    // These switches have no lock although the update thread reads some of them, so set them only
    // while no update is running.
    bool m_allowed = true;
    // The zero-based index of the call that fails; SIZE_MAX is never reached, so by default none
    // does.
    size_t m_failAt = SIZE_MAX;
    int32_t m_failCode = -7;
    bool m_failSetsState = false;
    int32_t m_completeCode = 0;
    int32_t m_versionCode = 0;
    std::vector<std::string> m_versionChecks;

private:
    // Borrowed: the fixture owns the wrapper and must keep it alive longer than this object.
    nQzPxiCfgWrapper::cCfgApiWrapper* m_pCfgApi;
    // Guards m_calls, which the update thread appends to and the test reads.
    std::mutex m_lock;
    std::vector<tCall> m_calls;
};

// Gives each test a fresh object on the simulated machine, in an elevated process. The helpers
// split an update into its steps: request hands out an id, start uses it up, uninitialize joins
// the thread, and report reads the outcome as a host would.
class FirmwareUpdate : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs; it copes because
        // resetting an empty unique_ptr does nothing.
        ASSERT_TRUE(qztest::loadSwitchEepromMachine(m_folder));
        // Has to precede the wrapper's construction and Initialize, which are meant to run against
        // the simulated configuration library.
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI, 1);
        // Requests from a process that is not elevated are refused with KZ_E_UPDATE_REFUSED, so
        // nearly every test here relies on this line.
        qzplat::setProcessElevated(true);
        tStatus l_status;
        m_pCfgApi = std::make_unique<nQzPxiCfgWrapper::cCfgApiWrapper>(&l_status);
        m_pCfgApi->Initialize(&l_status);
        m_pObject = std::make_unique<tUpdatable>(m_pCfgApi.get(),
                                                 qzsim_itemHandle(kCfgLib, "device"), &l_status);
        ASSERT_EQ(l_status.code, 0);
    }
    void TearDown() override {
        // The object goes first: its destructor ends the update thread, and it holds a plain
        // pointer to the wrapper released next.
        m_pObject.reset();
        m_pCfgApi.reset();
        qzplat::clearProcessElevated();
        unsetenv("QZ_LIBRARY_PATH");
        qztest::clearSwitchEepromMachine();
    }

    using tImage = qztest::MemoryBinaryImage::tObject;
    // Holds the test's own reference to an image and expects it to be the last one on destruction.
    // A test that starts an update must therefore call uninitialize before this goes out of scope.
    // A request alone needs no such call, since it keeps no reference.
    struct tImageRef {
        explicit tImageRef(const std::string& a_bytes)
            : p(qztest::MemoryBinaryImage::create(a_bytes)) {}
        ~tImageRef() { EXPECT_EQ(p->Release(), 0u) << "every other reference is released"; }
        tImage* p;
    };

    // The defaults, method 1 with type ".bin", are the combination whose image is checked. a_rId
    // is written only when the request succeeds.
    int32_t request(std::u16string& a_rId, tImage* a_pImage, uint32_t a_method = 1,
                    const char16_t* a_pType = u".bin") {
        tStatus l_status;
        m_pObject->requestUpdate(false, a_method, a_pType, 0, a_pImage, a_rId, &l_status);
        return l_status.code;
    }
    // A result of 0 does not mean that the firmware was written: the sections are handled later on
    // the thread, and an update that is not allowed also returns 0 here. Use calls() and report()
    // for the outcome.
    int32_t start(const std::u16string& a_id, tImage* a_pImage, bool a_force = false) {
        tStatus l_status;
        m_pObject->startUpdate(a_id.c_str(), a_force, nullptr, a_pImage, &l_status);
        return l_status.code;
    }
    // Requests, starts and joins one update of the image.
    int32_t update(const std::string& a_image, bool a_force = false) {
        tImageRef l_image(a_image);
        std::u16string l_id;
        // EXPECT instead of ASSERT, because the fatal macros can only be used in functions that
        // return void.
        EXPECT_EQ(request(l_id, l_image.p), 0);
        const int32_t l_code = start(l_id, l_image.p, a_force);
        // Joins before l_image is destroyed, as its destructor expects no other reference. After
        // this, calls() and report() give the final result.
        m_pObject->uninitialize();
        return l_code;
    }
    struct tReport {
        uint32_t state;
        int32_t code;
        std::u16string message;
    };
    // The update's failure code arrives through the poll's own status, so a non-zero code here
    // describes the update and not a failed poll: after setFailed(-313117) it is -313117.
    tReport report() {
        // The text "unset" makes a poll that never writes the message visible in the comparisons.
        tReport l_report{0, 0, u"unset"};
        uint32_t l_progress = 0;
        tStatus l_status;
        m_pObject->getUpdateStatus(l_report.state, l_progress, l_report.message, &l_status);
        // The same -1 that getState gives as a signed progress, seen as uint32_t.
        EXPECT_EQ(l_progress, 0xFFFFFFFFu) << "no progress is measured";
        l_report.code = l_status.code;
        return l_report;
    }

    // Returns the builder and not the bytes, so that a test can still change the package version,
    // models, CRC or format before build(). A complete update of it makes four calls: three
    // sections and the completion.
    static FirmwareImageBuilder threeSections() {
        // The second section holds a NUL and ends in a blank line, ten bytes in all, so data cut
        // at a terminator or at an empty line would come out shorter.
        return FirmwareImageBuilder()
            .section("PXIeChassisMicro", "first")
            .section("BrelEController", std::string("se\0ond\r\n\r\n", 10))
            .section("BrelEPeripheral", "third");
    }

    qztest::TempFolder m_folder;
    std::unique_ptr<nQzPxiCfgWrapper::cCfgApiWrapper> m_pCfgApi;
    std::unique_ptr<tUpdatable> m_pObject;
};

TEST_F(FirmwareUpdate, OnePendingIdAtATime) {
    tImageRef l_image(threeSections().build());
    std::u16string l_first;
    ASSERT_EQ(request(l_first, l_image.p), 0);
    // 32 hex digits, 4 hyphens and 2 braces make 38.
    EXPECT_EQ(l_first.size(), 38u) << "a GUID in braces";
    EXPECT_EQ(l_first.front(), u'{');
    EXPECT_EQ(m_pObject->getPendingUpdateId(), l_first);

    std::u16string l_second = u"untouched";
    EXPECT_EQ(request(l_second, l_image.p), static_cast<int32_t>(E_FAIL));
    // A refused request must not overwrite the caller's id.
    EXPECT_EQ(l_second, u"untouched");
    EXPECT_EQ(start(l_first, l_image.p), 0) << "the first id stays valid";
    // Needed before the third request, which would be turned away as busy while the thread is
    // still working.
    EXPECT_TRUE(m_pObject->waitIdle());
    EXPECT_EQ(m_pObject->getPendingUpdateId(), u"");

    // Ids differ from one request to the next.
    std::u16string l_third;
    // Succeeds without an uninitialize in between: a finished thread that has not been joined does
    // not block a new request.
    EXPECT_EQ(request(l_third, l_image.p), 0);
    EXPECT_NE(l_third, l_first);
    m_pObject->uninitialize();
}

TEST_F(FirmwareUpdate, AnUnknownIdStartsNothing) {
    tImageRef l_image(threeSections().build());
    std::u16string l_id;
    // Nothing has been requested yet, so there is no pending id to match.
    EXPECT_EQ(start(u"{never issued}", l_image.p), static_cast<int32_t>(E_INVALIDARG));
    ASSERT_EQ(request(l_id, l_image.p), 0);
    EXPECT_EQ(start(u"{never issued}", l_image.p), static_cast<int32_t>(E_INVALIDARG));
    // Drops only the closing brace, 37 of 38 characters, to show that a matching prefix is not
    // enough.
    EXPECT_EQ(start(l_id.substr(0, 37), l_image.p), static_cast<int32_t>(E_INVALIDARG));
    tStatus l_status;
    // Called directly because the start helper takes a string and cannot pass a null id.
    m_pObject->startUpdate(nullptr, false, nullptr, l_image.p, &l_status);
    EXPECT_EQ(l_status.code, static_cast<int32_t>(E_INVALIDARG));
    EXPECT_EQ(m_pObject->state(), cFirmwareUpdate::kStateIdle);
    EXPECT_EQ(start(l_id, l_image.p), 0) << "the pending id is still usable";
    m_pObject->uninitialize();
    EXPECT_EQ(m_pObject->calls().size(), 4u);
}

TEST_F(FirmwareUpdate, AVersionWarningConsumesTheIdAndStartsNothing) {
    tImageRef l_image(threeSections().packageVersion("2.1.0f3").build());
    std::u16string l_id;
    ASSERT_EQ(request(l_id, l_image.p), 0);
    // Has to come after the request, since an accepted request puts the state back to 2. State and
    // message are set together to show that the refused start brings back the state but not the
    // text.
    m_pObject->setState(cFirmwareUpdate::kStateFinished, kPowerCycleMessage, nullptr);
    m_pObject->m_versionCode = 1;
    EXPECT_EQ(start(l_id, l_image.p, true), 1);
    // The prefix and the version in one string prove that both the force flag and the image's
    // package version reached the check.
    EXPECT_EQ(m_pObject->m_versionChecks, std::vector<std::string>{"force 2.1.0f3"});
    const tReport l_report = report();
    EXPECT_EQ(l_report.state, 4u) << "the state the start found";
    EXPECT_EQ(l_report.message, u"");
    EXPECT_EQ(m_pObject->getPendingUpdateId(), u"");
    m_pObject->m_versionCode = 0;
    // The very id that was valid a moment ago is now unknown, so after a warning the host has to
    // request again.
    EXPECT_EQ(start(l_id, l_image.p), static_cast<int32_t>(E_INVALIDARG)) << "consumed";
    m_pObject->uninitialize();
    EXPECT_TRUE(m_pObject->calls().empty());
}

// Each image passes the request and is turned down only by the start: the request does not notice
// an unlisted model or a wrong CRC.
TEST_F(FirmwareUpdate, RefusedStarts) {
    tImageRef l_image(threeSections().build());
    struct tCase {
        const char* name;
        std::string image;
        bool allowed;
        int32_t versionCode;
        int32_t code;
    };
    // The first case returns 0 like a successful start; only the idle state and the empty call
    // list tell them apart.
    const tCase l_cases[] = {
        {"not allowed", threeSections().build(), false, 0, 0},
        {"model not listed", threeSections().models("QZ PXIe-1092").build(), true, 0, kVendorModel},
        {"CRC mismatch", threeSections().crcText("1").build(), true, 0, kChecksum},
        {"version refused", threeSections().build(), true, -8, -8},
    };
    for (const tCase& l_case : l_cases) {
        tImageRef l_caseImage(l_case.image);
        std::u16string l_id;
        ASSERT_EQ(request(l_id, l_caseImage.p), 0) << l_case.name;
        m_pObject->m_allowed = l_case.allowed;
        m_pObject->m_versionCode = l_case.versionCode;
        EXPECT_EQ(start(l_id, l_caseImage.p), l_case.code) << l_case.name;
        // The idle state and the cleared id are also what lets the next case in: a busy state or a
        // pending id would make its request fail.
        EXPECT_EQ(m_pObject->state(), cFirmwareUpdate::kStateIdle) << l_case.name;
        EXPECT_EQ(m_pObject->getPendingUpdateId(), u"") << l_case.name;
        m_pObject->uninitialize();
        EXPECT_TRUE(m_pObject->calls().empty()) << l_case.name;
    }
}

TEST_F(FirmwareUpdate, RefusedRequests) {
    const std::string l_valid = threeSections().build();
    tImageRef l_image(l_valid);
    // Eight bytes, one fewer than the nine of "FileCRC::", so the marker cannot fit.
    tImageRef l_short("FileCRC:");
    // A valid image moved by one byte: the marker is present but not at offset 0.
    tImageRef l_noCrc(std::string(" ") + l_valid);
    tImageRef l_nullData(l_valid);
    // The data query succeeds but yields no data, so a success code alone must not be taken as
    // proof of a usable image.
    l_nullData.p->answerData(S_OK, true);
    struct tCase {
        const char* name;
        uint32_t method;
        const char16_t* type;
        tImage* image;
        int32_t code;
    };
    // Each case departs from the accepted request in one respect, so its code can be traced to
    // that one check. The type is compared exactly, which is why ".BIN" is refused.
    const tCase l_cases[] = {
        {"method 0", 0, u".bin", l_image.p, kNotSupported},
        {"method 3", 3, u".bin", l_image.p, kNotSupported},
        {"type in another case", 1, u".BIN", l_image.p, kVendorModel},
        {"type .hex", 1, u".hex", l_image.p, kVendorModel},
        {"no type", 1, nullptr, l_image.p, kVendorModel},
        {"no image", 1, u".bin", nullptr, kChecksum},
        {"no data", 1, u".bin", l_nullData.p, kChecksum},
        {"eight bytes", 1, u".bin", l_short.p, kChecksum},
        {"no FileCRC:: first", 1, u".bin", l_noCrc.p, kChecksum},
    };
    for (const tCase& l_case : l_cases) {
        std::u16string l_id = u"untouched";
        EXPECT_EQ(request(l_id, l_case.image, l_case.method, l_case.type), l_case.code)
            << l_case.name;
        EXPECT_EQ(l_id, u"untouched") << l_case.name;
        EXPECT_EQ(m_pObject->getPendingUpdateId(), u"") << l_case.name;
    }

    // Another method takes no image check.
    std::u16string l_id;
    // Succeeds with neither an image nor a type, both of which method 1 insists on.
    EXPECT_EQ(request(l_id, nullptr, 2, nullptr), 0);
    // Frees the slot, because an id left pending could fail the requests below with E_FAIL and
    // hide the code they look for.
    m_pObject->clearPendingUpdateId();

    qzplat::setProcessElevated(false);
    EXPECT_EQ(request(l_id, l_image.p), kRefused);
    qzplat::setProcessElevated(true);

    // The plain 7 has no named constant here and is still expected to count as busy.
    for (const int32_t l_busy :
         {cFirmwareUpdate::kStateAccepted, cFirmwareUpdate::kStateThreadMade,
          cFirmwareUpdate::kStateThreadStarted, cFirmwareUpdate::kStateWaiting, 7}) {
        m_pObject->setState(l_busy, u"", nullptr);
        EXPECT_EQ(request(l_id, l_image.p), kBusy) << l_busy;
    }
    for (const int32_t l_free : {cFirmwareUpdate::kStateNone, cFirmwareUpdate::kStateFinished,
                                 cFirmwareUpdate::kStateFailed}) {
        // Set again for each request, since the accepted one before it has reset the state.
        m_pObject->setState(l_free, u"", nullptr);
        EXPECT_EQ(request(l_id, l_image.p), 0) << l_free;
        m_pObject->clearPendingUpdateId();
    }
}

TEST_F(FirmwareUpdate, AFailureFollowedByANewRequest) {
    // Stores a code without a message, so the report below has the failed state, this code and an
    // empty text.
    m_pObject->setFailed(-313117);
    tReport l_report = report();
    EXPECT_EQ(l_report.state, 5u);
    EXPECT_EQ(l_report.code, -313117);
    EXPECT_EQ(l_report.message, u"");

    tImageRef l_image(threeSections().build());
    std::u16string l_id;
    EXPECT_EQ(request(l_id, l_image.p), 0);
    l_report = report();
    // The accepted request wipes the old failure, both state and code, before any start.
    EXPECT_EQ(l_report.state, 2u);
    EXPECT_EQ(l_report.code, 0);

    tStatus l_status;
    uint32_t l_state = 9;
    uint32_t l_progress = 9;
    std::u16string l_message;
    // The qualified name bypasses the virtual override and reaches the base version.
    m_pObject->cFirmwareUpdate::getUpdateStatus(l_state, l_progress, l_message, &l_status);
    EXPECT_EQ(l_status.code, static_cast<int32_t>(E_NOTIMPL)) << "the base reports nothing";

    // A poll entered with an error reports nothing and leaves its outputs alone.
    m_pObject->setFailed(-313117);
    tStatus l_earlier;
    l_earlier.setCode(-1, "vorbex", "earlier", 1);
    l_message = u"kept";
    m_pObject->getUpdateStatus(l_state, l_progress, l_message, &l_earlier);
    EXPECT_EQ(l_earlier.code, -1);
    // Still the 9 from the declaration, so neither the base call nor the poll entered with an
    // error has written it.
    EXPECT_EQ(l_state, 9u);
    EXPECT_EQ(l_progress, 9u);
    EXPECT_EQ(l_message, u"kept");
}

TEST_F(FirmwareUpdate, SectionsInOrderThenCompletion) {
    ASSERT_EQ(update(threeSections().packageVersion("3.0.0f1").build(), true), 0);
    const std::vector<tCall> l_calls = m_pObject->calls();
    ASSERT_EQ(l_calls.size(), 4u);
    EXPECT_EQ(l_calls[0].what, "PXIeChassisMicro");
    EXPECT_EQ(l_calls[0].data, "first");
    EXPECT_EQ(l_calls[1].what, "BrelEController");
    EXPECT_EQ(l_calls[1].data, std::string("se\0ond\r\n\r\n", 10));
    EXPECT_EQ(l_calls[2].what, "BrelEPeripheral");
    EXPECT_EQ(l_calls[2].data, "third");
    EXPECT_EQ(l_calls[3].what, "complete");
    for (const tCall& l_call : l_calls) {
        // The completion is included: it gets the same package version as the sections.
        EXPECT_EQ(l_call.packageVersion, "3.0.0f1");
    }
    // The counterpart of the false in the format 1 test; together they show that the flag is
    // passed through and not fixed.
    EXPECT_TRUE(l_calls[0].force);
    const tReport l_report = report();
    EXPECT_EQ(l_report.state, 4u);
    EXPECT_EQ(l_report.code, 0);
    EXPECT_EQ(l_report.message, kPowerCycleMessage);
}

// A format 1 image is no error for want of a package version: the sections and the completion both
// get an empty string.
TEST_F(FirmwareUpdate, Format1HandsOnAnEmptyPackageVersion) {
    ASSERT_EQ(update(threeSections().format(1).build()), 0);
    const std::vector<tCall> l_calls = m_pObject->calls();
    ASSERT_EQ(l_calls.size(), 4u);
    EXPECT_EQ(l_calls[0].packageVersion, "");
    EXPECT_EQ(l_calls[3].packageVersion, "");
    EXPECT_FALSE(l_calls[0].force);
}

TEST_F(FirmwareUpdate, TheCheckedByteCountIsHandedOn) {
    // A "ByteCount::" ahead of the section is not the section's.
    ASSERT_EQ(update(FirmwareImageBuilder()
                         .header("Note::", "ByteCount::2")
                         .section("PXIeChassisMicro", "payload")
                         .build()),
              0);
    const std::vector<tCall> l_calls = m_pObject->calls();
    ASSERT_EQ(l_calls.size(), 2u);
    // Taking the first "ByteCount::" in the image would have used the 2 from the note and handed
    // on "pa".
    EXPECT_EQ(l_calls[0].data, "payload");
}

// The second section declares 600 bytes but only six follow. One complete section ahead of it is
// enough for the update to go on to its completion and finish in state 4; without one it fails, as
// the next test shows.
TEST_F(FirmwareUpdate, TheWalkEndsAtTheFirstIncompleteSection) {
    // The second section's data run past the end: the first is written, the walk ends there.
    ASSERT_EQ(update(FirmwareImageBuilder()
                         .section("PXIeChassisMicro", "first")
                         .section("BrelEController", "second", {}, "600")
                         .build()),
              0);
    std::vector<tCall> l_calls = m_pObject->calls();
    ASSERT_EQ(l_calls.size(), 2u);
    EXPECT_EQ(l_calls[0].data, "first");
    EXPECT_EQ(l_calls[1].what, "complete");
    EXPECT_EQ(report().state, 4u);
}

// Covers a lone section that is cut short and an image with no section. The second pass starts
// from the failed state of the first, which does not block a new request.
TEST_F(FirmwareUpdate, AnImageWithoutACompleteSectionFails) {
    for (const std::string& l_image :
         {FirmwareImageBuilder().section("PXIeChassisMicro", "first", {}, "600").build(),
          FirmwareImageBuilder().build()}) {
        // The start itself succeeds, because the lack of a complete section is found only on the
        // thread and has to be read from the report.
        ASSERT_EQ(update(l_image), 0);
        EXPECT_TRUE(m_pObject->calls().empty());
        const tReport l_report = report();
        EXPECT_EQ(l_report.state, 5u) << "not left busy";
        EXPECT_EQ(l_report.code, kChecksum);
        EXPECT_EQ(l_report.message, kInvalidFileMessage);
    }
}

TEST_F(FirmwareUpdate, AFailingSectionStopsTheWalk) {
    // The object sets the failed state itself: its state stays.
    m_pObject->m_failAt = 0;
    m_pObject->m_failSetsState = true;
    ASSERT_EQ(update(threeSections().build()), 0);
    ASSERT_EQ(m_pObject->calls().size(), 1u);
    tReport l_report = report();
    EXPECT_EQ(l_report.state, 5u);
    // The object's own -7 is not reported: once it has set the failed state itself, its state and
    // message stand and no code is added.
    EXPECT_EQ(l_report.code, 0);
    EXPECT_EQ(l_report.message, tUpdatable::kUpdateFailedText);
}

TEST_F(FirmwareUpdate, AFailureThatLeavesTheStateBusyEndsInFailure) {
    // Index 1 is the second section, so the first is written and the failure falls in the middle
    // of the walk.
    m_pObject->m_failAt = 1;
    m_pObject->m_failCode = -313136;
    ASSERT_EQ(update(threeSections().build()), 0);
    const std::vector<tCall> l_calls = m_pObject->calls();
    ASSERT_EQ(l_calls.size(), 2u) << "the third is not written, no completion";
    EXPECT_EQ(l_calls[1].what, "BrelEController");
    tReport l_report = report();
    EXPECT_EQ(l_report.state, 5u);
    EXPECT_EQ(l_report.code, -313136);

    // The same for a completion that fails without saying so.
    m_pObject->m_failAt = SIZE_MAX;
    m_pObject->m_completeCode = -313137;
    ASSERT_EQ(update(threeSections().build()), 0);
    l_report = report();
    EXPECT_EQ(l_report.state, 5u);
    // Differs from the section's code by one, so a leftover from the first failure would be
    // noticed.
    EXPECT_EQ(l_report.code, -313137);
}

TEST_F(FirmwareUpdate, TheImageIsReleasedWhenTheThreadObjectIsDestroyed) {
    tImageRef l_image(threeSections().build());
    std::u16string l_id;
    ASSERT_EQ(request(l_id, l_image.p), 0);
    ASSERT_EQ(start(l_id, l_image.p), 0);
    ASSERT_TRUE(m_pObject->waitIdle());
    // One reference is the test's and one the thread's: reaching an idle state does not release
    // the image, only uninitialize does.
    EXPECT_EQ(l_image.p->references(), 2u) << "the finished thread still holds it";
    m_pObject->uninitialize();
    EXPECT_EQ(l_image.p->references(), 1u);
}

TEST_F(FirmwareUpdate, StateChangesAndPendingIds) {
    tStatus l_status;
    m_pObject->setState(3, u"waiting", &l_status);
    int32_t l_state = 0;
    int32_t l_progress = 0;
    std::u16string l_message;
    m_pObject->getState(l_state, l_message, l_progress, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_state, 3);
    EXPECT_EQ(l_message, u"waiting");
    // -1 means that no progress is measured.
    EXPECT_EQ(l_progress, -1);
    m_pObject->resetState();
    m_pObject->getState(l_state, l_message, l_progress, &l_status);
    EXPECT_EQ(l_state, 2);
    EXPECT_EQ(l_message, u"");

    m_pObject->setPendingUpdateId(u"{A}", &l_status);
    // The second id is refused and the first one stays; a pending id is replaced only after it has
    // been cleared.
    m_pObject->setPendingUpdateId(u"{B}", &l_status);
    EXPECT_EQ(l_status.code, static_cast<int32_t>(E_FAIL));
    EXPECT_EQ(m_pObject->getPendingUpdateId(), u"{A}");
    m_pObject->clearPendingUpdateId();
    // l_status now holds E_FAIL, and a call entered with an error may do nothing, so creating an
    // id needs a clean status.
    tStatus l_fresh;
    m_pObject->createPendingUpdateId(&l_fresh);
    EXPECT_EQ(l_fresh.code, 0);
    EXPECT_EQ(m_pObject->getPendingUpdateId().size(), 38u);
}

// Host polls while the thread runs: each read sees one whole state.
TEST_F(FirmwareUpdate, PollsWhileTheThreadRuns) {
    FirmwareImageBuilder l_builder;
    for (int l_i = 0; l_i < 50; ++l_i) {
        l_builder.section("PXIeChassisMicro", std::to_string(l_i));
    }
    tImageRef l_image(l_builder.build());
    std::u16string l_id;
    ASSERT_EQ(request(l_id, l_image.p), 0);
    ASSERT_EQ(start(l_id, l_image.p), 0);
    // The bound may run out before the thread is done, which is fine, since uninitialize joins it.
    // The state can also change between this check and the report below, so the report accepts
    // both the busy and the finished value.
    for (int l_i = 0; l_i < 1000 && m_pObject->state() != 4; ++l_i) {
        const tReport l_report = report();
        // 0xFFFFFFFE is -2 as uint32_t, the one busy state a poll may meet once the start has
        // returned.
        EXPECT_TRUE(l_report.state == 0xFFFFFFFEu || l_report.state == 4u) << l_report.state;
        // The text is set together with state 4 and is empty before it, so a message next to a
        // busy state, or state 4 without one, would mean a read that mixed two states.
        EXPECT_EQ(l_report.message.empty(), l_report.state != 4u);
    }
    m_pObject->uninitialize();
    // 50 sections and the completion: uninitialize lets the running update end and does not cut it
    // short.
    EXPECT_EQ(m_pObject->calls().size(), 51u);
}

// A switch-EEPROM section goes to the writer, not to the object.
class SwitchEepromSection : public FirmwareUpdate {
protected:
    // Builds a section of header lines, a blank line and the encoded content, whose EepromSize::5
    // matches the five bytes expected after the write. The vendor id is the one thing that varies:
    // 10B5 is written on the simulated machine, 1234 is refused.
    static std::string payload(const std::string& a_vendorId) {
        return "VID::" + a_vendorId +
               "\r\nPID::8724\r\nAnchor::Link1ParentBridge\r\nTraversalMap::d0f0\r\n"
               "UpdateMethod::1\r\nHeaderVersion::1\r\nEepromSize::5\r\n\r\nAAECAwQ=";
    }
};

TEST_F(SwitchEepromSection, IsWrittenByTheThread) {
    ASSERT_EQ(update(FirmwareImageBuilder()
                         .section("PCIType1Endpoint", payload("10B5"))
                         .section("PXIeChassisMicro", "micro")
                         .build()),
              0);
    EXPECT_EQ(qztest::switchEeprom(), std::string("\0\1\2\3\4", 5));
    const std::vector<tCall> l_calls = m_pObject->calls();
    // The micro section and the completion; the EEPROM section leaves no record here although it
    // was written.
    ASSERT_EQ(l_calls.size(), 2u);
    EXPECT_EQ(l_calls[0].what, "PXIeChassisMicro");
    EXPECT_EQ(report().state, 4u);
}

TEST_F(SwitchEepromSection, ARefusedImageIsAnUpdateRefusal) {
    ASSERT_EQ(update(FirmwareImageBuilder()
                         .section("PCIType1Endpoint", payload("1234"))
                         .section("PXIeChassisMicro", "micro")
                         .build()),
              0);
    EXPECT_EQ(qztest::switchEeprom(), "(none)");
    EXPECT_TRUE(m_pObject->calls().empty()) << "the walk stops at the failed section";
    const tReport l_report = report();
    EXPECT_EQ(l_report.state, 5u);
    // The writer's refusal is reported as KZ_E_UPDATE_REFUSED with an empty message, unlike an
    // image without a complete section, which also sets a text.
    EXPECT_EQ(l_report.code, kRefused);
    EXPECT_EQ(l_report.message, u"");
}

// The section data stop after the vendor id, so the other fields are missing. That keeps its
// checksum code and is not turned into a refusal, although the walk stops in the same way.
TEST_F(SwitchEepromSection, OtherFailuresKeepTheirCode) {
    ASSERT_EQ(update(FirmwareImageBuilder()
                         .section("PCIType1Endpoint", "VID::10B5\r\n\r\n")
                         .section("PXIeChassisMicro", "micro")
                         .build()),
              0);
    EXPECT_TRUE(m_pObject->calls().empty());
    const tReport l_report = report();
    EXPECT_EQ(l_report.state, 5u);
    EXPECT_EQ(l_report.code, kChecksum);
}

} // namespace
