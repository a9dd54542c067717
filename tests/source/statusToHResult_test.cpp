/*
 * Checks the translation of status codes to HRESULTs from two sides. A table pairs each expected
 * HRESULT with the codes that must yield it, then a second list holds codes that must come back
 * unchanged. Both go through one helper that wraps the bare code in a status.
 */
#include "source/statusToHResult.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

HRESULT mapped(int32_t a_code) {
    nQZQUOBES100::tStatus l_status;
    l_status.code = a_code;
    return nQZPXISYSEXPERT_4_0_1::statusToHResult(l_status);
}

TEST(StatusToHResult, EachFamilyAndThePassThrough) {
    struct tCase {
        HRESULT result;
        // Does not own its codes: the nested braces in l_cases keep the arrays alive as long as
        // the table, whereas a list assigned later would dangle.
        std::initializer_list<int32_t> codes;
    };
    // 313130 is the only positive code here and must give E_FAIL, though 313131 passes through
    // below, so the sign alone cannot decide.
    const tCase l_cases[] = {
        {E_OUTOFMEMORY, {-52000, -313042, -313150, -313314}},
        {E_FAIL,
         {-4, -5, -6, -7, -8, -25081, -25082, -25083, -25084, -25085, -52003, -52008, -313031,
          -313037, -313116, -313151, -313328, 313130}},
        {E_INVALIDARG, {-3, -25080, -52005, -313038, -313112, -313157, -313325}},
        {E_NOTIMPL, {-2, -52002, -313049, -313332}},
        {E_UNEXPECTED, {-313334}},
        {QZ_HRESULT(0x80040383u), {-52006, -52009, -52020, -313040, -313121}},
        {QZ_HRESULT(0x80040420u), {-52007, -313185, -313313}},
        {QZ_HRESULT(0x8004037Du), {-52026, -313119, -313189, -313333}},
        {QZ_HRESULT(0x80040386u), {-313117}},
        {QZ_HRESULT(0x8004038Eu), {-313135}},
    };
    for (const tCase& l_case : l_cases) {
        for (const int32_t l_code : l_case.codes) {
            // EXPECT_EQ lets the loop go on after a mismatch, and the streamed code tells which
            // entry failed.
            EXPECT_EQ(mapped(l_code), l_case.result) << l_code;
        }
    }
    // Neighbours of the families, warnings, successes and stored HRESULTs stay as they are.
    for (const int32_t l_code : {0, 1, 2, -1, -9, -52001, -52004, -313030, -313043, 313131,
                                 QZ_HRESULT(0x80040375u), QZ_HRESULT(0x00040370u)}) {
        // -52001 and -52004 lie between mapped codes (-52000, -52002, -52003, -52005), so matching
        // by range would fail here.
        EXPECT_EQ(mapped(l_code), l_code) << l_code;
    }
}

} // namespace
