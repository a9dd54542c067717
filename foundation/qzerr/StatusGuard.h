// The raising pattern of exception-style scopes: a local JSON status that becomes a
// qzerr::Exception at the end of the scope when it holds an error.
#pragma once

#include "foundation/status/tQzJsonStatus.h"

namespace qzerr {

class StatusGuard {
public:
    StatusGuard() noexcept;
    StatusGuard(const StatusGuard&) = delete;
    StatusGuard& operator=(const StatusGuard&) = delete;

    // Throws qzerr::Exception with the status when it holds an error and no exception has
    // started unwinding since construction; otherwise only releases the text.
    ~StatusGuard() noexcept(false);

    // The status to pass to the scope's status-style calls.
    tQzJsonStatus* status() noexcept { return &m_Status; }

private:
    void release() noexcept;

    tQzJsonStatus m_Status;
    int m_UncaughtAtStart;
};

} // namespace qzerr
