// Permission checks in a test that may run as root, who passes them all: for a scope the
// effective user and group become nobody's (the folders the test uses must be open to them).
// Run as another user the test keeps that user, whom the checks already apply to.
#pragma once

#include <sys/types.h>
#include <unistd.h>

namespace qztest {

class Unprivileged {
public:
    static constexpr uid_t kNobody = 65534;

    Unprivileged() {
        if (::geteuid() == 0) {
            m_switched = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
        }
    }
    ~Unprivileged() {
        if (m_switched) {
            static_cast<void>(::seteuid(0));
            static_cast<void>(::setegid(0));
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // False when root could not give up the rights: the test cannot show a refusal then.
    bool active() const { return m_switched || ::geteuid() != 0; }

private:
    bool m_switched = false;
};

} // namespace qztest
