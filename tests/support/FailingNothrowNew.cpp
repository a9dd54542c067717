/*
 * Replaces the program's non-throwing operator new: both forms first ask refuse(), which reads
 * thread-local state that a ScopedNothrowNewFailure arms and disarms, so other threads, and this
 * one outside a scope, get their memory from the throwing forms as usual.
 */
#include "tests/support/FailingNothrowNew.h"

#include <cstddef>
#include <new>

namespace {

thread_local bool t_active = false;
thread_local int t_allowed = 0;
thread_local int t_refused = 0;

bool refuse() {
    if (!t_active) {
        return false;
    }
    // With a_allowed 2, the first two requests count it down to 0 and pass; the third is the first
    // refused and counted.
    if (t_allowed > 0) {
        --t_allowed;
        return false;
    }
    ++t_refused;
    return true;
}

} // namespace

namespace qztest {

ScopedNothrowNewFailure::ScopedNothrowNewFailure(int a_allowed) {
    t_active = true;
    t_allowed = a_allowed;
    t_refused = 0;
}

ScopedNothrowNewFailure::~ScopedNothrowNewFailure() {
    t_active = false;
}

int ScopedNothrowNewFailure::refused() const {
    return t_refused;
}

} // namespace qztest

// Taken from the throwing forms, so that delete and delete[] match them (also under ASan).
void* operator new(std::size_t a_size, const std::nothrow_t&) noexcept {
    if (refuse()) {
        return nullptr;
    }
    try {
        return ::operator new(a_size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t a_size, const std::nothrow_t&) noexcept {
    if (refuse()) {
        return nullptr;
    }
    try {
        return ::operator new[](a_size);
    } catch (...) {
        return nullptr;
    }
}
