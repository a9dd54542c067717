/*
 * Checks a path made of a root number and a list of elements, each held in one byte: how it is
 * parsed from text, printed, and changed by a comma-separated list of steps. Most cases parse a
 * text, act on the path and compare its printed form along with the status. The status is passed
 * through all calls, and a path must stay as it is once the status holds an error.
 */
#include "foundation/pxidrivertools/slotpath/cSlotPath.h"
#include "tests/foundation/pxidrivertools/toolsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace tools = nQzPxiDriverTools_1_0;
using nQZQUOBES100::tStatus;
using qztest::hasStatus;
using tools::cSlotPath;
using tools::tString;

constexpr char kFile[] = "pxidrivertools\\slotpath\\cslotpath";

// Uses a status of its own, so a path can still be printed while the caller's status holds an
// error, as HeldErrorChangesNothing needs.
std::string text(const cSlotPath& a_path) {
    tStatus l_status;
    tString l_text;
    a_path.toString(l_text, &l_status);
    EXPECT_EQ(l_status.code, 0);
    return std::string(l_text.view());
}

tString steps(const char* a_pText) {
    tStatus l_status;
    tString l_steps;
    l_steps.assign(a_pText, &l_status);
    return l_steps;
}

TEST(ToolsSlotPath, ParsesTheTextForms) {
    // The root after MR is two hexadecimal digits, but without MR it is decimal: 255 prints as FF,
    // and 256 is out of range. After an error, the part read so far remains: "MR00:1C,zz" keeps
    // 1C, whereas a bad root leaves an empty path with root 00.
    const struct {
        const char* input;
        const char* text;
        int32_t code;
    } kCases[] = {
        {"MR1C:08,00", "MR1C:08,00", 0},
        {"MR00:08,00,1C", "MR00:08,00,1C", 0},
        {"MRff:1c", "MRFF:1C", 0},
        {"3:1C", "MR03:1C", 0},
        {"255:01", "MRFF:01", 0},
        {"1C,08", "MR00:1C,08", 0},
        {"", "MR00:", 0},
        {"MR07:", "MR07:", 0},
        // One digit followed by a comma ends the list there.
        {"1C,8,09", "MR00:1C,08", 0},
        // A comma at the very end ends the list.
        {"MR00:1C,", "MR00:1C", 0},
        {"MR00:1C,,08", "MR00:1C", -313325},
        {"MR00:1C,zz", "MR00:1C", -313325},
        {"MR00:1C,-1", "MR00:1C", -313325},
        {"256:01", "MR00:", -313325},
        {"-1:01", "MR00:", -313325},
        // No colon after the two digits: not the prefix, so "MR" is a bad element.
        {"MR1C", "MR00:", -313325},
        {"MR1C08", "MR00:", -313325},
    };
    for (const auto& l_case : kCases) {
        cSlotPath l_path;
        tStatus l_status;
        l_path.parse(l_case.input, &l_status);
        EXPECT_EQ(l_status.code, l_case.code) << l_case.input;
        if (l_case.code != 0) {
            EXPECT_TRUE(hasStatus(l_status, l_case.code, kFile, 456)) << l_case.input;
        }
        EXPECT_EQ(text(l_path), l_case.text) << l_case.input;
    }
}

TEST(ToolsSlotPath, ParseReplacesAndGettersAnswer) {
    cSlotPath l_path;
    tStatus l_status;
    l_path.parse("MR1C:08,00", &l_status);
    EXPECT_EQ(l_path.getRoot(&l_status), 0x1C);
    EXPECT_EQ(l_path.getFront(&l_status), 0x08);
    l_path.parse("2:10", &l_status);
    EXPECT_EQ(text(l_path), "MR02:10");
    tString l_elements;
    l_path.formatElements(l_elements, &l_status);
    EXPECT_EQ(l_elements.view(), "10");
    // The element is the first argument times 8 plus the second: 3 * 8 + 1 = 25, which is 19 in
    // hexadecimal.
    l_path.pushFront(3, 1, &l_status);
    EXPECT_EQ(text(l_path), "MR02:19,10");
    EXPECT_EQ(l_status.code, 0);

    // Removes the elements but keeps the root 02.
    l_path.clear();
    EXPECT_EQ(text(l_path), "MR02:");
    // 255 is also a legal element (FF), so only the status tells an empty path from a real answer.
    EXPECT_EQ(l_path.getFront(&l_status), 255);
    EXPECT_TRUE(hasStatus(l_status, -313324, kFile, 513));
}

TEST(ToolsSlotPath, AppliesSteps) {
    // A d-f step puts a new element in front, so d31f7 gives 31 * 8 + 7 = 255 = FF, the largest
    // one. A lone f step replaces the low three bits of the front element: 0A is 1 * 8 + 2, and f3
    // makes it 0B. A minus removes the front element. A comma at the end is accepted, but an empty
    // step between two commas is an error.
    const struct {
        const char* start;
        const char* steps;
        const char* text;
        int32_t code;
        uint32_t line;
    } kCases[] = {
        {"MR00:1C", "d0f0", "MR00:00,1C", 0, 0},
        {"MR00:00,1C", "f1", "MR00:01,1C", 0, 0},
        {"MR00:01,1C", "-", "MR00:1C", 0, 0},
        {"MR00:1C", "d0f0,f1,-", "MR00:1C", 0, 0},
        {"MR00:1C", "d31f7,", "MR00:FF,1C", 0, 0},
        {"MR00:1C", "", "MR00:1C", 0, 0},
        {"MR00:0A", "f3", "MR00:0B", 0, 0},
        {"MR00:", "-", "MR00:", -313325, 903},
        {"MR00:", "f2", "MR00:", -313324, 513},
        {"MR00:1C", "d32f0", "MR00:1C", -313325, 944},
        {"MR00:1C", "d0f8", "MR00:1C", -313325, 944},
        {"MR00:1C", "d-1f0", "MR00:1C", -313325, 944},
        {"MR00:1C", "f8", "MR00:1C", -313325, 944},
        {"MR00:1C", "d1f2x", "MR00:1C", -313325, 944},
        {"MR00:1C", "d1", "MR00:1C", -313325, 944},
        {"MR00:1C", "x", "MR00:1C", -313325, 944},
        // Steps before a bad one stay applied.
        {"MR00:1C", "d1f0,,-", "MR00:08,1C", -313325, 944},
        {"MR00:1C", "-,-,d0f0", "MR00:", -313325, 903},
    };
    for (const auto& l_case : kCases) {
        cSlotPath l_path;
        tStatus l_status;
        l_path.parse(l_case.start, &l_status);
        // Steps are applied one by one without rollback: "-,-,d0f0" on a single element removes
        // it, fails on the second minus and does not reach d0f0.
        l_path.applySteps(steps(l_case.steps), &l_status);
        EXPECT_EQ(text(l_path), l_case.text) << l_case.start << " " << l_case.steps;
        if (l_case.code == 0) {
            EXPECT_EQ(l_status.code, 0) << l_case.steps;
        } else {
            EXPECT_TRUE(hasStatus(l_status, l_case.code, kFile, l_case.line)) << l_case.steps;
        }
    }
}

TEST(ToolsSlotPath, HeldErrorChangesNothing) {
    cSlotPath l_path;
    tStatus l_status;
    l_path.parse("MR00:1C", &l_status);
    // The path is parsed before the error is set, so that it has content which the three calls
    // below could wrongly change.
    l_status.setCode(-1, "vorbex", "earlier", 1);
    l_path.parse("MR05:01", &l_status);
    l_path.applySteps(steps("-"), &l_status);
    l_path.pushFront(1, 1, &l_status);
    EXPECT_EQ(text(l_path), "MR00:1C");
    // The first error must survive; a later one would have replaced the line.
    EXPECT_EQ(l_status.line, 1u);
}

TEST(ToolsSlotPath, ExhaustedTextIsReported) {
    cSlotPath l_path;
    tStatus l_status;
    l_path.parse("MR00:1C", &l_status);
    tString l_text;
    {
        qztest::ScopedAllocationFailure l_failure;
        l_path.toString(l_text, &l_status);
    }
    // The error comes from the allocator of the string and is passed on unchanged.
    EXPECT_TRUE(hasStatus(l_status, -52000, "pxidrivertools/containers/cAllocator", 44));
}

} // namespace
