/*
 * Translates a status code by searching a fixed table of families, row by row, and returning the
 * result of the first row that lists it. A code in no row comes back unchanged, so 0 stays 0.
 */
#include "source/statusToHResult.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

struct tFamily {
    HRESULT result;
    std::initializer_list<int32_t> codes;
};

// List a code in one row only, since a second listing would never be reached. -52006 is found in
// the sixth row and gives KZ_E_NOT_FOUND.
const tFamily kFamilies[] = {
    {E_OUTOFMEMORY, {-52000, -313042, -313150, -313314}},
    {E_FAIL,
     {-4, -5, -6, -7, -8, -25081, -25082, -25083, -25084, -25085, -52003, -52008, -313031, -313037,
      -313116, -313151, -313328, 313130}},
    {E_INVALIDARG, {-3, -25080, -52005, -313038, -313112, -313157, -313325}},
    {E_NOTIMPL, {-2, -52002, -313049, -313332}},
    {E_UNEXPECTED, {-313334}},
    {KZ_E_NOT_FOUND, {-52006, -52009, -52020, -313040, -313121}},
    {KZ_E_TIMEOUT, {-52007, -313185, -313313}},
    {KZ_E_UPDATE_REFUSED, {-52026, -313119, -313189, -313333}},
    {KZ_E_FW_VENDOR_MODEL, {-313117}},
    {KZ_E_DEVICE_FAULT, {-313135}},
};

} // namespace

HRESULT statusToHResult(const nQZQUOBES100::tStatus& a_rStatus) {
    for (const tFamily& l_family : kFamilies) {
        if (std::find(l_family.codes.begin(), l_family.codes.end(), a_rStatus.code) !=
            l_family.codes.end()) {
            return l_family.result;
        }
    }
    return a_rStatus.code;
}

} // namespace nQZPXISYSEXPERT_4_0_1
