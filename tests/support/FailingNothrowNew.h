// Makes the non-throwing operator new (single and array forms) fail on this thread, so that code
// which reports exhausted memory into a status can be tested. A test executable that includes
// this header links tests/support/FailingNothrowNew.cpp, which replaces those operators.
#pragma once

namespace qztest {

class ScopedNothrowNewFailure {
public:
    // Lets the first a_allowed requests through and refuses every later one while it lives.
    explicit ScopedNothrowNewFailure(int a_allowed = 0);
    ~ScopedNothrowNewFailure();
    ScopedNothrowNewFailure(const ScopedNothrowNewFailure&) = delete;
    ScopedNothrowNewFailure& operator=(const ScopedNothrowNewFailure&) = delete;

    // Requests refused so far.
    int refused() const;
};

} // namespace qztest
