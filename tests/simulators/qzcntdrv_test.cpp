// The simulated controller driver, linked into this test (never loaded by the test itself).
#include "deps/include/qzcntdrv.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/TempFolder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exercises the simulated controller driver through its public calls, with the qzsimctl control
// calls used to load machines, script results, inject faults and inspect what was stored. The
// fixture starts each test from a reset simulator with one machine and one open session. A session
// leads to the first controller of the machine, while session 0 addresses the driver's own
// attributes without an open. Values live in the machine and are shared by its sessions.
constexpr const char* kLib = "qzcntdrv.dll";

// The attributes directly under the library belong to the driver, those under items to a
// controller. The two controllers give 0x20019800 different values, 3 and 9, so a read shows which
// one was opened. Plain numbers are typed by their sign here: 3 is read as a u32, -4 as an i32.
const char* const kMachine = R"({"sections": {"qzcntdrv.dll": {
  "attributes": {"0x18000100": "QZ PXIe-8880"},
  "items": [
    {"name": "controller", "attributes": {"0x20019800": 3, "0x2002BC00": 1, "0x2002BC01": 2,
      "0x1002BD01": "00:1f,04", "7": -4, "8": {"double": 41.5}}},
    {"name": "second", "attributes": {"0x20019800": 9}}
  ]}}})";

// A test that closes the default session itself has to set m_session to 0, because TearDown
// expects its own close of a non-zero handle to succeed.
class QzCntDrvSim : public ::testing::Test {
protected:
    void SetUp() override {
        qzsim_reset();
        load(kMachine);
        ASSERT_EQ(QZCNTDRV_openController(&m_session), kQzCntDrvSuccess);
    }
    // Closing works even if a test has removed the controller from the machine. The handle count
    // is checked before the reset so that it reflects what the test left open.
    void TearDown() override {
        if (m_session != 0) {
            EXPECT_EQ(QZCNTDRV_closeController(m_session), kQzCntDrvSuccess);
        }
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
        qzsim_reset();
    }

    // Writes the JSON to a file and loads it, replacing the machine in use. A fatal assertion
    // requires a void function and ends only this helper, so the caller carries on after a failed
    // load.
    void load(const char* a_json) {
        char l_error[256];
        ASSERT_EQ(qzsim_loadMachine(m_folder.write("machine.json", a_json).c_str(), l_error,
                                    sizeof l_error),
                  kQzSimOk)
            << l_error;
    }

    // The size query and the read, as a caller does them.
    std::string text(uint64_t a_session, uint32_t a_id) {
        // Size 0 with no buffer asks for the length, terminator included: "00:1f,04" needs 8 + 1 =
        // 9. The filler 'x' means the end of the text must be written by the driver, and going
        // through c_str() drops the terminator from the result.
        uint64_t l_size = 0;
        EXPECT_EQ(QZCNTDRV_getAttributeUTF8(a_session, a_id, nullptr, &l_size),
                  kQzCntDrvErrBufferTooSmall);
        std::string l_buffer(l_size, 'x');
        EXPECT_EQ(QZCNTDRV_getAttributeUTF8(a_session, a_id, l_buffer.data(), &l_size),
                  kQzCntDrvSuccess);
        EXPECT_EQ(l_size, l_buffer.size());
        return l_buffer.c_str();
    }

    qztest::TempFolder m_folder;
    uint64_t m_session = 0;
};

TEST_F(QzCntDrvSim, OpenFailsWithTheNoControllerCodeWithoutControllers) {
    // The default session goes first, so that the session count below can be 0 and TearDown has
    // nothing to close.
    ASSERT_EQ(QZCNTDRV_closeController(m_session), kQzCntDrvSuccess);
    m_session = 0;
    // The first machine has no section for the driver at all, the second has driver attributes but
    // no items. Neither holds a controller, and the preset 77 shows that a failed open leaves the
    // output alone.
    for (const char* l_machine : {R"({})", R"({"sections": {"qzcntdrv.dll": {
                                              "attributes": {"1": 1}}}})"}) {
        load(l_machine);
        uint64_t l_session = 77;
        EXPECT_EQ(QZCNTDRV_openController(&l_session), kQzCntDrvErrNoController) << l_machine;
        EXPECT_EQ(l_session, 77u);
    }
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 0u);
    EXPECT_EQ(QZCNTDRV_openController(nullptr), kQzCntDrvErrInvalidArgument);
}

TEST_F(QzCntDrvSim, SessionsAreCountedAndRefusedOnceClosed) {
    uint64_t l_second = 0;
    ASSERT_EQ(QZCNTDRV_openController(&l_second), kQzCntDrvSuccess);
    EXPECT_NE(l_second, m_session) << "a second open is a second session";
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 2u);
    uint32_t l_value = 0;
    ASSERT_EQ(QZCNTDRV_getAttributeU32(l_second, 0x20019800, &l_value), kQzCntDrvSuccess);
    EXPECT_EQ(l_value, 3u) << "every session opens the first controller";
    ASSERT_EQ(QZCNTDRV_closeController(l_second), kQzCntDrvSuccess);

    const uint8_t l_image[1] = {1};
    uint64_t l_size = 0;
    // A closed handle and a number that no open returned are refused alike by each call. The
    // arguments are otherwise valid, which leaves the session as the only reason.
    for (const uint64_t l_session : {l_second, uint64_t(12345)}) {
        const int32_t l_results[] = {
            QZCNTDRV_closeController(l_session),
            QZCNTDRV_getAttributeUTF8(l_session, 0x1002BD01, nullptr, &l_size),
            QZCNTDRV_getAttributeU32(l_session, 0x20019800, &l_value),
            QZCNTDRV_setAttributeU32(l_session, 0x20019800, 1),
            QZCNTDRV_setAttributeUTF8(l_session, 0x1002BD01, "x"),
            QZCNTDRV_updateFirmware2(l_session, l_image, 1, 0),
            QZCNTDRV_performSelfTest(l_session, 0),
        };
        for (size_t l_i = 0; l_i < std::size(l_results); ++l_i) {
            EXPECT_EQ(l_results[l_i], kQzCntDrvErrInvalidSession) << "entry " << l_i;
        }
    }
    // Session 0 is the driver: firmware and self-test need a controller.
    EXPECT_EQ(QZCNTDRV_updateFirmware2(0, l_image, 1, 0), kQzCntDrvErrInvalidSession);
    EXPECT_EQ(QZCNTDRV_performSelfTest(0, 0), kQzCntDrvErrInvalidSession);

    // The session outlives its controller: the handle is still known, so the error is about the
    // missing controller and not about the session.
    ASSERT_EQ(qzsim_removeItem(kLib, "controller"), kQzSimOk);
    EXPECT_EQ(QZCNTDRV_getAttributeU32(m_session, 0x20019800, &l_value), kQzCntDrvErrNoController)
        << "the controller left the machine";
}

// The type comes from the stored value and not from the id: 7 and 8 are plain small ids holding an
// i32 and a double. Reads do not convert, so even a u32 of 3, which would fit an i32, is the wrong
// type for the i32 getter.
TEST_F(QzCntDrvSim, AttributesAreTyped) {
    uint32_t l_u32 = 0;
    int32_t l_i32 = 0;
    double l_double = 0;
    uint64_t l_size = 0;
    EXPECT_EQ(QZCNTDRV_getAttributeU32(m_session, 0x2002BC01, &l_u32), kQzCntDrvSuccess);
    EXPECT_EQ(l_u32, 2u);
    EXPECT_EQ(QZCNTDRV_getAttributeI32(m_session, 0, &l_i32), kQzCntDrvErrAttributeNotFound);
    EXPECT_EQ(QZCNTDRV_getAttributeI32(m_session, 7, &l_i32), kQzCntDrvSuccess);
    EXPECT_EQ(l_i32, -4);
    EXPECT_EQ(QZCNTDRV_getAttributeDBL(m_session, 8, &l_double), kQzCntDrvSuccess);
    EXPECT_EQ(l_double, 41.5);

    // The calls run while the array is being filled, in the order written; the loop afterwards
    // only compares their results.
    const struct {
        const char* what;
        int32_t result;
    } l_wrongType[] = {
        {"u32 read of a text", QZCNTDRV_getAttributeU32(m_session, 0x1002BD01, &l_u32)},
        {"i32 read of a u32", QZCNTDRV_getAttributeI32(m_session, 0x20019800, &l_i32)},
        {"double read of an i32", QZCNTDRV_getAttributeDBL(m_session, 7, &l_double)},
        {"text read of a u32", QZCNTDRV_getAttributeUTF8(m_session, 0x20019800, nullptr, &l_size)},
        {"text write of a u32", QZCNTDRV_setAttributeUTF8(m_session, 0x20019800, "1")},
        {"u32 write of a text", QZCNTDRV_setAttributeU32(m_session, 0x1002BD01, 1)},
    };
    for (const auto& l_case : l_wrongType) {
        EXPECT_EQ(l_case.result, kQzCntDrvErrWrongType) << l_case.what;
    }
    EXPECT_EQ(QZCNTDRV_getAttributeU32(m_session, 0x20019800, nullptr),
              kQzCntDrvErrInvalidArgument);
    // Attribute 1 does not exist, but the null text is what gets reported.
    EXPECT_EQ(QZCNTDRV_setAttributeUTF8(m_session, 1, nullptr), kQzCntDrvErrInvalidArgument);

    // The setters replace a value of their type and create a missing one.
    ASSERT_EQ(QZCNTDRV_setAttributeU32(m_session, 0x20019800, 11), kQzCntDrvSuccess);
    ASSERT_EQ(QZCNTDRV_setAttributeU32(m_session, 0x3000, 12), kQzCntDrvSuccess);
    ASSERT_EQ(QZCNTDRV_setAttributeUTF8(m_session, 0x3001, "made"), kQzCntDrvSuccess);
    EXPECT_EQ(QZCNTDRV_getAttributeU32(m_session, 0x20019800, &l_u32), kQzCntDrvSuccess);
    EXPECT_EQ(l_u32, 11u);
    EXPECT_EQ(QZCNTDRV_getAttributeU32(m_session, 0x3000, &l_u32), kQzCntDrvSuccess);
    EXPECT_EQ(l_u32, 12u);
    EXPECT_EQ(text(m_session, 0x3001), "made");
}

TEST_F(QzCntDrvSim, TextsFollowTheSizeProtocol) {
    EXPECT_EQ(text(m_session, 0x1002BD01), "00:1f,04");

    // The text needs 9 bytes and 4 are offered. The call reports the 9 and leaves the buffer
    // alone, without the truncated copy that the chassis library makes.
    char l_small[4] = "abc";
    uint64_t l_size = sizeof l_small;
    EXPECT_EQ(QZCNTDRV_getAttributeUTF8(m_session, 0x1002BD01, l_small, &l_size),
              kQzCntDrvErrBufferTooSmall);
    EXPECT_EQ(l_size, 9u);
    EXPECT_STREQ(l_small, "abc") << "nothing written into a buffer that is too small";

    // Nine bytes are exactly enough, since the size counts the terminator.
    char l_exact[9];
    l_size = sizeof l_exact;
    ASSERT_EQ(QZCNTDRV_getAttributeUTF8(m_session, 0x1002BD01, l_exact, &l_size), kQzCntDrvSuccess);
    EXPECT_STREQ(l_exact, "00:1f,04");
    EXPECT_EQ(QZCNTDRV_getAttributeUTF8(m_session, 0x1002BD01, l_exact, nullptr),
              kQzCntDrvErrInvalidArgument);

    // Session 0 reads the driver's own attributes without opening a controller.
    EXPECT_EQ(text(0, 0x18000100), "QZ PXIe-8880");
    // The size still holds 9 from the read above; 0 turns the call back into a size query. The
    // attribute belongs to a controller, so session 0 does not find it.
    l_size = 0;
    EXPECT_EQ(QZCNTDRV_getAttributeUTF8(0, 0x1002BD01, nullptr, &l_size),
              kQzCntDrvErrAttributeNotFound);
    ASSERT_EQ(QZCNTDRV_setAttributeUTF8(0, 0x18000100, "renamed"), kQzCntDrvSuccess);
    EXPECT_EQ(text(0, 0x18000100), "renamed");
}

TEST_F(QzCntDrvSim, FirmwareAndSelfTestResults) {
    // The zero in the middle makes sure the image is stored by length. A copy that stopped at a
    // NUL would keep 2 of the 5 bytes.
    const uint8_t l_image[5] = {'Q', 'Z', 0, 1, 2};
    EXPECT_EQ(QZCNTDRV_updateFirmware2(m_session, nullptr, 5, 0), kQzCntDrvErrInvalidArgument);
    EXPECT_EQ(QZCNTDRV_updateFirmware2(m_session, l_image, 0, 0), kQzCntDrvErrInvalidArgument);
    ASSERT_EQ(QZCNTDRV_updateFirmware2(m_session, l_image, sizeof l_image, 0x10), kQzCntDrvSuccess);
    char l_stored[8];
    uint32_t l_type = 0;
    // Goes in as the capacity of 8 and comes back as the 5 bytes stored, so it has to be set again
    // before each read.
    uint32_t l_size = sizeof l_stored;
    ASSERT_EQ(qzsim_getAttribute(kLib, "controller", "firmware", &l_type, l_stored, &l_size),
              kQzSimOk);
    EXPECT_EQ(std::string(l_stored, l_size), std::string("QZ\0\1\2", 5));
    uint32_t l_flags = 0;
    l_size = sizeof l_flags;
    ASSERT_EQ(qzsim_getAttribute(kLib, "controller", "firmwareFlags", &l_type, &l_flags, &l_size),
              kQzSimOk);
    EXPECT_EQ(l_flags, 0x10u);

    EXPECT_EQ(QZCNTDRV_performSelfTest(m_session, 0), kQzCntDrvSuccess);
    // Results stored under these keys are what the next self-test and firmware update return.
    const int32_t l_failure = kQzCntDrvErrSelfTestFailed;
    const int32_t l_rejected = kQzCntDrvErrFirmwareRejected;
    ASSERT_EQ(qzsim_setAttribute(kLib, "controller", "selfTestResult", kQzSimI32, &l_failure, 4),
              kQzSimOk);
    ASSERT_EQ(
        qzsim_setAttribute(kLib, "controller", "updateFirmwareResult", kQzSimI32, &l_rejected, 4),
        kQzSimOk);
    EXPECT_EQ(QZCNTDRV_performSelfTest(m_session, 0), kQzCntDrvErrSelfTestFailed);
    EXPECT_EQ(QZCNTDRV_updateFirmware2(m_session, l_image, 1, 0), kQzCntDrvErrFirmwareRejected);
    l_size = sizeof l_stored;
    ASSERT_EQ(qzsim_getAttribute(kLib, "controller", "firmware", &l_type, l_stored, &l_size),
              kQzSimOk);
    EXPECT_EQ(l_size, 5u) << "a rejected image writes nothing";

    // The journal names the session and the self-test type.
    tQzSimJournalEntry l_entry{};
    // The last two driver calls were the failing self-test and the rejected update, in that order,
    // so the self-test is second from the end. The control calls in between add no entries.
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 2, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.entry, "QZCNTDRV_performSelfTest");
    EXPECT_EQ(l_entry.handle, m_session);
    EXPECT_EQ(l_entry.result, kQzCntDrvErrSelfTestFailed);
}

TEST_F(QzCntDrvSim, InjectedFaultsReplaceTheCall) {
    // Replaces the first matching text read of this attribute with a bare success. The real call
    // does not run, which is why the size stays 0 instead of becoming 9. The fault is then used
    // up, and text() gets its normal answers for both the query and the read.
    tQzSimFault l_fault{kLib,
                        "QZCNTDRV_getAttributeUTF8",
                        kQzCntDrvSuccess,
                        kQzSimFaultNth,
                        1,
                        kQzSimMatchAttribute,
                        0,
                        0x1002BD01};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    uint64_t l_size = 0;
    EXPECT_EQ(QZCNTDRV_getAttributeUTF8(m_session, 0x1002BD01, nullptr, &l_size), kQzCntDrvSuccess)
        << "a text that fits without a buffer, for the wrapper's edge case";
    EXPECT_EQ(l_size, 0u);
    EXPECT_EQ(text(m_session, 0x1002BD01), "00:1f,04");
}

// Four threads open and close 50 sessions each on the same controller. They all write 0x4000, so
// its value depends on timing and only the result codes are checked.
TEST_F(QzCntDrvSim, SessionsOnManyThreads) {
    std::vector<std::thread> l_threads;
    for (int l_t = 0; l_t < 4; ++l_t) {
        l_threads.emplace_back([] {
            for (int l_round = 0; l_round < 50; ++l_round) {
                uint64_t l_session = 0;
                // A fatal assertion inside the lambda ends this thread's work only; the other
                // threads and the test body go on.
                ASSERT_EQ(QZCNTDRV_openController(&l_session), kQzCntDrvSuccess);
                uint32_t l_value = 0;
                EXPECT_EQ(QZCNTDRV_setAttributeU32(l_session, 0x4000, l_round), kQzCntDrvSuccess);
                EXPECT_EQ(QZCNTDRV_getAttributeU32(l_session, 0x20019800, &l_value),
                          kQzCntDrvSuccess);
                EXPECT_EQ(QZCNTDRV_closeController(l_session), kQzCntDrvSuccess);
            }
        });
    }
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    // The one session left is the fixture's, so the 200 sessions of the threads are all gone.
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 1u);
}

} // namespace
