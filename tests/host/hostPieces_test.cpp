// The loader's refusals, the image read from a file and the sinks' records.
#include "host/cHostBinaryImage.h"
#include "host/cHostPropertyBag.h"
#include "host/cHostSinks.h"
#include "host/cPlugin.h"
#include "host/tComRef.h"

#include "platform/bstr.h"

#include "tests/host/NameList.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace qzhost;

TEST(HostPlugin, RefusalsSayWhy) {
    qztest::TempFolder l_folder;
    struct tCase {
        std::string path;
        const char* said;
    };
    // Each path gets one step further than the one before: no file, a file that is not a library,
    // and a library that loads but lacks the entry point.
    const tCase l_cases[] = {
        {l_folder / "missing.so", "no such file"},
        {l_folder.write("text.so", "not a library"), "not a loadable library"},
        {QZHOST_LIBRARY_WITHOUT_EXPORT, "does not export createRavlKorbelExpert"},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.path);
        // Fresh for each case, so an earlier message cannot satisfy the search.
        std::string l_error;
        EXPECT_EQ(cPlugin::load(l_case.path, l_error), nullptr);
        EXPECT_NE(l_error.find(l_case.said), std::string::npos) << l_error;
    }
}

TEST(HostImage, HoldsTheFileBytes) {
    qztest::TempFolder l_folder;
    std::string l_error;
    tComRef<cHostBinaryImage> l_image(cHostBinaryImage::load(
        l_folder.write("fw.bin", std::string("FileCRC::\0\x01", 11)), l_error));
    ASSERT_TRUE(l_image) << l_error;
    ULONG l_size = 0;
    BYTE* l_pData = nullptr;
    ASSERT_EQ(l_image->GetSize(&l_size), S_OK);
    ASSERT_EQ(l_image->GetData(&l_pData), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(l_pData), l_size),
              std::string("FileCRC::\0\x01", 11));
    // Points at something real so that the null check proves the call cleared it.
    void* l_pInfo = &l_size;
    EXPECT_EQ(l_image->GetOptionalInfo(&l_pInfo), S_FALSE);
    EXPECT_EQ(l_pInfo, nullptr);

    EXPECT_FALSE(tComRef<cHostBinaryImage>(cHostBinaryImage::load(l_folder / "none.bin", l_error)));
    EXPECT_NE(l_error.find("none.bin"), std::string::npos);
}

TEST(HostSinks, NotificationSinkRecordsAndTellsEachEventAsItArrives) {
    std::vector<ULONG> l_told;
    tComRef<cHostNotificationSink> l_sink(cHostNotificationSink::create(
        [&](const tItemEvent& a_rEvent) { l_told.push_back(a_rEvent.code); }));
    qztest::NameList l_names({u"PXISystemController", u"{189A09B2-E07E-42CD-9551-7C577BCA8BC9}"});
    // Delivers from another thread, so waitForEvents has to be woken across threads or find the
    // event already recorded.
    std::thread l_delivery([&] { l_sink->OnItemEvent(nullptr, kKzSysEventItemRemoved, &l_names); });
    EXPECT_TRUE(l_sink->waitForEvents(1, std::chrono::seconds(10)));
    // Joining before the second event fixes the order of the events and keeps the two threads from
    // appending to l_told at once.
    l_delivery.join();
    l_sink->OnItemEvent(nullptr, kKzSysEventItemAdded, nullptr);
    const auto l_events = l_sink->events();
    ASSERT_EQ(l_events.size(), 2u);
    EXPECT_EQ(l_events[0].names,
              (std::vector<std::u16string>{u"PXISystemController",
                                           u"{189A09B2-E07E-42CD-9551-7C577BCA8BC9}"}));
    EXPECT_TRUE(l_events[1].names.empty());
    EXPECT_EQ(l_told, (std::vector<ULONG>{kKzSysEventItemRemoved, kKzSysEventItemAdded}));
    // Two events have arrived and a third never will, so the wait must give up after its time
    // limit.
    EXPECT_FALSE(l_sink->waitForEvents(3, std::chrono::milliseconds(1)));
}

TEST(HostSinks, ItemSinkKeepsEachBagUntilItGoes) {
    tComRef<cHostPropertyBag> l_bag(cHostPropertyBag::create());
    {
        tComRef<cHostItemSink> l_sink(cHostItemSink::create());
        EXPECT_EQ(l_sink->OnItem(l_bag.get()), S_OK);
        EXPECT_EQ(l_sink->OnItem(nullptr), E_POINTER);
        ASSERT_EQ(l_sink->bags().size(), 1u);
        // AddRef serves as a probe of the count: one reference from l_bag, one from the sink and
        // this one make 3. The Release after it restores the count.
        EXPECT_EQ(l_bag->AddRef(), 3u);
        l_bag->Release();
    }
    // The sink is gone and has given its reference back, so the probe now sees 2.
    EXPECT_EQ(l_bag->AddRef(), 2u);
    l_bag->Release();
}

} // namespace
