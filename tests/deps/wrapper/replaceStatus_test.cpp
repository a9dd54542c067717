/*
 * Checks that handing a private status over to a caller's status overwrites whatever the caller
 * held, where normal recording would keep an earlier error. Each row fills both statuses, hands
 * one over and compares code and text.
 */
#include "deps/wrapper/callSite.h"
#include "deps/wrapper/replaceStatus.h"
#include "tests/foundation/jsonStatusFixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using qztest::tOwnedJsonStatus;

constexpr tQzStatusLocation kHeld = qzwrapper::site("held", 1, "held call");
constexpr tQzStatusLocation kPrivate = qzwrapper::site("private", 2, "private call");

// Whatever the caller held, it ends with the private outcome alone.
TEST(ReplaceStatus, TakesThePrivateOutcomeRegardlessOfPrecedence) {
    const struct {
        int32_t held;
        // The telling rows are {-7, 0} and {-7, 9}: a held error gives way even to a success or a
        // warning.
        int32_t outcome;
    } l_cases[] = {{0, 0}, {5, 0}, {-7, 0}, {-7, 9}, {5, -3}, {-7, -3}, {0, 9}};
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(std::to_string(l_case.held) + " -> " + std::to_string(l_case.outcome));
        tOwnedJsonStatus l_caller;
        if (l_case.held != 0) {
            qzwrapper::report(&l_caller.status, l_case.held, kHeld);
        }
        tOwnedJsonStatus l_private;
        qzwrapper::report(&l_private.status, l_case.outcome, kPrivate);
        // A success empties the caller's details.
        const std::string l_expected = l_case.outcome != 0 ? l_private.text()
                                       : l_case.held != 0  ? "{}"
                                                           : "";

        // The expected text has to be copied before this call, because the private status has no
        // text afterwards.
        qzwrapper::replaceStatus(&l_caller.status, &l_private.status);
        EXPECT_EQ(l_caller->code, l_case.outcome);
        EXPECT_EQ(l_caller.text(), l_expected);
        EXPECT_EQ(l_private->text, nullptr) << "the private text is released";
    }
}

} // namespace
