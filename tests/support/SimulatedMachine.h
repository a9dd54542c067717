// Loading a test's own simulated machine: the simulation core reset, the machine file written
// into the test's temporary folder and loaded. A test that links libqzsimctl uses it in SetUp:
//     ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
#pragma once

#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace qztest {

inline ::testing::AssertionResult loadMachine(const TempFolder& a_rFolder, const char* a_pJson) {
    qzsim_reset();
    char l_error[256] = "";
    if (qzsim_loadMachine(a_rFolder.write("machine.json", a_pJson).c_str(), l_error,
                          sizeof l_error) == kQzSimOk) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "machine refused: " << l_error;
}

} // namespace qztest
