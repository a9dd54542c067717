// Loads a test's own simulated machine: the simulation core reset, the machine file written
// into the test's temporary folder and loaded. A test that links libqzsimctl uses it in SetUp:
//     ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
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
