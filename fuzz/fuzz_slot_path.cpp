// Fuzzes the slot-path parser and the steps: no read past the text, and what the parser accepts
// prints to a text that parses back to the same path.
#include "foundation/pxidrivertools/slotpath/cSlotPath.h"
#include "fuzz/fuzzSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

namespace tools = nQzPxiDriverTools_1_0;
using nQZQUOBES100::tStatus;

const char* const kSeeds[] = {
    "MR00:08,00,1C", "MR1C:08,00", "3:1C",  "1C,08",   "MR1C",      "MR1C:", "1C,8,09",
    "255:01",        "256:01",     "-1:01", " 1C, 08", "d0f0,f1,-", "f2",    "d31f7,-,-",
};

std::string printed(const tools::cSlotPath& a_path) {
    tStatus l_status;
    tools::tString l_text;
    a_path.toString(l_text, &l_status);
    if (l_status.code != 0) {
        std::abort();
    }
    return std::string(l_text.view());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(kSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    // An exact-size copy, so that any read past the terminator is caught.
    std::unique_ptr<char[]> l_text(new char[a_size + 1]);
    std::memcpy(l_text.get(), a_data, a_size);
    l_text[a_size] = '\0';

    tools::cSlotPath l_path;
    tStatus l_status;
    l_path.parse(l_text.get(), &l_status);
    const std::string l_first = printed(l_path);
    if (l_status.code == 0) {
        tools::cSlotPath l_again;
        l_again.parse(l_first.c_str(), &l_status);
        if (l_status.code != 0 || printed(l_again) != l_first) {
            std::abort();
        }
    } else if (l_status.code != tools::kStatusBadSlotPath) {
        std::abort();
    }

    // The same bytes as steps, on a path that has elements to work on.
    tools::cSlotPath l_stepped;
    tStatus l_stepStatus;
    l_stepped.parse("MR00:08,1C", &l_stepStatus);
    tools::tString l_steps;
    if (l_steps.assign(l_text.get(), a_size, &l_stepStatus)) {
        l_stepped.applySteps(l_steps, &l_stepStatus);
    }
    if (l_stepStatus.code != 0 && l_stepStatus.code != tools::kStatusBadSlotPath &&
        l_stepStatus.code != tools::kStatusEmptySlotPath) {
        std::abort();
    }
    tools::cSlotPath l_reparsed;
    tStatus l_reparseStatus;
    const std::string l_steppedText = printed(l_stepped);
    l_reparsed.parse(l_steppedText.c_str(), &l_reparseStatus);
    if (l_reparseStatus.code != 0 || printed(l_reparsed) != l_steppedText) {
        std::abort();
    }
    return 0;
}
