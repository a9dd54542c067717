/*
 * Checks how an exception carries a status with JSON details: what() gives the text, a copy gets a
 * text of its own, a move empties the source but leaves its code, and a copy made without memory
 * keeps the code alone. makeException builds the objects for the ownership tests, and the hook
 * passed to it decides how their buffers are obtained. The flag g_failAllocations is shared by the
 * whole file, so a test that raises it has to lower it again.
 */
#include "foundation/qzerr/Exception.h"
#include "foundation/status/qzJsonWriter.h"
#include "tests/foundation/jsonStatusFixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using qztest::tOwnedJsonStatus;

const tQzStatusLocation kLocation = {"jsonfile", 113, "vorbex",
                                     "nQZQUOBES100::tStatus::kResourceNotFound"};

// A hook whose allocations can be made to fail.
bool g_failAllocations = false;
bool flakyResize(tQzJsonStatus* a_pStatus, uint32_t a_capacity) {
    // A capacity of 0 is the release request, so it goes through even while allocations fail;
    // otherwise the buffers could not be given back.
    if (a_capacity != 0 && g_failAllocations) {
        return false;
    }
    return qzStatusJsonRealloc(a_pStatus, a_capacity);
}

qzerr::Exception makeException(bool (*a_hook)(tQzJsonStatus*, uint32_t)) {
    tOwnedJsonStatus l_status;
    l_status->resize = a_hook;
    qzStatusSetError(&l_status.status, -52006, &kLocation);
    qzerr::Exception l_exception;
    // The hook is set before the merge because a merge between equal hooks hands the buffer over,
    // while differing hooks lead to a copy.
    l_exception.status().resize = a_hook;
    qzerr::MergeStatus(&l_exception.status(), &l_status.status);
    return l_exception;
}

TEST(Exception, WhatIsTheJsonTextThroughEitherBase) {
    const qzerr::Exception l_empty;
    EXPECT_STREQ(l_empty.what(), "");

    tOwnedJsonStatus l_status;
    ASSERT_TRUE(qzStatusSetError(&l_status.status, -52006, &kLocation));
    const std::string l_text = l_status.text();
    const qzerr::Exception l_exception(l_status.status);
    EXPECT_EQ(l_status->text, nullptr) << "the same hook: the text is taken over";
    EXPECT_EQ(l_exception.status().code, -52006);
    const std::exception& l_standard = l_exception;
    const qzerr::ExceptionBase& l_base = l_exception;
    EXPECT_EQ(l_standard.what(), l_text);
    EXPECT_EQ(l_base.what(), l_text);
}

TEST(Exception, CopyOwnsItsOwnTextAndMoveTakesIt) {
    const qzerr::Exception l_source = makeException(qzStatusJsonRealloc);
    const std::string l_text = l_source.what();
    ASSERT_FALSE(l_text.empty());

    qzerr::Exception l_copy(l_source);
    EXPECT_EQ(l_copy.what(), l_text);
    EXPECT_EQ(l_source.what(), l_text) << "the source keeps its details";
    EXPECT_NE(l_copy.status().text, l_source.status().text);

    qzerr::Exception l_moved(std::move(l_copy));
    EXPECT_EQ(l_moved.what(), l_text);
    EXPECT_STREQ(l_copy.what(), "");
    EXPECT_EQ(l_copy.status().code, -52006);

    qzerr::Exception l_assigned;
    l_assigned = l_source;
    EXPECT_EQ(l_assigned.what(), l_text);
    l_assigned = std::move(l_moved);
    EXPECT_EQ(l_assigned.what(), l_text);
    EXPECT_STREQ(l_moved.what(), "");
}

TEST(Exception, CopyWithoutMemoryKeepsTheCode) {
    const qzerr::Exception l_source = makeException(flakyResize);
    // The flag goes up only after the source has its text, so the failure hits the copy alone.
    g_failAllocations = true;
    const qzerr::Exception l_copy(l_source);
    g_failAllocations = false;
    EXPECT_EQ(l_copy.status().code, -52006);
    EXPECT_EQ(l_copy.status().text, nullptr);
    EXPECT_EQ(l_copy.status().capacity, 0u);
    EXPECT_STREQ(l_copy.what(), "");
    EXPECT_STRNE(l_source.what(), "");
}

TEST(Exception, RethrownCopiesKeepTheDetails) {
    const qzerr::Exception l_original = makeException(qzStatusJsonRealloc);
    const std::string l_text = l_original.what();
    std::string l_seen;
    try {
        try {
            throw l_original;
        } catch (const qzerr::Exception& l_first) {
            // l_first refers to the thrown object itself, so a copy that took its text would show
            // up here as an empty what().
            const qzerr::Exception l_again(l_first);
            EXPECT_EQ(l_first.what(), l_text) << "copying does not empty the thrown object";
            throw l_again;
        }
    } catch (const std::exception& l_caught) {
        l_seen = l_caught.what();
    }
    EXPECT_EQ(l_seen, l_text);
    EXPECT_EQ(l_original.what(), l_text);
}

} // namespace
