/*
 * Pins down the error types and the checked integer helpers that throw them. Exceptions are built
 * directly with a throw site and compared by text and code, while the numeric tests step just past
 * each limit and expect a throw. The system error tests map Windows and errno numbers to codes.
 * Error constructors called without a number read the current last error or errno, so that state
 * has to be set immediately before them.
 */
#include "foundation/qz/olm/Exception.h"
#include "foundation/qz/olm/IntegerToString.h"
#include "foundation/qz/olm/NumericCast.h"
#include "foundation/qz/olm/SafeInteger.h"
#include "foundation/qz/olm/osdep/OSException.h"

#include "platform/lasterror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace qz::olm;
using exception::OutOfRange;

std::u16string text(const WideString& a_text) {
    return std::u16string(a_text.view());
}

TEST(OlmExceptions, FixedTextsCodesAndThrowSite) {
    struct tCase {
        // Held through a base pointer so that each derived type keeps its own text and code;
        // storing by value would slice it.
        std::unique_ptr<exception::Exception> exception;
        const char* what;
        uint32_t code;
    };
    tCase l_cases[] = {
        {std::make_unique<exception::Exception>("f", 1), "unspecified exception", 0xFFFFFFFFu},
        {std::make_unique<exception::OutOfRange>("f", 1), "Out of range", 0x8ABC7007u},
        {std::make_unique<exception::UnableToConvert>("f", 1), "Unable to convert.", 0x8ABC7034u},
        {std::make_unique<exception::BufferOverflow>("f", 1), "Buffer overflowed", 0x8ABC7017u},
        {std::make_unique<exception::InvalidLocale>("f", 1), "Invalid locale", 0x8ABC7024u},
        {std::make_unique<exception::InitializationFailure>("f", 1), "Initialization failed",
         0x8ABC7010u},
        {std::make_unique<osdep::OSException>("f", 1), "Unknown error", 42},
    };
    for (const tCase& l_case : l_cases) {
        // Reading what() through std::exception proves that a handler knowing only the standard
        // type still gets the specific text.
        const std::exception& l_std = *l_case.exception;
        EXPECT_STREQ(l_std.what(), l_case.what);
        EXPECT_EQ(l_case.exception->code(), l_case.code) << l_case.what;
    }

    try {
        QZ_OLM_THROW(OutOfRange);
    } catch (const exception::Exception& a_error) {
        // Searched as a substring because the directory part of the path depends on how the
        // compiler was invoked.
        EXPECT_NE(std::strstr(a_error.file(), "exception_test.cpp"), nullptr) << a_error.file();
        EXPECT_GT(a_error.line(), 0u);
    }
}

TEST(OlmNumericCast, RangeBoundaries) {
    EXPECT_EQ(NumericCast<uint32_t>(uint64_t{0xFFFFFFFF}), 0xFFFFFFFFu);
    // A plain cast keeps the low 32 bits, so 2^32 would silently become 0.
    EXPECT_THROW(NumericCast<uint32_t>(uint64_t{0x100000000}), OutOfRange)
        << "a length of 2^32 characters cannot be measured";
    // A plain cast would turn -1 into 0xFFFFFFFF, which looks like a valid length.
    EXPECT_THROW(NumericCast<uint32_t>(int64_t{-1}), OutOfRange);
    EXPECT_EQ(NumericCast<int32_t>(int64_t{INT32_MIN}), INT32_MIN);
    EXPECT_EQ(NumericCast<int32_t>(int64_t{INT32_MAX}), INT32_MAX);
    EXPECT_THROW(NumericCast<int32_t>(int64_t{INT32_MAX} + 1), OutOfRange);
    EXPECT_THROW(NumericCast<int32_t>(int64_t{INT32_MIN} - 1), OutOfRange);
    // 0x80000000 is INT32_MAX + 1: it fits in 32 bits, but only as an unsigned number.
    EXPECT_THROW(NumericCast<int32_t>(uint64_t{0x80000000}), OutOfRange);
}

TEST(OlmSafeInteger, SumsAndCapacities) {
    EXPECT_EQ((SafeInteger<uint32_t>(0xFFFFFFF0u) + 0xFu).value(), 0xFFFFFFFFu);
    EXPECT_THROW(SafeInteger<uint32_t>(0xFFFFFFF0u) + 0x10u, OutOfRange);
    // Doubling a capacity and adding the terminator stays signed 32-bit.
    EXPECT_EQ((SafeInteger<int32_t>(0x3FFFFFFF) * 2 + 1).value(), INT32_MAX);
    // 0x40000000 * 2 is 0x80000000, one past INT32_MAX, whereas 0x3FFFFFFF * 2 + 1 above lands
    // exactly on it.
    EXPECT_THROW(SafeInteger<int32_t>(0x40000000) * 2, OutOfRange);
    EXPECT_THROW(SafeInteger<int32_t>(INT32_MAX) + 1, OutOfRange);
    EXPECT_THROW(SafeInteger<int32_t>(uint32_t{0x80000000}), OutOfRange);
}

TEST(OlmIntegerToString, Table) {
    struct tCase {
        int64_t value;
        bool isSigned;
        uint32_t base;
        std::u16string expected;
    };
    // Base 10 writes a negative number with a minus sign, but bases 2 and 16 write its 64-bit
    // pattern: -1 gives sixteen F digits or sixty-four ones.
    const tCase l_cases[] = {
        {255, false, 16, u"FF"},
        {255, true, 16, u"FF"},
        {-255, true, 10, u"-255"},
        {-1, true, 16, u"FFFFFFFFFFFFFFFF"},
        {-1, false, 10, u"18446744073709551615"},
        {0, false, 2, u"0"},
        {0, true, 36, u"0"},
        {35, false, 36, u"Z"},
        {36, false, 36, u"10"},
        {5, false, 2, u"101"},
        {INT64_MIN, true, 10, u"-9223372036854775808"},
        {INT64_MIN, true, 16, u"8000000000000000"},
        {-1, true, 2, std::u16string(64, u'1')},
    };
    for (const tCase& l_case : l_cases) {
        // The branch selects the signed or unsigned overload; through the unsigned one, -1 becomes
        // 18446744073709551615.
        const WideString l_text =
            l_case.isSigned ? IntegerToString(l_case.value, l_case.base)
                            : IntegerToString(static_cast<uint64_t>(l_case.value), l_case.base);
        EXPECT_EQ(text(l_text), l_case.expected) << l_case.value << " base " << l_case.base;
    }
    // The digits 0-9 and A-Z make 36 symbols, so 2 to 36 are the usable bases and these three lie
    // just outside.
    for (const uint32_t l_base : {0u, 1u, 37u}) {
        EXPECT_THROW(IntegerToString(uint64_t{1}, l_base), exception::UnableToConvert) << l_base;
        EXPECT_THROW(IntegerToString(int64_t{-1}, l_base), exception::UnableToConvert) << l_base;
    }
}

TEST(OlmWinError, CodeTable) {
    struct tCase {
        uint32_t error;
        uint32_t code;
    };
    // Many numbers share one code, and those without a mapping fall back to 42, the code a plain
    // OSException reports. Negative codes are kept as unsigned values, so -508 is compared as
    // 0xFFFFFE04.
    const tCase l_cases[] = {
        {0, 0},
        {2, 7},
        {3, 7},
        {15, 7},
        {4, 11},
        {5, 0x80070005u},
        {6, 1},
        {87, 1},
        {8, 2},
        {14, 2},
        {11, 23},
        {16, 8},
        {19, 8},
        {32, 8},
        {33, 8},
        {20, 37},
        {38, 4},
        {39, 9},
        {23, static_cast<uint32_t>(-508)},
        {80, static_cast<uint32_t>(-98)},
        {1, 42},
        {126, 42},
        {1113, 42},
        {0xFFFFFFFFu, 42},
    };
    for (const tCase& l_case : l_cases) {
        const osdep::WinError l_error("f", 1, l_case.error);
        EXPECT_EQ(l_error.code(), l_case.code) << l_case.error;
        // The mapping loses detail, so the original number has to stay available beside the code.
        EXPECT_EQ(l_error.errorNumber(), l_case.error);
    }
}

TEST(OlmWinError, MessageLosesFullStopAndLineEnd) {
    // The constructor without a number picks this value up, so no other call may come between.
    qzplat::setLastError(5);
    const osdep::WinError l_error("f", 1);
    EXPECT_EQ(l_error.errorNumber(), 5u);
    EXPECT_EQ(l_error.code(), 0x80070005u);
    EXPECT_STREQ(l_error.what(), "Access is denied");
    // No system text for the number: the default message.
    EXPECT_STREQ(osdep::WinError("f", 1, 0xDEAD).what(), "Unknown error");
}

TEST(OlmPosixError, CodesAndMessage) {
    EXPECT_EQ(osdep::PosixError("f", 1, 0).code(), 0u);
    const osdep::PosixError l_missing("f", 1, ENOENT);
    EXPECT_EQ(l_missing.code(), 7u);
    EXPECT_EQ(l_missing.errorNumber(), 2u);
    EXPECT_STREQ(l_missing.what(), std::strerror(ENOENT));
    // EACCES gets the fallback code here, although Windows error 5 has a code of its own: the two
    // tables are separate.
    EXPECT_EQ(osdep::PosixError("f", 1, EACCES).code(), 42u);
    errno = EBADF;
    EXPECT_EQ(osdep::PosixError("f", 1).errorNumber(), static_cast<uint32_t>(EBADF));
}

} // namespace
