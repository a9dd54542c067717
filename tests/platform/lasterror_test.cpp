/*
 * Checks the error numbers and their texts: the last error kept per thread, its mapping from
 * errno, the message texts and the HRESULT table. Lookups by number return null for a number they
 * do not know.
 */
#include "platform/hresult.h"
#include "platform/lasterror.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

TEST(LastError, IsPerThread) {
    qzplat::setLastError(qzplat::kErrorAccessDenied);
    // 99 is no expected result, so reading kErrorSuccess proves that a new thread starts with its
    // own cleared error. The join makes the value ready to read here.
    uint32_t l_other = 99;
    std::thread([&] {
        l_other = qzplat::getLastError();
        qzplat::setLastError(qzplat::kErrorFileNotFound);
    }).join();
    EXPECT_EQ(l_other, qzplat::kErrorSuccess);
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorAccessDenied);
}

TEST(LastError, MapsErrno) {
    errno = ENOENT;
    EXPECT_EQ(qzplat::setLastErrorFromErrno(), qzplat::kErrorFileNotFound);
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorFileNotFound);
    EXPECT_EQ(qzplat::errorFromErrno(EACCES), qzplat::kErrorAccessDenied);
    // EWOULDBLOCK is what flock gives when another owner holds the lock and the caller refuses to
    // wait.
    EXPECT_EQ(qzplat::errorFromErrno(EWOULDBLOCK), qzplat::kErrorLockViolation);
}

TEST(ErrorMessage, KnownNumbersEndWithCrLfUnknownHaveNone) {
    for (uint32_t l_error : {2u, 3u, 5u, 33u, 126u, 127u, 193u, 1113u}) {
        const char* l_text = qzplat::errorMessage(l_error);
        ASSERT_NE(l_text, nullptr) << l_error;
        const size_t l_length = std::strlen(l_text);
        // Guarantees some text before the ending and keeps the pointer arithmetic below inside the
        // string.
        ASSERT_GT(l_length, 3u);
        EXPECT_STREQ(l_text + l_length - 3, ".\r\n") << l_error;
    }
    EXPECT_EQ(qzplat::errorMessage(424242), nullptr);
}

TEST(HResultTable, NamesEachCodeOnce) {
    uint32_t l_count = 0;
    const qzplat::tHResultMeaning* l_table = qzplat::hresultTable(&l_count);
    std::set<HRESULT> l_seen;
    for (uint32_t l_i = 0; l_i < l_count; ++l_i) {
        // insert reports false for a code already seen, so two names for one number fail here.
        EXPECT_TRUE(l_seen.insert(l_table[l_i].code).second) << l_table[l_i].name;
    }
    EXPECT_STREQ(qzplat::hresultName(static_cast<HRESULT>(0x80040371u)), "KZ_E_NO_SUCH_PROPERTY");
    EXPECT_STREQ(qzplat::hresultName(E_POINTER), "E_POINTER");
    EXPECT_EQ(qzplat::hresultMeaning(0x12345), nullptr);
    EXPECT_TRUE(FAILED(KZ_E_WRONG_KIND));
    EXPECT_TRUE(SUCCEEDED(KZ_S_SELFTEST_SUBSTITUTED));
}

} // namespace
