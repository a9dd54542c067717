// Loading a library table, against the configuration library simulator and its variant without
// its third entry point.
#include "deps/wrapper/entryTable.h"
#include "deps/include/qzpxicfgapi.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/foundation/jsonStatusFixture.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using qztest::tOwnedJsonStatus;

constexpr const char* kLib = "qzpxicfgapi.dll";

// Serves as a non-null starting value for table slots whose signature takes one uint64_t. It lets
// a test tell a slot that the loader set to null from one it never touched.
int32_t notResolved(uint64_t) {
    return 1;
}

// A table of ten entry points, the first ten of the configuration library.
struct tTenEntries {
    tQzPxiCfgApi_Initialize m_pfInitialize = nullptr;
    // This slot and two others start non-null. An expectation such as "1100000000" therefore
    // proves that the loader cleared the third and sixth slots, which would otherwise still read
    // as 1.
    tQzPxiCfgApi_Finalize m_pfFinalize = notResolved;
    tQzPxiCfgApi_ReenumerateSystem m_pfReenumerateSystem = notResolved;
    tQzPxiCfgApi_RegisterNotificationHandler m_pfRegister = nullptr;
    tQzPxiCfgApi_UnregisterNotificationHandler m_pfUnregister = nullptr;
    tQzPxiCfgApi_FlushNotificationQueue m_pfFlush = notResolved;
    tQzPxiCfgApi_GetComponentCount m_pfCount = nullptr;
    tQzPxiCfgApi_GetComponentList m_pfList = nullptr;
    tQzPxiCfgApi_GetChassisOrControllerRoot m_pfRoot = nullptr;
    tQzPxiCfgApi_GetController m_pfController = nullptr;

    // Each entry ties an exported name to this object's own pointer, so loading or clearing
    // through the returned table changes the members, and the object has to outlive the table. The
    // order counts too, as the lookup stops at the first name it can't find.
    auto entries() {
        using qzwrapper::entry;
        return qzwrapper::tEntryTable{
            entry("QzPxiCfgApi_Initialize", m_pfInitialize),
            entry("QzPxiCfgApi_Finalize", m_pfFinalize),
            entry("QzPxiCfgApi_ReenumerateSystem", m_pfReenumerateSystem),
            entry("QzPxiCfgApi_RegisterNotificationHandler", m_pfRegister),
            entry("QzPxiCfgApi_UnregisterNotificationHandler", m_pfUnregister),
            entry("QzPxiCfgApi_FlushNotificationQueue", m_pfFlush),
            entry("QzPxiCfgApi_GetComponentCount", m_pfCount),
            entry("QzPxiCfgApi_GetComponentList", m_pfList),
            entry("QzPxiCfgApi_GetChassisOrControllerRoot", m_pfRoot),
            entry("QzPxiCfgApi_GetController", m_pfController)};
    }
    // Which of the ten are set, in order.
    std::string resolved() {
        // The slots stand in the same order as in entries(), so the character at a position tells
        // about the entry at that position. Keep both lists in step.
        const void* const l_slots[] = {reinterpret_cast<void*>(m_pfInitialize),
                                       reinterpret_cast<void*>(m_pfFinalize),
                                       reinterpret_cast<void*>(m_pfReenumerateSystem),
                                       reinterpret_cast<void*>(m_pfRegister),
                                       reinterpret_cast<void*>(m_pfUnregister),
                                       reinterpret_cast<void*>(m_pfFlush),
                                       reinterpret_cast<void*>(m_pfCount),
                                       reinterpret_cast<void*>(m_pfList),
                                       reinterpret_cast<void*>(m_pfRoot),
                                       reinterpret_cast<void*>(m_pfController)};
        std::string l_set;
        for (const void* l_slot : l_slots) {
            l_set += l_slot != nullptr ? '1' : '0';
        }
        return l_set;
    }
};

// A string member of the status's "qzdynlib_debug" object.
std::string debugMember(const tOwnedJsonStatus& a_status, const char* a_pName) {
    size_t l_length = 0;
    const char* l_pRaw = qzJsonGetString(
        qzJsonFindMember(qzJsonFindMember(a_status.status.text, "qzdynlib_debug"), a_pName),
        &l_length);
    // Pointer and length are used together because the raw text points into the JSON document,
    // where the value isn't ended by a terminator of its own.
    return std::string(l_pRaw, l_length);
}

class EntryTable : public ::testing::Test {
protected:
    // The simulator's state outlives a single test in the process, so each test starts from a
    // reset one.
    void SetUp() override { qzsim_reset(); }
    void TearDown() override {
        // The handle is still null in tests that load nothing, and it is freed all the same. The
        // count of loaded libraries is checked afterwards, so a test that leaves a second load
        // behind fails here.
        qzdynlib::Free(m_module);
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u);
        unsetenv("QZ_LIBRARY_PATH");
    }

    qzdynlib::tModuleHandle m_module = nullptr;
    tTenEntries m_table;
    tOwnedJsonStatus m_status;
};

TEST_F(EntryTable, StopsAtTheFirstMissingEntryPointAndNamesIt) {
    setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI_NO_REENUMERATE, 1);
    qzwrapper::loadLibrary(m_module, kLib, m_table.entries(), &m_status.status);
    // A missing entry point doesn't unload the library. The handle stays with the caller, and
    // TearDown frees it.
    ASSERT_NE(m_module, nullptr);
    EXPECT_EQ(m_status->code, -52005);
    EXPECT_EQ(debugMember(m_status, "qzdynlib_symbol"), "QzPxiCfgApi_ReenumerateSystem");
    EXPECT_EQ(m_table.resolved(), "1100000000") << "the earlier ones resolved, the later null";

    // The status names the failure; the null check adds nothing to it.
    const std::string l_text = m_status.text();
    // The check returns false because slots are null, but its -313008 can't displace the error
    // -52005 already held.
    EXPECT_FALSE(qzwrapper::checkResolved(m_table.entries(), -313008,
                                          qzwrapper::site("cpcibrddynlib", 195), &m_status.status));
    EXPECT_EQ(m_status.text(), l_text);
}

TEST_F(EntryTable, ResolvesEveryEntryPointOfACompleteLibrary) {
    setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI, 1);
    qzwrapper::loadLibrary(m_module, kLib, m_table.entries(), &m_status.status);
    EXPECT_EQ(m_status->code, 0);
    EXPECT_EQ(m_table.resolved(), "1111111111");
    EXPECT_TRUE(qzwrapper::checkResolved(m_table.entries(), -313008,
                                         qzwrapper::site("cpcibrddynlib", 195), &m_status.status));
    EXPECT_EQ(m_status->code, 0);
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 1u);
}

TEST_F(EntryTable, MissingLibraryOrHeldErrorLoadsNothing) {
    qztest::TempFolder l_empty;
    // The search path names an empty folder, so the library itself can't be found. The code is the
    // same -52005 as for a missing entry point; the debug member "path" tells the two apart.
    setenv("QZ_LIBRARY_PATH", l_empty.path().c_str(), 1);
    qzwrapper::loadLibrary(m_module, kLib, m_table.entries(), &m_status.status);
    EXPECT_EQ(m_module, nullptr);
    EXPECT_EQ(m_status->code, -52005);
    EXPECT_EQ(debugMember(m_status, "path"), kLib);
    EXPECT_EQ(m_table.resolved(), "0000000000");

    setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI, 1);
    // A fresh table again has three non-null slots. With the error from the first attempt still
    // held, the loader loads nothing and yet sets them to null, so no caller is left with a stale
    // pointer.
    tTenEntries l_table;
    const std::string l_text = m_status.text();
    qzwrapper::loadLibrary(m_module, kLib, l_table.entries(), &m_status.status);
    EXPECT_EQ(m_module, nullptr);
    EXPECT_EQ(l_table.resolved(), "0000000000");
    EXPECT_EQ(m_status.text(), l_text);
    EXPECT_EQ(qzsim_journalCount(), 0u) << "no load was attempted";
}

TEST_F(EntryTable, NullCheckReportsTheLibraryCodeOnlyIntoACleanStatus) {
    const tQzStatusLocation l_site =
        qzwrapper::site("cbrelmanagerwrapper_sc", 96, "kBrelManErrSoftwareFault");
    auto l_entries = m_table.entries();
    // Clearing sets the slots to null through the table. One slot is then filled again, to show
    // that a single resolved pointer isn't enough for the check to pass.
    l_entries.clear();
    m_table.m_pfInitialize = [](uint64_t*) { return 0; };
    EXPECT_FALSE(qzwrapper::checkResolved(l_entries, -388801, l_site, &m_status.status));
    EXPECT_EQ(m_status->code, -388801);
    EXPECT_EQ(m_status.text(), "{\"error_constant\":\"kBrelManErrSoftwareFault\",\"file\":"
                               "\"cbrelmanagerwrapper_sc\",\"line\":96,\"component\":\"vorbex\"}");

    nQZQUOBES100::tStatus l_record;
    // Positive codes are warnings and negative ones errors: 5 is replaced by -52003, which then
    // withstands -1.
    l_record.setCode(5, "vorbex", "warned", 1);
    EXPECT_FALSE(qzwrapper::checkResolved(l_entries, -52003, l_site, &l_record));
    EXPECT_EQ(l_record.code, -52003) << "a warning gives way";
    EXPECT_FALSE(qzwrapper::checkResolved(l_entries, -1, l_site, &l_record));
    EXPECT_EQ(l_record.code, -52003) << "an error stays";
}

TEST_F(EntryTable, OptionalGroupLeavesTheStatusAlone) {
    setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI_NO_REENUMERATE, 1);
    // Just the first entry point is asked for here, so the variant loads with code 0 although its
    // third one is missing.
    qzwrapper::loadLibrary(
        m_module, kLib,
        qzwrapper::tEntryTable{qzwrapper::entry("QzPxiCfgApi_Initialize", m_table.m_pfInitialize)},
        &m_status.status);
    ASSERT_EQ(m_status->code, 0);
    // Resolving an optional group takes no status and reports by its return value alone. It stops
    // at the missing third name just as the loader does, leaving two slots set.
    EXPECT_FALSE(m_table.entries().resolveOptional(m_module));
    EXPECT_EQ(m_table.resolved(), "1100000000");
    tQzPxiCfgApi_GetController l_pfController = nullptr;
    // This name stands after the missing one in the full table, yet the variant exports it, so a
    // group of its own resolves. Entry points that may be absent independently belong in separate
    // groups.
    EXPECT_TRUE(
        qzwrapper::tEntryTable{qzwrapper::entry("QzPxiCfgApi_GetController", l_pfController)}
            .resolveOptional(m_module));
    EXPECT_NE(l_pfController, nullptr);
    EXPECT_EQ(m_status->code, 0);
    // The text is still null, not "{}", so nothing was ever recorded.
    EXPECT_EQ(m_status->text, nullptr);
}

} // namespace
