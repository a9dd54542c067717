// The chassis-management driver wrapper against the simulated driver, which the wrapper loads
// itself from the install path's "Drivers" folder.
//
// The install path is read once per process, so every test names the same one: a folder of
// this process whose "Drivers\qzpxivantor.dll" is a link to the simulator a test wants.
#include "deps/pxipaths/cPxiFilePaths.h"
#include "deps/vantor/cPxiVantorWrapper_sc.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/foundation/jsonStatusFixture.h"
#include "tests/simulators/vantorMachine.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using nQzPxiVantorWrapper::cPxiVantorWrapper_sc;
using qztest::tOwnedJsonStatus;

// Both the name under which the simulator counts loads and calls and the file name of the link in
// the Drivers folder.
constexpr const char* kLib = "qzpxivantor.dll";
constexpr const char* kFile = "cpxivantorwrapper_sc";
constexpr const char* kChassis = "PXI1::CHASSIS";
constexpr const char* kRem = "REM0";

// The install folder of this process.
const qztest::TempFolder& installFolder() {
    static const qztest::TempFolder s_folder;
    return s_folder;
}

// Makes the install folder's driver the library of that simulator folder.
void linkDriver(const char* a_pSimulatorFolder) {
    const std::filesystem::path l_link = installFolder().path() / "Drivers" / kLib;
    std::filesystem::create_directories(l_link.parent_path());
    std::filesystem::remove(l_link);
    std::filesystem::create_symlink(std::filesystem::path(a_pSimulatorFolder) / kLib, l_link);
}

// Reads a string member from the status text, from its top level when a_pObject is null and
// otherwise from the object of that name. A null result becomes an empty string, so an absent
// member and an empty one look the same to the caller.
std::string member(const tOwnedJsonStatus& a_status, const char* a_pObject, const char* a_pName) {
    const char* l_pObject = a_status.status.text;
    if (a_pObject != nullptr) {
        l_pObject = qzJsonFindMember(l_pObject, a_pObject);
    }
    size_t l_length = 0;
    const char* l_pRaw = qzJsonGetString(qzJsonFindMember(l_pObject, a_pName), &l_length);
    return l_pRaw != nullptr ? std::string(l_pRaw, l_length) : std::string();
}

// The status records the call at its line, with its text.
void expectCall(const tOwnedJsonStatus& a_status, int32_t a_code, uint32_t a_line,
                const std::string& a_callText, const char* a_pFile = kFile) {
    EXPECT_EQ(a_status.status.code, a_code);
    EXPECT_EQ(member(a_status, nullptr, "file"), a_pFile);
    EXPECT_EQ(qzJsonGetInt(qzJsonFindMember(a_status.status.text, "line")),
              static_cast<int32_t>(a_line));
    EXPECT_EQ(member(a_status, nullptr, "component"), "vorbex");
    EXPECT_EQ(member(a_status, nullptr, "error_constant"), a_callText);
}

// Gives the status an earlier result: the tests use -1 for an error, which makes the wrapper skip
// its calls, and 5 for a warning, which does not.
void setStatus(tOwnedJsonStatus& a_rStatus, int32_t a_code) {
    static constexpr tQzStatusLocation kEarlier = {"earlier", 1, "vorbex", "earlier"};
    qzStatusSetError(&a_rStatus.status, a_code, &kEarlier);
}

// Each test has its own machine, registry and status, while the install folder is shared by the
// process. The wrapper is not built in SetUp, so a test can first exchange the driver or clear the
// registry.
class PxiVantorWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, qztest::kVantorMachine));
        linkDriver(QZSIM_FOLDER_SIMULATORS_QZPXIVANTOR);
        // Without a separator at its end: the wrapper puts one in.
        qztest::useInstallPath(m_folder, installFolder().path().string());
    }
    void TearDown() override {
        // Destroyed before the counts are taken, since its destructor closes the session and
        // unloads the library. Wrappers that a test keeps as locals are already gone when TearDown
        // runs.
        m_pVantor.reset();
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u) << "released wrappers unload the library";
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
        qztest::clearRegistry();
        qzsim_reset();
    }

    // Builds the wrapper, which loads the driver at once. The check matters for what follows: an
    // error left in m_status would make later calls with it do nothing.
    cPxiVantorWrapper_sc& make() {
        m_pVantor = std::make_unique<cPxiVantorWrapper_sc>(&m_status.status);
        EXPECT_EQ(m_status->code, 0) << m_status.text();
        return *m_pVantor;
    }
    cPxiVantorWrapper_sc& openChassis() {
        cPxiVantorWrapper_sc& l_vantor = make();
        l_vantor.OpenChassis(kChassis, &m_status.status);
        EXPECT_EQ(m_status->code, 0);
        return l_vantor;
    }

    // a_count says which call fails in the mode kQzSimFaultNth: 1 is the first call of the entry
    // point, 2 the second. With kQzSimFaultEvery it stays 0.
    void inject(const char* a_pEntry, int32_t a_code, uint32_t a_mode, uint32_t a_count = 0) {
        tQzSimFault l_fault{kLib, a_pEntry, a_code, a_mode, a_count, 0, 0, 0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }
    // Sets the exact bytes that the driver answers for a list. The size is passed along, so NUL
    // bytes inside the string are kept.
    void setBytes(const char* a_pKey, const std::string& a_bytes) {
        ASSERT_EQ(qzsim_setAttribute(kLib, nullptr, a_pKey, kQzSimBytes, a_bytes.data(),
                                     static_cast<uint32_t>(a_bytes.size())),
                  kQzSimOk);
    }

    // The wrapper is declared last and so is destroyed before the status and the folder.
    qztest::TempFolder m_folder;
    tOwnedJsonStatus m_status;
    std::unique_ptr<cPxiVantorWrapper_sc> m_pVantor;
};

// First in this file: it needs an install path that was never read in this process.
TEST_F(PxiVantorWrapper, WithoutAnInstallPathThePathStaysAndTheLoaderRefuses) {
    // SetUp has already registered an install path, so it must go before the first read below.
    qztest::clearRegistry();
    nQZQUOBES100::tStatus l_probe;
    // With the registry cleared, a path that is not empty can only be one that was read earlier,
    // and then the case cannot be set up any more.
    if (*nQZPXISYSEXPERT_4_0_1::cPxiFilePaths::GetPxiInstallPath(false, &l_probe) != '\0') {
        GTEST_SKIP() << "an earlier test of this process has read the install path";
    }
    std::string l_path = "unchanged";
    nQzPxiVantorWrapper::GetVantorLibraryPath(l_path);
    EXPECT_EQ(l_path, "unchanged");

    // The constructor reports the loader's failure through the status and does not throw. The path
    // recorded with it is empty, and the empty journal shows that no library was loaded.
    cPxiVantorWrapper_sc l_vantor(&m_status.status);
    EXPECT_EQ(m_status->code, -52005);
    EXPECT_EQ(member(m_status, "qzdynlib_debug", "path"), "");
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(PxiVantorWrapper, LibraryPathIsTheInstallPathsDriver) {
    std::string l_path;
    nQzPxiVantorWrapper::GetVantorLibraryPath(l_path);
    // The folder was given without a final separator, so the wrapper's own text starts with one.
    // The backslashes stay in the path, and the load below shows that it still leads to the link.
    EXPECT_EQ(l_path, installFolder().path().string() + "\\Drivers\\qzpxivantor.dll");
    make();
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 1u);
}

TEST_F(PxiVantorWrapper, MissingEntryPointIsTheLookupsCodeNamingTheSymbol) {
    // Replaces the link made by SetUp, which has no effect on a wrapper that has already loaded
    // its library; none exists yet.
    linkDriver(QZSIM_FOLDER_SIMULATORS_QZPXIVANTOR_NO_RAW_I2C);
    // A local instead of make(), which expects the construction to succeed.
    cPxiVantorWrapper_sc l_vantor(&m_status.status);
    EXPECT_EQ(m_status->code, -52005) << "the lookup reports before the table's own check";
    EXPECT_EQ(member(m_status, "qzdynlib_debug", "qzdynlib_symbol"),
              "_QZPXIVANTOR_rawI2CWriteRead");

    // With a fresh status the entry points before it work; the missing one and those after it
    // are not called.
    tOwnedJsonStatus l_fresh;
    // m_status holds the construction's error and would make the wrapper skip the call.
    l_vantor.OpenChassis(kChassis, &l_fresh.status);
    EXPECT_EQ(l_fresh->code, 0);
    uint8_t l_byte = 0;
    // The wrapper's own code takes the place of a driver result, but line and text are those of
    // the ordinary call, as the table of operations below expects them.
    l_vantor.RawI2CWriteRead(1, 0, 80, 1, &l_byte, 1, &l_byte, &l_fresh.status);
    expectCall(l_fresh, nQzPxiVantorWrapper::kVantorErrWrapper, 502,
               "m_PxiVantorDynLib.RawI2CWriteRead( m_SessionId, a_VantorChassisSubsystem, "
               "a_RawI2CPort, a_I2C7BitAddress, a_WriteBufferCount, a_pWriteBuffer, "
               "a_ReadBufferCount, a_pReadBuffer )");
    tOwnedJsonStatus l_list;
    std::list<std::string> l_names;
    // The list's entry point is present in this library, but it comes after the missing one in the
    // lookup and so was not resolved either.
    l_vantor.GetChassisList(l_names, &l_list.status);
    EXPECT_EQ(l_list->code, nQzPxiVantorWrapper::kVantorErrWrapper);
    EXPECT_EQ(qzsim_journalCalls(kLib, "_QZPXIVANTOR_rawI2CWriteRead"), 0u);
    EXPECT_EQ(qzsim_journalCalls(kLib, "QZPXIVANTOR_getChassisList"), 0u);
}

TEST_F(PxiVantorWrapper, SessionsOpenByKindCloseOnceAndBeforeTheUnload) {
    cPxiVantorWrapper_sc& l_vantor = make();
    EXPECT_FALSE(l_vantor.IsOpen());
    l_vantor.OpenRem(kRem, &m_status.status);
    EXPECT_TRUE(l_vantor.IsOpen());
    EXPECT_EQ(qzsim_openHandles(kLib, "rem"), 1u);

    // Another open closes the session it replaces.
    l_vantor.OpenPnp(&m_status.status);
    // A null kind counts sessions of all kinds. One in total, and that one a pnp session, means
    // that the REM session is closed.
    EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 1u);
    EXPECT_EQ(qzsim_openHandles(kLib, "pnp"), 1u);
    l_vantor.Close();
    // The second close finds no session and does not reach the driver.
    l_vantor.Close();
    // One close came from OpenPnp replacing the REM session and one from the first Close.
    EXPECT_EQ(qzsim_journalCalls(kLib, "QZPXIVANTOR_close"), 2u) << "the REM's and the pnp's";
    EXPECT_FALSE(l_vantor.IsOpen());

    // A chassis name is not a REM: refused, no session.
    tOwnedJsonStatus l_refused;
    l_vantor.OpenRem(kChassis, &l_refused.status);
    expectCall(l_refused, kQzPxiVantorErrResourceNotFound, 77,
               "m_PxiVantorDynLib.OpenRem( a_ChassisResourceName, &m_SessionId )");
    EXPECT_FALSE(l_vantor.IsOpen());

    l_vantor.OpenChassis(kChassis, &m_status.status);
    // Leaves only the destructor's events in the journal: first the close, then the unload. The
    // close is a call into the library and could not be made after it was unloaded.
    qzsim_journalClear();
    m_pVantor.reset();
    tQzSimJournalEntry l_first{};
    tQzSimJournalEntry l_second{};
    ASSERT_EQ(qzsim_journalCount(), 2u);
    qzsim_journalEntry(0, &l_first);
    qzsim_journalEntry(1, &l_second);
    EXPECT_STREQ(l_first.entry, "QZPXIVANTOR_close");
    EXPECT_EQ(l_second.kind, uint32_t(kQzSimEventUnload));
}

// Every session operation: its line and call text, a warning recorded too, and nothing called
// with an error held.
TEST_F(PxiVantorWrapper, EachOperationReportsItsCallText) {
    // Static variables can be used by the lambdas without a capture, so the table needs no
    // references of its own.
    static uint32_t s_u32;
    static int32_t s_i32;
    static int64_t s_i64;
    static uint64_t s_u64;
    static double s_double;
    static bool s_pin;
    // Serves as the firmware image of 4 bytes and as both I2C buffers, with 1 byte written and 2
    // read.
    static uint8_t s_bytes[4];
    static uint32_t s_notify;
    static tQzPxiVantorSelfTestResults s_results;
    // The text is the source of the call, with the wrapper's own argument names, as the status
    // records it under "error_constant". A renamed argument or a moved line in the wrapper
    // therefore has to be followed here. OpenRem, the string read and the lists are covered by
    // other tests.
    const struct {
        const char* entry;
        uint32_t line;
        const char* text;
        std::function<void(cPxiVantorWrapper_sc&, tQzJsonStatus*)> run;
    } l_operations[] = {
        {"QZPXIVANTOR_openChassis", 58,
         "m_PxiVantorDynLib.OpenChassis( a_ChassisResourceName, &m_SessionId )",
         [](auto& a_r, auto* a_p) { a_r.OpenChassis(kChassis, a_p); }},
        {"QZPXIVANTOR_openPnp", 94, "m_PxiVantorDynLib.OpenPnp( &m_SessionId )",
         [](auto& a_r, auto* a_p) { a_r.OpenPnp(a_p); }},
        {"QZPXIVANTOR_getAttributeU32", 185,
         "m_PxiVantorDynLib.GetAttributeU32( m_SessionId, a_AttributeId, &a_rValue )",
         [](auto& a_r, auto* a_p) { a_r.GetAttributeU32(101, s_u32, a_p); }},
        {"QZPXIVANTOR_setAttributeU32", 206,
         "m_PxiVantorDynLib.SetAttributeU32( m_SessionId, a_AttributeId, a_Value )",
         [](auto& a_r, auto* a_p) { a_r.SetAttributeU32(101, 1, a_p); }},
        {"QZPXIVANTOR_getAttributeI32", 227,
         "m_PxiVantorDynLib.GetAttributeI32( m_SessionId, a_AttributeId, &a_rValue )",
         [](auto& a_r, auto* a_p) { a_r.GetAttributeI32(102, s_i32, a_p); }},
        {"QZPXIVANTOR_getAttributeI64", 248,
         "m_PxiVantorDynLib.GetAttributeI64( m_SessionId, a_AttributeId, &a_rValue )",
         [](auto& a_r, auto* a_p) { a_r.GetAttributeI64(103, s_i64, a_p); }},
        {"QZPXIVANTOR_getAttributeU64", 269,
         "m_PxiVantorDynLib.GetAttributeU64( m_SessionId, a_AttributeId, &a_rValue )",
         [](auto& a_r, auto* a_p) { a_r.GetAttributeU64(104, s_u64, a_p); }},
        {"QZPXIVANTOR_setAttributeUTF8", 291,
         "m_PxiVantorDynLib.SetAttributeUTF8( m_SessionId, a_AttributeId, a_Value.c_str(), "
         "a_Value.length()+1 )",
         [](auto& a_r, auto* a_p) { a_r.SetAttributeString(100, "x", a_p); }},
        {"QZPXIVANTOR_setAttributeI64", 312,
         "m_PxiVantorDynLib.SetAttributeI64( m_SessionId, a_AttributeId, a_Value )",
         [](auto& a_r, auto* a_p) { a_r.SetAttributeI64(103, 1, a_p); }},
        {"QZPXIVANTOR_setAttributeU64", 333,
         "m_PxiVantorDynLib.SetAttributeU64( m_SessionId, a_AttributeId, a_Value )",
         [](auto& a_r, auto* a_p) { a_r.SetAttributeU64(104, 1, a_p); }},
        {"QZPXIVANTOR_getAttributeDBL", 354,
         "m_PxiVantorDynLib.GetAttributeDBL( m_SessionId, a_AttributeId, &a_rValue )",
         [](auto& a_r, auto* a_p) { a_r.GetAttributeDBL(105, s_double, a_p); }},
        {"QZPXIVANTOR_setAttributeDBL", 375,
         "m_PxiVantorDynLib.SetAttributeDBL( m_SessionId, a_AttributeId, a_Value )",
         [](auto& a_r, auto* a_p) { a_r.SetAttributeDBL(105, 1.0, a_p); }},
        {"QZPXIVANTOR_updateFirmware", 398,
         "m_PxiVantorDynLib.UpdateFirmware( m_SessionId, a_VantorChassisSubsystem, "
         "a_pFirmwareImage, a_ImageSize )",
         [](auto& a_r, auto* a_p) { a_r.UpdateFirmware(1, s_bytes, 4, a_p); }},
        {"QZPXIVANTOR_performSelfTest", 419,
         "m_PxiVantorDynLib.PerformSelfTest( m_SessionId, a_TestType, a_pDetailedResults )",
         [](auto& a_r, auto* a_p) { a_r.PerformSelfTest(1, &s_results, a_p); }},
        {"QZPXIVANTOR_performDeviceReset", 436,
         "m_PxiVantorDynLib.PerformDeviceReset( m_SessionId )",
         [](auto& a_r, auto* a_p) { a_r.PerformDeviceReset(a_p); }},
        {"_QZPXIVANTOR_readGpio", 456,
         "m_PxiVantorDynLib.ReadGpio( m_SessionId, a_ChassisSubsystemId, a_PinBankIndex, "
         "a_PinIndex, &a_rPinStateBool )",
         [](auto& a_r, auto* a_p) { a_r.ReadGpio(1, 0, 3, s_pin, a_p); }},
        {"_QZPXIVANTOR_writeGpio", 476,
         "m_PxiVantorDynLib.WriteGpio( m_SessionId, a_ChassisSubsystemId, a_PinBankIndex, "
         "a_PinIndex, a_PinStateBool )",
         [](auto& a_r, auto* a_p) { a_r.WriteGpio(1, 0, 3, 0, a_p); }},
        {"_QZPXIVANTOR_rawI2CWriteRead", 502,
         "m_PxiVantorDynLib.RawI2CWriteRead( m_SessionId, a_VantorChassisSubsystem, "
         "a_RawI2CPort, a_I2C7BitAddress, a_WriteBufferCount, a_pWriteBuffer, "
         "a_ReadBufferCount, a_pReadBuffer )",
         [](auto& a_r, auto* a_p) { a_r.RawI2CWriteRead(1, 0, 80, 1, s_bytes, 2, s_bytes, a_p); }},
        {"QZPXIVANTOR_startUpdateFirmware", 514,
         "m_PxiVantorDynLib.StartUpdateFirmware( m_SessionId )",
         [](auto& a_r, auto* a_p) { a_r.StartUpdateFirmware(a_p); }},
        {"QZPXIVANTOR_completeUpdateFirmware", 526,
         "m_PxiVantorDynLib.CompleteUpdateFirmware( m_SessionId )",
         [](auto& a_r, auto* a_p) { a_r.CompleteUpdateFirmware(a_p); }},
        {"QZPXIVANTOR_waitForNotification", 542,
         "m_PxiVantorDynLib.WaitForNotification( m_SessionId, a_TimeoutMs, a_pNotifyTypeInOut )",
         [](auto& a_r, auto* a_p) { a_r.WaitForNotification(0, &s_notify, a_p); }},
    };
    cPxiVantorWrapper_sc& l_vantor = openChassis();
    for (const auto& l_op : l_operations) {
        SCOPED_TRACE(l_op.entry);
        // The negative code is an error and the positive one a warning; both must be recorded with
        // the same place and text.
        for (const int32_t l_code : {-313299, 313299}) {
            qzsim_clearFaults();
            qzsim_journalClear();
            inject(l_op.entry, l_code, kQzSimFaultEvery);
            // A fresh status for each code, since an error left from the first would stop the
            // second call.
            tOwnedJsonStatus l_status;
            l_op.run(l_vantor, &l_status.status);
            expectCall(l_status, l_code, l_op.line, l_op.text);
            EXPECT_EQ(qzsim_journalCalls(kLib, l_op.entry), 1u);
        }
        qzsim_clearFaults();
        tOwnedJsonStatus l_reopen;
        // Two of the operations are opens, and a faulted one can leave the wrapper without the
        // chassis session. Opening again gives the held-error check and the next operation the
        // same start.
        l_vantor.OpenChassis(kChassis, &l_reopen.status);
        ASSERT_EQ(l_reopen->code, 0);

        qzsim_journalClear();
        tOwnedJsonStatus l_held;
        setStatus(l_held, -1);
        // The whole text is compared, not just the code, so even an added member would be noticed.
        const std::string l_before = l_held.text();
        l_op.run(l_vantor, &l_held.status);
        EXPECT_EQ(l_held->code, -1);
        EXPECT_EQ(l_held.text(), l_before);
        EXPECT_EQ(qzsim_journalCount(), 0u);
    }
}

TEST_F(PxiVantorWrapper, ValuesAndDeviceCallsReachTheDriver) {
    cPxiVantorWrapper_sc& l_vantor = openChassis();
    // One status runs through the whole test. An error in any call would skip the later ones and
    // still be there at the final check.
    tQzJsonStatus* const l_pStatus = &m_status.status;
    uint32_t l_u32 = 0;
    int32_t l_i32 = 0;
    int64_t l_i64 = 0;
    uint64_t l_u64 = 0;
    double l_double = 0;
    l_vantor.GetAttributeU32(101, l_u32, l_pStatus);
    l_vantor.GetAttributeI32(102, l_i32, l_pStatus);
    l_vantor.GetAttributeI64(103, l_i64, l_pStatus);
    l_vantor.GetAttributeU64(104, l_u64, l_pStatus);
    l_vantor.GetAttributeDBL(105, l_double, l_pStatus);
    // The values are widened to 64 bits for a single comparison. -5000000000 does not fit into 32
    // bits, so a shortened value would be seen.
    EXPECT_EQ(std::vector<int64_t>({l_u32, l_i32, l_i64}),
              std::vector<int64_t>({5, -3, -5000000000}));
    // Compared apart, because the largest unsigned value does not fit into the signed vector
    // above.
    EXPECT_EQ(l_u64, UINT64_MAX);
    EXPECT_EQ(l_double, 24.5);

    // The text has 12 characters, and the wrapper passes a size of 13, the length plus the
    // terminator.
    l_vantor.SetAttributeString(100, "QZ PXIe-1092", l_pStatus);
    std::string l_text;
    l_vantor.GetAttributeString(100, l_text, l_pStatus);
    EXPECT_EQ(l_text, "QZ PXIe-1092") << "the size passed puts the terminator right behind";

    bool l_pin = false;
    l_vantor.ReadGpio(1, 0, 3, l_pin, l_pStatus);
    EXPECT_TRUE(l_pin);
    const uint8_t l_write[] = {1};
    uint8_t l_read[2] = {};
    l_vantor.RawI2CWriteRead(1, 0, 80, 1, l_write, 2, l_read, l_pStatus);
    // Converted to int so that a failure prints numbers and not characters.
    EXPECT_EQ(std::vector<int>(l_read, l_read + 2), (std::vector<int>{0x11, 0x22}));
    tQzPxiVantorSelfTestResults l_results{};
    l_vantor.PerformSelfTest(2, &l_results, l_pStatus);
    EXPECT_STREQ(l_results.text, "fan 2 slow");
    EXPECT_EQ(m_status->code, 313001) << "the self-test's warning";
}

TEST_F(PxiVantorWrapper, TextReadEndsWithTheStatusOfTheReadAlone) {
    cPxiVantorWrapper_sc& l_vantor = make();
    tOwnedJsonStatus l_open;
    l_vantor.OpenRem(kRem, &l_open.status);
    // The read takes two calls of one entry point: the first, with no buffer, asks for the size
    // and the second fills a buffer of that size. Each has its own line and text, so the status
    // shows which of them failed.
    const std::string kFirst =
        "m_PxiVantorDynLib.GetAttributeUTF8( m_SessionId, a_AttributeId, 0, &l_BufferSize )";
    const std::string kSecond = "m_PxiVantorDynLib.GetAttributeUTF8( m_SessionId, a_AttributeId, "
                                "&l_Buffer[0], &l_BufferSize )";
    const char* const kEntry = "QZPXIVANTOR_getAttributeUTF8";

    // A warning held before gives way to the read's success.
    tOwnedJsonStatus l_warned;
    setStatus(l_warned, 5);
    std::string l_text = "old";
    l_vantor.GetAttributeString(0x1002BC00, l_text, &l_warned.status);
    EXPECT_EQ(l_warned->code, 0);
    // The text is back to an empty object as well, so no part of the earlier warning is left.
    EXPECT_EQ(l_warned.text(), "{}");
    EXPECT_EQ(l_text, "REM serial 17");

    // The count selects the call to disturb, 1 for the size query and 2 for the fill. A warning is
    // treated here like a refusal: it is recorded and the text is not handed over.
    const struct {
        const char* name;
        uint32_t mode;
        uint32_t count;
        int32_t code;
        int32_t expected;
        uint32_t line;
        const std::string* callText;
    } l_cases[] = {
        {"first call refused", kQzSimFaultNth, 1, -313299, -313299, 141, &kFirst},
        {"second call refused", kQzSimFaultNth, 2, -313299, -313299, 156, &kSecond},
        {"first call warns", kQzSimFaultNth, 1, 313299, 313299, 141, &kFirst},
        {"second call warns", kQzSimFaultNth, 2, 313299, 313299, 156, &kSecond},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        qzsim_clearFaults();
        inject(kEntry, l_case.code, l_case.mode, l_case.count);
        tOwnedJsonStatus l_status;
        // Each case starts with warning 5, which must not stop the read and must be replaced by
        // the result of the call.
        setStatus(l_status, 5);
        l_text = "old";
        l_vantor.GetAttributeString(0x1002BC00, l_text, &l_status.status);
        expectCall(l_status, l_case.expected, l_case.line, *l_case.callText);
        EXPECT_EQ(l_text, "old") << "only a read that succeeds gives the text";
    }

    // A size query answered with success: no text, and the status at success.
    qzsim_clearFaults();
    qzsim_journalClear();
    // A fault with code 0 makes the size query succeed. The query normally answers with another
    // code, which the wrapper takes as the sign to go on, so success ends the read without a fill.
    inject(kEntry, 0, kQzSimFaultNth, 1);
    tOwnedJsonStatus l_status;
    setStatus(l_status, 5);
    l_vantor.GetAttributeString(0x1002BC00, l_text, &l_status.status);
    EXPECT_EQ(l_status->code, 0);
    EXPECT_EQ(l_text, "old");
    // The size query alone was made.
    EXPECT_EQ(qzsim_journalCalls(kLib, kEntry), 1u);

    // With an error held: nothing.
    tOwnedJsonStatus l_held;
    setStatus(l_held, -1);
    qzsim_journalClear();
    l_vantor.GetAttributeString(0x1002BC00, l_text, &l_held.status);
    EXPECT_EQ(l_held->code, -1);
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(PxiVantorWrapper, ListsFollowTheMultiStringProtocol) {
    cPxiVantorWrapper_sc& l_vantor = make();
    // Tells three outcomes apart: a success replaces the list, since "old" is in none of the
    // expected results, a failure leaves it as it was, and entries are not appended.
    const std::list<std::string> kOld = {"old"};
    // The three lists share one routine that takes the driver's method as a pointer to member, so
    // a failed fill has the same text for each of them.
    const std::string kFill = "(m_PxiVantorDynLib.*a_fpListMethod)( l_pBuffer, &l_BufferSize )";
    const struct {
        const char* name;
        const char* key; // the list's verbatim answer, when given
        // The entries end with a NUL each and one more NUL ends the list. The 6 bytes a, NUL, NUL,
        // b, NUL, NUL therefore give "a", an empty entry and "b", and a single NUL gives an empty
        // list. The explicit lengths in the table are needed because a plain literal would stop at
        // its first NUL.
        std::string bytes;
        std::function<void(std::list<std::string>&, tQzJsonStatus*)> run;
        int32_t code;
        std::list<std::string> expected; // when the code is 0
    } l_cases[] = {
        {"chassis",
         nullptr,
         "",
         [&](auto& a_r, auto* a_p) { l_vantor.GetChassisList(a_r, a_p); },
         0,
         {"PXI1::CHASSIS", "PXI2::CHASSIS"}},
        {"REM devices",
         nullptr,
         "",
         [&](auto& a_r, auto* a_p) { l_vantor.GetRemList(a_r, a_p); },
         0,
         {"REM0"}},
        {"HD cables",
         nullptr,
         "",
         [&](auto& a_r, auto* a_p) { l_vantor.GetHDCableList(a_r, a_p); },
         0,
         {"CABLE0"}},
        {"one NUL byte",
         "chassisList",
         std::string(1, '\0'),
         [&](auto& a_r, auto* a_p) { l_vantor.GetChassisList(a_r, a_p); },
         0,
         {}},
        {"empty entries",
         "remList",
         std::string("a\0\0b\0\0", 6),
         [&](auto& a_r, auto* a_p) { l_vantor.GetRemList(a_r, a_p); },
         0,
         {"a", "", "b"}},
        {"size query answered 0",
         "hdCableList",
         "",
         [&](auto& a_r, auto* a_p) { l_vantor.GetHDCableList(a_r, a_p); },
         -313225,
         {}},
        {"no terminators",
         "chassisList",
         "ab",
         [&](auto& a_r, auto* a_p) { l_vantor.GetChassisList(a_r, a_p); },
         -52005,
         {}},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        if (l_case.key != nullptr) {
            // Nothing in this test restores an answer once it is set, so the cases that expect the
            // machine's own lists must stand before the ones that replace them.
            setBytes(l_case.key, l_case.bytes);
        }
        std::list<std::string> l_list = kOld;
        tOwnedJsonStatus l_status;
        l_case.run(l_list, &l_status.status);
        EXPECT_EQ(l_status->code, l_case.code);
        // A failing case expects the old content; its own expected list is not used.
        EXPECT_EQ(l_list, l_case.code == 0 ? l_case.expected : kOld);
    }
    tOwnedJsonStatus l_zero;
    std::list<std::string> l_list;
    setBytes("hdCableList", "");
    l_vantor.GetHDCableList(l_list, &l_zero.status);
    // The constant is recorded as its expression: -313220 - 5 is -313225, the code of the status.
    expectCall(l_zero, -313225, 595, "(-313220-5)");

    // A failed fill: the library's code with the fill's text.
    qzsim_journalClear();
    // The second call is the fill. The size query before it still answers for the 6 bytes set in
    // the table, so the routine gets as far as the fill.
    inject("QZPXIVANTOR_getRemList", kQzPxiVantorErrInvalidArgument, kQzSimFaultNth, 2);
    tOwnedJsonStatus l_fill;
    l_vantor.GetRemList(l_list, &l_fill.status);
    expectCall(l_fill, kQzPxiVantorErrInvalidArgument, 615, kFill);
    EXPECT_EQ(qzsim_journalCalls(kLib, "QZPXIVANTOR_getRemList"), 2u);
}

} // namespace
