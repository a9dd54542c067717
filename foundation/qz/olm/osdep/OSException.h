// Operating-system failures: a message text and the system's error number.
#pragma once

#include "foundation/qz/olm/Exception.h"
#include "foundation/qz/olm/StringBase.h"

#include <cerrno>

namespace qz::olm::osdep {

class OSException : public exception::Exception {
public:
    OSException(const char* a_file, uint32_t a_line, const char* a_message = "Unknown error",
                uint32_t a_error = 0);
    const char* what() const noexcept override;
    uint32_t code() const noexcept override;
    virtual uint32_t errorNumber() const noexcept;

protected:
    void setMessage(const char* a_message, size_t a_length);

private:
    NarrowString m_message;
    uint32_t m_error;
};

// From errno, with strerror's text.
class PosixError : public OSException {
public:
    PosixError(const char* a_file, uint32_t a_line, int a_errno = errno);
    uint32_t code() const noexcept override;
};

// From the thread's last Windows error, with the system's message without its closing full
// stop and line end.
class WinError : public OSException {
public:
    WinError(const char* a_file, uint32_t a_line);
    WinError(const char* a_file, uint32_t a_line, uint32_t a_error);
    uint32_t code() const noexcept override;
};

} // namespace qz::olm::osdep
