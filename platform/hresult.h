// Meanings of the HRESULT codes that cross the host boundary, for the host program's output.
#pragma once

#include "platform/wintypes.h"

namespace qzplat {

struct tHResultMeaning {
    HRESULT code;
    const char* name;
    const char* meaning;
};

// The table of every named code, in code order.
const tHResultMeaning* hresultTable(uint32_t* a_pCount);

// The table's meaning of a code, or null for a code the table does not name.
const char* hresultMeaning(HRESULT a_code);

// The table's name of a code, or null.
const char* hresultName(HRESULT a_code);

} // namespace qzplat
