/*
 * Checks how a UTF-16 string grows when it is appended to one unit at a time, and what is left of
 * it when the storage for a further unit is refused. Both tests hand an owned status to append, so
 * an error text written there is released when the test ends.
 */
#include "foundation/dynlib/tWideString.h"
#include "tests/foundation/jsonStatusFixture.h"
#include "tests/support/FailingNothrowNew.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using qztest::tOwnedJsonStatus;

TEST(WideString, GrowsToAtLeast127ThenByHalf) {
    tOwnedJsonStatus l_status;
    qzdynlib::tWideString l_text;
    EXPECT_EQ(l_text.view(), u"");
    std::u16string l_expected;
    const uint32_t kCapacities[] = {127, 190, 285};
    for (uint32_t l_capacity : kCapacities) {
        while (l_text.length() < l_capacity) {
            const auto l_unit = static_cast<char16_t>(u'a' + l_text.length() % 26);
            ASSERT_TRUE(l_text.append(l_unit, &l_status.status));
            l_expected += l_unit;
            // Checked after each append, so growth has to come when a full buffer takes one more
            // unit: 127 + 63 = 190, then 190 + 95 = 285.
            ASSERT_EQ(l_text.capacity(), l_capacity);
        }
    }
    EXPECT_EQ(l_text.view(), l_expected);
    // Length and capacity are both 285 here, so the terminator lies outside what capacity()
    // counts.
    EXPECT_EQ(l_text.c_str()[l_text.length()], u'\0');
    EXPECT_EQ(l_status->code, 0);
}

TEST(WideString, ExhaustedStorageKeepsTheTextAndReports) {
    tOwnedJsonStatus l_status;
    qzdynlib::tWideString l_text;
    for (int l_i = 0; l_i < 127; ++l_i) {
        ASSERT_TRUE(l_text.append(u'x', &l_status.status));
    }
    {
        // The 127 units fill the first buffer, so the next append has to allocate.
        qztest::ScopedNothrowNewFailure l_failure;
        EXPECT_FALSE(l_text.append(u'y', &l_status.status));
        EXPECT_EQ(l_failure.refused(), 1);
    }
    EXPECT_EQ(l_text.view(), std::u16string(127, u'x'));
    EXPECT_EQ(l_status->code, -52000);
    size_t l_length = 0;
    const char* l_file = qzJsonGetString(qzJsonFindMember(l_status->text, "file"), &l_length);
    EXPECT_EQ(l_status.text(), "{\"error_constant\":\"qzquobeerr_memoryFull\",\"file\":\"" +
                                   std::string(l_file, l_length) +
                                   "\",\"line\":33,\"component\":\"vorbex\"}");
}

} // namespace
