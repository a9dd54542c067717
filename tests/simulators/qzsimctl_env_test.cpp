// Its own executable: the machine of QZSIM_MACHINE is read once, on the process's first use.
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(QzSimMachineVariable, IsLoadedOnFirstUseAndJournaled) {
    qztest::TempFolder l_folder;
    const std::string l_path = l_folder.write(
        "machine.json", R"({"sections": {"a.dll": {"items": [{"name": "x", "handle": 9}]}}})");
    ASSERT_EQ(setenv("QZSIM_MACHINE", l_path.c_str(), 1), 0);
    EXPECT_EQ(qzsim_itemHandle("a.dll", "x"), 9u);
    ASSERT_EQ(qzsim_journalCount(), 1u);
    tQzSimJournalEntry l_entry;
    ASSERT_EQ(qzsim_journalEntry(0, &l_entry), kQzSimOk);
    EXPECT_EQ(l_entry.kind, uint32_t(kQzSimEventMachine));
    EXPECT_EQ(l_entry.result, kQzSimOk);
    EXPECT_EQ(l_path, l_entry.detail);

    // Not read again, also after a reset.
    ASSERT_EQ(setenv("QZSIM_MACHINE", "/nonexistent.json", 1), 0);
    qzsim_reset();
    EXPECT_EQ(qzsim_itemHandle("a.dll", "x"), 0u);
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

} // namespace
