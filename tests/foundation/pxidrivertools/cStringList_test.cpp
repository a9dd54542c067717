/*
 * Checks how NUL-separated string lists are parsed and how such a list is fetched from a library
 * entry point. The fetch calls the entry point twice, first without a buffer to learn the size and
 * then with one to fill, and parses the result into the caller's list. A fake entry point with
 * adjustable answers, content and reported size stands in for the library and counts its calls.
 * The tests follow a failure at each of these stages and check the recorded place, and in most of
 * them that the caller's previous list survives.
 */
#include "foundation/pxidrivertools/cStringList.h"
#include "foundation/status/statusBridge.h"
#include "tests/foundation/jsonStatusFixture.h"
#include "tests/foundation/pxidrivertools/toolsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {

namespace tools = nQzPxiDriverTools_1_0;
using nQZQUOBES100::tStatus;
using qztest::hasStatus;
using qztest::tOwnedJsonStatus;
using tStrings = std::vector<std::string>;

constexpr char kListFile[] = "pxidrivertools\\cstringlist";

TEST(ToolsStringList, ParsesMultiStrings) {
    const struct {
        const char* name;
        // The explicit lengths in the cases below keep embedded and trailing NULs, which building
        // from a plain literal would cut off: "a\0\0b\0\0" counts as 6 bytes.
        std::string buffer;
        bool valid;
        tStrings strings;
    } kCases[] = {
        {"empty list", std::string(1, '\0'), true, {}},
        {"one empty string", std::string(2, '\0'), true, {""}},
        {"empty string inside", std::string("a\0\0b\0\0", 6), true, {"a", "", "b"}},
        {"two strings", std::string("PXI1\0PXI2\0\0", 11), true, {"PXI1", "PXI2"}},
        {"one terminator only", std::string("a\0", 2), false, {}},
        {"no terminator", "ab", false, {}},
        {"single non-zero byte", "a", false, {}},
        {"size zero", "", false, {}},
    };
    // One NUL ends a string and a further one ends the list. So a single NUL is no strings, two
    // NULs are one empty string, and an empty string in the middle does not end the list: the
    // 6-byte case gives "a", "" and "b".
    for (const auto& l_case : kCases) {
        tStatus l_status;
        tools::cStringListBase<char> l_list;
        // An exact copy, so that a read past the size shows under AddressSanitizer.
        std::vector<char> l_buffer(l_case.buffer.begin(), l_case.buffer.end());
        // For size zero the vector is empty and data() may be null, so the size has to be checked
        // before the first byte is read.
        l_list.parseMultiString(l_buffer.data(), l_buffer.size(), &l_status);
        tStrings l_strings;
        for (const tools::tString& l_string : l_list) {
            l_strings.emplace_back(l_string.view());
        }
        // The invalid cases expect an empty list too: "a" followed by one NUL must not leave "a"
        // behind.
        EXPECT_EQ(l_strings, l_case.strings) << l_case.name;
        if (l_case.valid) {
            EXPECT_EQ(l_status.code, 0) << l_case.name;
        } else {
            EXPECT_TRUE(hasStatus(l_status, -52005, kListFile, 106)) << l_case.name;
        }
    }
}

// A list entry point of a driver library: answers the size query with a code and a size, then
// fills from a multi-string.
struct tFakeList {
    // The normal answer to a size query is the "buffer too small" code, not success.
    int32_t queryAnswer = tools::kStatusListBufferTooSmall;
    int32_t fillAnswer = 0;
    std::string content;
    // The size the fill reports; the content's size when negative.
    int64_t reportedSize = -1;
    // Counts size queries and fills alike, so a complete fetch adds 2.
    int calls = 0;

    // A null buffer marks the size query. Otherwise *a_pSize is the buffer's capacity on entry and
    // the reported size on return.
    int32_t operator()(char* a_pBuffer, uint32_t* a_pSize) {
        ++calls;
        if (a_pBuffer == nullptr) {
            *a_pSize = static_cast<uint32_t>(content.size());
            return queryAnswer;
        }
        // Copies no more than the caller's capacity, whatever size is reported afterwards.
        std::memcpy(a_pBuffer, content.data(), std::min<size_t>(*a_pSize, content.size()));
        *a_pSize = reportedSize < 0 ? static_cast<uint32_t>(content.size())
                                    : static_cast<uint32_t>(reportedSize);
        return fillAnswer;
    }
};

// Turns the JSON status into a tStatus, so that hasStatus can compare code, file and line.
tStatus placeOf(const tOwnedJsonStatus& a_status) {
    tStatus l_status;
    jsonStatusToTStatus(a_status.status, l_status);
    return l_status;
}

// Gives an empty string when the status text has no such member; the length is passed on, so the
// text need not end in a NUL.
std::string errorConstant(const tOwnedJsonStatus& a_status) {
    size_t l_length = 0;
    const char* l_text =
        qzJsonGetString(qzJsonFindMember(a_status.status.text, "error_constant"), &l_length);
    return l_text != nullptr ? std::string(l_text, l_length) : std::string();
}

// A recognisable old content, to tell a list left alone from one that was emptied.
const std::list<std::string> kPrevious = {"previous"};

TEST(ToolsGetStringList, ReplacesTheListInBufferOrder) {
    tFakeList l_library;
    // 12 bytes: "PXI1" with its NUL (5), an empty string (1), "PXI3" with its NUL (5) and the
    // list's end (1).
    l_library.content = std::string("PXI1\0\0PXI3\0\0", 12);
    tOwnedJsonStatus l_status;
    std::list<std::string> l_list = kPrevious;
    tools::getStringList(l_library, l_list, &l_status.status);
    EXPECT_EQ(l_status->code, 0);
    EXPECT_EQ(l_list, (std::list<std::string>{"PXI1", "", "PXI3"}));
    EXPECT_EQ(l_library.calls, 2);

    l_library.content = std::string(1, '\0');
    // The list still holds three strings here, so an empty result shows that it is replaced and
    // not appended to.
    tools::getStringList(l_library, l_list, &l_status.status);
    EXPECT_EQ(l_status->code, 0);
    EXPECT_TRUE(l_list.empty()) << "one NUL byte is the empty list";
}

TEST(ToolsGetStringList, SizeQueryNotAnsweredTooSmallIsRefused) {
    // Success and a warning are refused like an error, because the query has to answer that the
    // buffer is too small.
    for (int32_t l_answer : {0, 1, -1}) {
        tFakeList l_library;
        l_library.queryAnswer = l_answer;
        l_library.content = std::string("a\0\0", 3);
        tOwnedJsonStatus l_status;
        std::list<std::string> l_list = kPrevious;
        tools::getStringList(l_library, l_list, &l_status.status);
        EXPECT_TRUE(hasStatus(placeOf(l_status), -313225, "cpxivantorwrapper_sc", 595)) << l_answer;
        EXPECT_EQ(errorConstant(l_status), "(-313220-5)");
        EXPECT_EQ(l_library.calls, 1) << "no fill after a refused size query";
        EXPECT_EQ(l_list, kPrevious);
    }
}

TEST(ToolsGetStringList, FailedFillIsRecordedWithTheCall) {
    tFakeList l_library;
    l_library.fillAnswer = -313001;
    l_library.content = std::string("a\0\0", 3);
    tOwnedJsonStatus l_status;
    std::list<std::string> l_list = kPrevious;
    tools::getStringList(l_library, l_list, &l_status.status);
    EXPECT_TRUE(hasStatus(placeOf(l_status), -313001, "cpxivantorwrapper_sc", 615));
    EXPECT_EQ(errorConstant(l_status),
              "(m_PxiVantorDynLib.*a_fpListMethod)( l_pBuffer, &l_BufferSize )");
    EXPECT_EQ(l_list, kPrevious);
}

TEST(ToolsGetStringList, WarningOfTheFillStillGivesTheList) {
    tFakeList l_library;
    // A positive code is a warning: the list is filled and the code stays in the status.
    l_library.fillAnswer = 313001;
    l_library.content = std::string("a\0\0", 3);
    tOwnedJsonStatus l_status;
    std::list<std::string> l_list;
    tools::getStringList(l_library, l_list, &l_status.status);
    EXPECT_EQ(l_status->code, 313001);
    EXPECT_EQ(l_list, (std::list<std::string>{"a"}));
}

TEST(ToolsGetStringList, BadMultiStringIsReportedFromTheParser) {
    tFakeList l_library;
    l_library.content = std::string("a\0", 2);
    tOwnedJsonStatus l_status;
    std::list<std::string> l_list = kPrevious;
    tools::getStringList(l_library, l_list, &l_status.status);
    // The fill itself succeeded, so the recorded place is the parser's; the list's closing NUL is
    // missing.
    EXPECT_TRUE(hasStatus(placeOf(l_status), -52005, kListFile, 106));
    EXPECT_EQ(l_list, kPrevious);
}

TEST(ToolsGetStringList, ParsesOnlyWhatWasAllocated) {
    // The fill claims more than the buffer it was given; the parse stays inside the buffer.
    tFakeList l_library;
    l_library.content = std::string("ab\0\0", 4);
    // The buffer has the 4 bytes of the size query, so trusting the 4096 would read far past its
    // end.
    l_library.reportedSize = 4096;
    tOwnedJsonStatus l_status;
    std::list<std::string> l_list;
    tools::getStringList(l_library, l_list, &l_status.status);
    EXPECT_EQ(l_status->code, 0);
    EXPECT_EQ(l_list, (std::list<std::string>{"ab"}));

    // Reporting less than was filled cuts the list at the reported size.
    l_library.content = std::string("ab\0\0cd\0\0", 8);
    // With 2 bytes left to parse, "ab" has no terminator and is refused, although the buffer holds
    // a valid list.
    l_library.reportedSize = 2;
    tools::getStringList(l_library, l_list, &l_status.status);
    EXPECT_TRUE(hasStatus(placeOf(l_status), -52005, kListFile, 106));
}

TEST(ToolsGetStringList, ExhaustedBufferAndHeldError) {
    tFakeList l_library;
    l_library.content = std::string("a\0\0", 3);
    tOwnedJsonStatus l_status;
    std::list<std::string> l_list = kPrevious;
    {
        // The scope covers the fetch alone, so the checks after it can allocate again.
        qztest::ScopedAllocationFailure l_failure;
        tools::getStringList(l_library, l_list, &l_status.status);
    }
    EXPECT_TRUE(hasStatus(placeOf(l_status), -52000, "memoryallocation", 272));
    // The query had been answered and the buffer could not be allocated, so the fill was not
    // reached.
    EXPECT_EQ(l_library.calls, 1);
    EXPECT_EQ(l_list, kPrevious);

    // The held error stops the next call before the library is asked.
    tools::getStringList(l_library, l_list, &l_status.status);
    EXPECT_EQ(l_library.calls, 1);
    EXPECT_EQ(l_status->code, -52000);
}

} // namespace
