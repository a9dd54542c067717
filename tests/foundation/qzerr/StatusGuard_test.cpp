#include "foundation/qzerr/Exception.h"
#include "foundation/qzerr/StatusGuard.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

const tQzStatusLocation kLocation = {"dynload", 49, "vorbex", "qzquobeerr_invalidParameter"};

// The leak checker of the sanitizer build shows a text the guard did not release.
void scope(int32_t a_code) {
    qzerr::StatusGuard l_guard;
    qzStatusSetError(l_guard.status(), a_code, &kLocation);
}

TEST(StatusGuard, WarningReleasesTheTextAndRaisesNothing) {
    EXPECT_NO_THROW(scope(1));
    EXPECT_NO_THROW(scope(0));
}

TEST(StatusGuard, ErrorRaisesTheStatus) {
    try {
        scope(-52005);
        FAIL() << "no exception";
    } catch (const qzerr::Exception& l_exception) {
        EXPECT_EQ(l_exception.status().code, -52005);
        EXPECT_STREQ(l_exception.what(),
                     "{\"error_constant\":\"qzquobeerr_invalidParameter\",\"file\":\"dynload\","
                     "\"line\":49,\"component\":\"vorbex\"}");
    }
}

TEST(StatusGuard, RaisesNothingWhileUnwinding) {
    bool l_caught = false;
    try {
        qzerr::StatusGuard l_guard;
        qzStatusSetError(l_guard.status(), -52005, &kLocation);
        throw std::runtime_error("first");
    } catch (const std::runtime_error& l_error) {
        l_caught = std::string(l_error.what()) == "first";
    }
    EXPECT_TRUE(l_caught);
}

// A guard that lives wholly inside a destructor run by unwinding may still raise: only an
// exception started after its construction stops it.
struct tCleanup {
    bool* pRaised;
    ~tCleanup() {
        try {
            scope(-1);
        } catch (const qzerr::Exception&) {
            *pRaised = true;
        }
    }
};

TEST(StatusGuard, ComparesTheUnwindingCountOfItsOwnScope) {
    bool l_raised = false;
    try {
        tCleanup l_cleanup{&l_raised};
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(l_raised);
}

} // namespace
