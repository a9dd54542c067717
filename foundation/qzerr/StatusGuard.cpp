/*
 * Collects status-style errors during a scope and turns a negative code into a thrown exception
 * when the scope ends.
 */
#include "foundation/qzerr/StatusGuard.h"

#include "foundation/qzerr/Exception.h"
#include "foundation/status/qzJsonWriter.h"

#include <exception>

namespace qzerr {

StatusGuard::StatusGuard() noexcept : m_UncaughtAtStart(std::uncaught_exceptions()) {}

StatusGuard::~StatusGuard() noexcept(false) {
    // Raising while another exception unwinds this scope would terminate the program.
    if (m_Status.code < 0 && std::uncaught_exceptions() <= m_UncaughtAtStart) {
        Exception l_exception;
        MergeStatus(&l_exception.status(), &m_Status);
        // The throw leaves before the release below is reached.
        release();
        throw l_exception;
    }
    release();
}

void StatusGuard::release() noexcept {
    if (m_Status.text != nullptr && m_Status.resize != nullptr) {
        m_Status.resize(&m_Status, 0);
    }
}

} // namespace qzerr
