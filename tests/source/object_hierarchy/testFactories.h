// Factories of the tests, registered from a library that nothing refers to (linked whole), in
// this order: code 9, code 3, code 5, a second code 5, code 12. Each answers as the script says
// and notes that it was asked.
#pragma once

#include "foundation/status/tStatus.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace qztest {

enum class tFactoryAnswer {
    kDecline,          // -52006, no object
    kBuild,            // an object
    kBuildWithWarning, // an object and the warning 3
    kNothing,          // no object, no code
    kFail              // -7001, no object
};

// The second node of code 5 answers under this key.
inline constexpr uint32_t kSecondFiveKey = 105;

struct tFactoryScript {
    std::mutex lock;
    // By code (kSecondFiveKey for the second node of code 5); unlisted nodes decline.
    std::map<uint32_t, tFactoryAnswer> answers;
    // The nodes asked, in order (codes, kSecondFiveKey for the second 5).
    std::vector<uint32_t> asked;
    // What the last asked factory received.
    uint64_t item = 0;
    uint32_t flags = 0;

    void reset(std::map<uint32_t, tFactoryAnswer> a_answers) {
        std::lock_guard l_guard(lock);
        answers = std::move(a_answers);
        asked.clear();
    }
};

tFactoryScript& factoryScript();

} // namespace qztest
