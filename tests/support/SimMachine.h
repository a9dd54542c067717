// Loads a simulated machine for one test: the JSON text written into the test's folder.
#pragma once

#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <string_view>

namespace qztest {

// Empties the simulation (machine, faults, journal), then loads the machine; a failure says why.
inline ::testing::AssertionResult loadMachine(const TempFolder& a_folder, std::string_view a_json) {
    qzsim_reset();
    char l_error[256] = {};
    if (qzsim_loadMachine(a_folder.write("machine.json", a_json).c_str(), l_error,
                          sizeof l_error) != kQzSimOk) {
        return ::testing::AssertionFailure() << "machine refused: " << l_error;
    }
    return ::testing::AssertionSuccess();
}

} // namespace qztest
