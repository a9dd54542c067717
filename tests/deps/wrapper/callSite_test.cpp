/*
 * Checks how a library call is run under a status and how its outcome is recorded, for a JSON
 * status and for the plain status record. The two constant places feed the call and report
 * functions, and the tests compare the resulting code with the exact text or fields left behind.
 * The last test sends a record through an exchange object, which offers a JSON status while it
 * lives and writes the outcome back when it ends.
 */
#include "deps/wrapper/callSite.h"
#include "deps/wrapper/tStatusExchange.h"
#include "tests/foundation/jsonStatusFixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using nQZQUOBES100::tStatus;
using qztest::tOwnedJsonStatus;

constexpr tQzStatusLocation kOpen =
    qzwrapper::site("cpcibrdwrapper_sc", 59, "m_PciBrdDynLib.OpenSession( a_Flags, &m_Session )");
constexpr tQzStatusLocation kPlain = qzwrapper::site("cpxivantordynlib", 291);

std::string openText() {
    return "{\"error_constant\":\"m_PciBrdDynLib.OpenSession( a_Flags, &m_Session )\","
           "\"file\":\"cpcibrdwrapper_sc\",\"line\":59,\"component\":\"vorbex\"}";
}

TEST(WrapperCall, ReportsTheCallTextUnderTheFirstErrorRule) {
    const struct {
        int32_t held;
        int32_t result;
        int32_t expected;
        bool called;
    } l_cases[] = {
        {0, 0, 0, true},                  // success records nothing
        {0, 313031, 313031, true},        // a warning carries the call text too
        {313031, -313002, -313002, true}, // an error replaces a warning
        {-5, -313002, -5, false},         // with an error held the library is not called
    };
    for (const auto& l_case : l_cases) {
        tOwnedJsonStatus l_status;
        if (l_case.held != 0) {
            qzStatusSetError(&l_status.status, l_case.held, &kPlain);
        }
        const std::string l_before = l_status.text();
        bool l_called = false;
        qzwrapper::call(&l_status.status, kOpen, [&] {
            l_called = true;
            return l_case.result;
        });
        EXPECT_EQ(l_called, l_case.called) << l_case.result;
        EXPECT_EQ(l_status->code, l_case.expected);
        // The text changes just when the call's result became the held code. In the last row -5
        // differs from -313002, so the text from before is expected, and so it is for result 0.
        EXPECT_EQ(l_status.text(),
                  l_case.expected == l_case.result && l_case.result != 0 ? openText() : l_before);
    }
}

TEST(WrapperCall, SiteWithoutErrorConstantRecordsOnlyThePlace) {
    tOwnedJsonStatus l_status;
    qzwrapper::report(&l_status.status, -313225, kPlain);
    EXPECT_EQ(l_status->code, -313225);
    EXPECT_EQ(l_status.text(),
              "{\"file\":\"cpxivantordynlib\",\"line\":291,\"component\":\"vorbex\"}");
}

TEST(WrapperCall, StatusRecordKeepsPlaceAndComponent) {
    tStatus l_status;
    qzwrapper::call(&l_status, kOpen, [] { return -313041; });
    EXPECT_EQ(l_status.code, -313041);
    EXPECT_STREQ(l_status.file, "cpcibrdwrapper_sc");
    EXPECT_EQ(l_status.line, 59u);
    EXPECT_STREQ(l_status.component, "vorbex");

    bool l_called = false;
    // The comma expression sets the flag and then returns -1, so a call made despite the held
    // -313041 would show in both the flag and the line.
    qzwrapper::call(&l_status, kPlain, [&] { return l_called = true, -1; });
    EXPECT_FALSE(l_called);
    EXPECT_EQ(l_status.line, 59u);
}

TEST(StatusExchange, CarriesTheRecordInAndTheLoaderPlaceBack) {
    tStatus l_clean;
    {
        // The inner block matters: the record is filled in when the exchange object is destroyed,
        // so the checks on it come after the brace.
        qzwrapper::tStatusExchange l_json(&l_clean);
        EXPECT_EQ(l_json.get()->code, 0);
        qzwrapper::report(l_json.get(), -52005, kOpen);
    }
    EXPECT_EQ(l_clean.code, -52005);
    EXPECT_STREQ(l_clean.file, "cpcibrdwrapper_sc");
    EXPECT_EQ(l_clean.line, 59u);
    EXPECT_STREQ(l_clean.component, "vorbex");

    tStatus l_failed;
    l_failed.setCode(-7, "vorbex", "earlier", 3);
    {
        qzwrapper::tStatusExchange l_json(&l_failed);
        EXPECT_EQ(l_json.get()->code, -7) << "so that the loader does nothing";
        // The JSON status already holds -7, so this report is dropped and the record keeps its
        // earlier place.
        qzwrapper::report(l_json.get(), -52005, kOpen);
    }
    EXPECT_EQ(l_failed.code, -7);
    EXPECT_STREQ(l_failed.file, "earlier");
}

} // namespace
