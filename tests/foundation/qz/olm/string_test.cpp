/*
 * Covers the wide and narrow string classes and the conversions between them. Many tests check the
 * exact capacity, counted in characters including the terminator, because that shows when storage
 * is reused, shrunk or grown. Allocation failures are injected to check the retry and that a
 * failed append leaves the text intact. Helpers pass text in and out by length, so embedded NULs
 * take part in the comparisons.
 */
#include "foundation/qz/olm/Encoding.h"
#include "foundation/qz/olm/Exception.h"
#include "foundation/qz/olm/StringBase.h"

#include "tests/support/ScopedTaskMemFailure.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

using namespace qz::olm;
using qztest::ScopedTaskMemFailure;

std::u16string text(const WideString& a_text) {
    return std::u16string(a_text.view());
}

// Built from a pointer range instead of c_str(), so that a text such as u"ab\0c" keeps all four
// characters.
WideString wide(const std::u16string& a_text) {
    return WideString(a_text.data(), a_text.data() + a_text.size());
}

// A string of a_length characters with room for exactly a_length + 1.
WideString ofLength(uint32_t a_length) {
    return wide(std::u16string(a_length, u'x'));
}

TEST(OlmString, EmptyOwnsOneCharacter) {
    // The casts choose between the wide and the narrow constructor; a bare nullptr would not say
    // which is meant.
    for (const WideString& l_empty :
         {WideString(), WideString(static_cast<const char16_t*>(nullptr)),
          WideString(static_cast<const char*>(nullptr)), WideString(u"")}) {
        EXPECT_EQ(l_empty.length(), 0u);
        EXPECT_EQ(l_empty.capacity(), 1u);
        ASSERT_NE(l_empty.c_str(), nullptr);
        EXPECT_EQ(l_empty.c_str()[0], 0);
    }
}

TEST(OlmString, AssignCapacityTable) {
    struct tCase {
        uint32_t length;
        uint32_t capacity;
    };
    // A string with room for 100 characters.
    const tCase l_cases[] = {
        {3, 4},     // less than half: shrinks to fit
        {49, 50},   // just below half
        {50, 100},  // half: reuses
        {60, 100},  // reuses
        {99, 100},  // fills the room with its terminator
        {100, 101}, // the terminator would not fit
        {0, 1},
    };
    for (const tCase& l_case : l_cases) {
        // Rebuilt for each case, because the capacity left by one assignment would decide the
        // outcome of the next.
        WideString l_string = ofLength(99);
        ASSERT_EQ(l_string.capacity(), 100u);
        const std::u16string l_text(l_case.length, u'a');
        l_string.assign(l_text.c_str());
        // The half is measured on the text without its terminator: 49 characters need 50 units but
        // still shrink, while 50 characters reuse all 100.
        EXPECT_EQ(l_string.capacity(), l_case.capacity) << l_case.length;
        EXPECT_EQ(text(l_string), l_text);
        EXPECT_EQ(l_string.c_str()[l_case.length], 0);
    }
    WideString l_string(u"abc");
    l_string.assign(nullptr);
    EXPECT_EQ(text(l_string), u"");
}

TEST(OlmString, AppendGrowsToTwiceTheNeedPlusOne) {
    WideString l_string = ofLength(10);
    ASSERT_EQ(l_string.capacity(), 11u);
    l_string.append(u"y");
    // The text now has 11 characters, and 2 * 11 + 1 = 23.
    EXPECT_EQ(l_string.capacity(), 23u);
    l_string.append(u"0123456789");
    EXPECT_EQ(l_string.capacity(), 23u) << "21 characters and the terminator fit";
    l_string.append(1, u'z');
    EXPECT_EQ(l_string.capacity(), 23u);
    l_string.append(1, u'z');
    // The 23rd character needs 24 units with its terminator, one more than there are, so the
    // capacity becomes 2 * 23 + 1 = 47.
    EXPECT_EQ(l_string.capacity(), 47u);
    EXPECT_EQ(text(l_string), std::u16string(10, u'x') + u"y0123456789zz");

    const char16_t l_range[] = {u'a', 0, u'b'};
    WideString l_withNul;
    // The range is bounded by pointers, so the NUL in the middle counts as a character and does
    // not end the text.
    l_withNul.append(l_range, l_range + 3).append(2, u'c');
    EXPECT_EQ(text(l_withNul), std::u16string(u"a\0bcc", 5));
}

TEST(OlmString, AppendRetriesExactlyWhenDoublingFails) {
    WideString l_string = ofLength(10);
    {
        // Refuses only the doubled request, 23 units of two bytes. The retry asks for exactly 11
        // characters plus the terminator, which goes through.
        ScopedTaskMemFailure l_failure([](size_t a_bytes) { return a_bytes == 23 * 2; });
        l_string.append(u"y");
        EXPECT_EQ(l_failure.refused(), 1);
    }
    EXPECT_EQ(l_string.capacity(), 12u);
    EXPECT_EQ(text(l_string), std::u16string(10, u'x') + u"y");

    ScopedTaskMemFailure l_failure(ScopedTaskMemFailure::all);
    EXPECT_THROW(l_string.append(u"z"), std::bad_alloc);
    // Both attempts are refused, the doubled one and the exact one. The count is read here because
    // the calls below add more refusals.
    EXPECT_EQ(l_failure.refused(), 2);
    EXPECT_EQ(text(l_string), std::u16string(10, u'x') + u"y") << "unchanged after the failure";
    // One character is less than half of the 12 units held, so even this shorter text needs a new
    // block.
    EXPECT_THROW(l_string.assign(u"a"), std::bad_alloc) << "shrinking to fit reallocates too";
    EXPECT_THROW(WideString(u"abc"), std::bad_alloc);
}

TEST(OlmString, CopiesAndSumsAreExact) {
    WideString l_string = ofLength(10);
    l_string.append(u"y");
    ASSERT_EQ(l_string.capacity(), 23u);
    const WideString l_copy(l_string);
    // A copy is sized from the 11 characters plus a terminator, not from the source's 23 units.
    EXPECT_EQ(l_copy.capacity(), 12u);
    EXPECT_EQ(text(l_copy), text(l_string));

    const WideString l_sum = WideString(u"PXI") + WideString(u"1Slot2");
    EXPECT_EQ(text(l_sum), u"PXI1Slot2");
    EXPECT_EQ(l_sum.capacity(), 10u);
}

TEST(OlmString, PartsOfItselfAreCopiedFirst) {
    WideString l_string(u"abcdef");
    // The argument points into the string's own buffer. Twelve characters do not fit in 7 units,
    // so the buffer is replaced, and the old text must be read before it goes.
    l_string.append(l_string.c_str());
    EXPECT_EQ(text(l_string), u"abcdefabcdef");
    // Here the buffer shrinks instead: three characters are less than half of the 25 units left by
    // the append, and the source lies inside the block being replaced.
    l_string.assign(l_string.c_str() + 9);
    EXPECT_EQ(text(l_string), u"def");
}

TEST(OlmString, OrderingIgnoresCase) {
    struct tCase {
        std::u16string left;
        std::u16string right;
        bool less;
        bool greater;
    };
    const tCase l_cases[] = {
        {u"PXI1Slot2", u"pxi1slot2", false, false},
        {u"\u00E9t\u00E9", u"\u00C9T\u00C9", false, false},
        {u"PXI1", u"PXI1Slot2", true, false},
        {u"apple", u"Banana", true, false},
        {u"a_", u"aZ", false, true}, // upper-case folding: '_' sorts after 'Z'
        {std::u16string(u"ab\0c", 4), u"ab", false, true},
        {std::u16string(u"ab\0c", 4), u"abd", true, false}, // a NUL before any character
        {u"", u"a", true, false},
    };
    // Comparing in both directions tells equality, where neither side is less, from a wrong order.
    for (const tCase& l_case : l_cases) {
        EXPECT_EQ(wide(l_case.left) < wide(l_case.right), l_case.less);
        EXPECT_EQ(wide(l_case.right) < wide(l_case.left), l_case.greater);
    }
}

TEST(OlmString, NarrowTextIsTheUtf8AnsiCodePage) {
    EXPECT_EQ(text(WideString("h\xC3\xA9")), u"h\u00E9");
    // The byte FF cannot occur in UTF-8, so it alone becomes U+FFFD and the following z is kept.
    EXPECT_EQ(text(WideString("a\xFFz")), u"a\uFFFDz");
    EXPECT_EQ(std::string(WideToNarrowString(WideString(u"h\u00E9")).view()), "h\xC3\xA9");
}

TEST(OlmString, NamedEncodings) {
    struct tCase {
        const char* encoding;
        std::u16string wideText;
        std::string narrowText;
    };
    const tCase l_cases[] = {
        {"", std::u16string(u"a\0\u20AC", 3), std::string("a\0\xE2\x82\xAC", 5)},
        {"US-ASCII", u"PXI caf\u00E9", "PXI caf?"},
        {"cp932", u"\u65E5\u672C PXI", "\x93\xFA\x96\x7B PXI"},
        {"cp932", u"\u00E9", "?"},
    };
    for (const tCase& l_case : l_cases) {
        EXPECT_EQ(std::string(WideToNarrowString(wide(l_case.wideText), l_case.encoding).view()),
                  l_case.narrowText)
            << l_case.encoding;
    }
    EXPECT_EQ(text(NarrowToWideString("\x93\xFA\x96\x7B", "cp932")), u"\u65E5\u672C");
    EXPECT_EQ(text(NarrowToWideString("caf\xE9", "US-ASCII")), u"caf\uFFFD");
    EXPECT_EQ(text(NarrowToWideString(std::string_view("a\0b", 3))), std::u16string(u"a\0b", 3));
    EXPECT_EQ(WideToNarrowString(WideString(), "cp932").length(), 0u);
    // Names must match exactly: cp932 is accepted above, yet CP932 is refused. Both directions
    // reject an unknown name instead of falling back to a default.
    for (const char* l_name : {"UTF-8", "CP932", "latin1"}) {
        EXPECT_THROW(WideToNarrowString(WideString(u"a"), l_name), exception::InvalidLocale)
            << l_name;
        EXPECT_THROW(NarrowToWideString("a", l_name), exception::InvalidLocale) << l_name;
    }
}

TEST(OlmString, WideToUtf8EmitsRealUtf8) {
    struct tCase {
        std::u16string input;
        std::string expected;
    };
    // The surrogate pair for U+1F600 must merge into one four-byte sequence. A half without its
    // partner, high or low, becomes U+FFFD, which is EF BF BD, and its neighbour stays.
    const tCase l_cases[] = {
        {u"A", "A"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD83D)) + u"x", "\xEF\xBF\xBDx"},
        {u"x" + std::u16string(1, char16_t(0xDE00)), "x\xEF\xBF\xBD"},
        {u"", ""},
    };
    for (const tCase& l_case : l_cases) {
        EXPECT_EQ(WideToUtf8(l_case.input.c_str()), l_case.expected);
    }
    EXPECT_EQ(WideToUtf8(nullptr), "");
}

TEST(OlmNarrowString, SameStorageRules) {
    NarrowString l_string("0123456789");
    EXPECT_EQ(l_string.capacity(), 11u);
    // The growth rule counts characters, not bytes, so the figures equal those of the wide string:
    // 11 characters lead to 23.
    l_string.append("a");
    EXPECT_EQ(l_string.capacity(), 23u);
    EXPECT_STREQ(l_string.c_str(), "0123456789a");
    EXPECT_EQ((NarrowString("ab") + NarrowString("c")).capacity(), 4u);
}

} // namespace
