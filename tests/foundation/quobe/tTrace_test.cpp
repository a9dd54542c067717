/*
 * Checks where trace text is sent and how it is cut to fit. The fixture puts a hook in place of
 * the debugger output and collects in m_sent what each write sends. describe and formatTracePrefix
 * keep the same contract: the text is cut to leave room for a NUL, the returned pointer stands on
 * that NUL, and a size of zero writes nothing and returns the buffer.
 */
#include "foundation/quobe/tTrace.h"

#include "platform/debugout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace quobe = nQZPXISYSEXPERT_4_0_1::nQZQUOBE000;

class Trace : public testing::Test {
protected:
    void SetUp() override {
        qzplat::setDebugOutputHook([this](const char* a_pText) { m_sent.emplace_back(a_pText); });
    }
    // The hook holds the fixture's this pointer, so it must go before the fixture does.
    void TearDown() override { qzplat::setDebugOutputHook(nullptr); }

    std::vector<std::string> m_sent;
};

TEST_F(Trace, ProcessTraceWritesToTheDebuggerOutput) {
    quobe::iTraceDestination* l_pDestination = quobe::theTrace().destination();
    ASSERT_NE(l_pDestination, nullptr);
    EXPECT_STREQ(l_pDestination->name(), "qzsdbg_printf");
    EXPECT_TRUE(l_pDestination->isReady());

    // The count is only an upper limit: 3 cuts the text to "abc", while 10 stops at the NUL after
    // "ab".
    l_pDestination->writeCounted("abcdef", 3);
    l_pDestination->writeCounted("ab", 10);
    // The percent sign must arrive unchanged, so the text may not be used as a format.
    l_pDestination->write("100% sure");
    // One write sends at most 511 characters and drops the rest. The largest 32-bit count gives
    // the same result, so it must not wrap on the way.
    const std::string l_long(600, 'x');
    l_pDestination->write(l_long.c_str());
    l_pDestination->writeCounted(l_long.c_str(), 0xFFFFFFFFu);
    EXPECT_EQ(m_sent, (std::vector<std::string>{"abc", "ab", "100% sure", l_long.substr(0, 511),
                                                l_long.substr(0, 511)}));
}

TEST_F(Trace, DescribeCutsToTheBuffer) {
    quobe::tConsoleTraceDestination l_destination;
    // The text has 20 characters, so 21 with the NUL is the smallest size that holds it whole.
    // Size 6 keeps the five characters " --de" and still reports 21, from which a caller learns
    // the size to provide.
    struct tCase {
        int32_t size;
        std::string copied;
    };
    for (const tCase& l_case :
         {tCase{64, " --destination quobe"}, tCase{21, " --destination quobe"}, tCase{6, " --de"},
          tCase{1, ""}}) {
        char l_buffer[64];
        // Without a NUL from describe, these marks would run into the compared text.
        std::fill(std::begin(l_buffer), std::end(l_buffer), '#');
        uint32_t l_required = 0;
        char* l_pEnd = l_destination.describe(l_buffer, l_case.size, &l_required);
        EXPECT_EQ(std::string(l_buffer), l_case.copied) << l_case.size;
        EXPECT_EQ(l_pEnd, l_buffer + l_case.copied.size());
        EXPECT_EQ(l_required, 21u);
    }
    char l_untouched = '#';
    uint32_t l_required = 0;
    EXPECT_EQ(l_destination.describe(&l_untouched, 0, &l_required), &l_untouched);
    EXPECT_EQ(l_untouched, '#');
    EXPECT_EQ(l_required, 21u);
    // The pointer for the required size may be null.
    EXPECT_EQ(l_destination.describe(&l_untouched, 0, nullptr), &l_untouched);
}

TEST(TracePrefix, Layout) {
    struct tCase {
        const char* file;
        uint32_t line;
        size_t size;
        std::string prefix;
    };
    const std::string l_long = "a/very/long/path/to/some/source/file/of/the/expert.cpp";
    const tCase l_cases[] = {
        {"dynload", 49, 64, "[    vorbex|                         dynload|0049] "},
        {l_long.c_str(), 123456, 64, "[    vorbex|me/source/file/of/the/expert.cpp|3456] "},
        {nullptr, 7, 64, "[    vorbex|                                |0007] "},
        {"dynload", 49, 13, "[    vorbex|"},
        {"dynload", 49, 1, ""},
    };
    for (const tCase& l_case : l_cases) {
        const tQzStatusLocation l_location = {l_case.file, l_case.line, "vorbex", "x"};
        char l_buffer[64];
        char* l_pEnd = quobe::formatTracePrefix(l_buffer, l_case.size, l_location);
        EXPECT_EQ(std::string(l_buffer), l_case.prefix) << l_case.size;
        EXPECT_EQ(l_pEnd, l_buffer + l_case.prefix.size());
    }
    char l_untouched = '#';
    EXPECT_EQ(quobe::formatTracePrefix(&l_untouched, 0, {"f", 1, "vorbex", "x"}), &l_untouched);
    EXPECT_EQ(l_untouched, '#');
}

} // namespace
