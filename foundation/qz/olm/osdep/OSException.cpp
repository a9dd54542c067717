/*
 * Builds exceptions from operating-system errors. Both derived classes first construct the base
 * with a default text and the error number, then replace the text with the system's own through
 * setMessage. The number stays available unchanged, while code() maps it to one of the library's
 * codes, with 42 for a number that has no mapping.
 */
#include "foundation/qz/olm/osdep/OSException.h"

#include "platform/lasterror.h"

#include <cstring>

namespace qz::olm::osdep {
namespace {

// The library's code of a Windows error number.
uint32_t winErrorCode(uint32_t a_error) {
    // Several numbers share a code: 2, 3 and 15 all give 7, which is also what PosixError answers
    // for ENOENT.
    switch (a_error) {
    case 0:
        return 0;
    case 2:
    case 3:
    case 15:
        return 7;
    case 4:
        return 11;
    case 5:
        return 0x80070005u;
    case 6:
    case 87:
        return 1;
    case 8:
    case 14:
        return 2;
    case 11:
        return 23;
    case 16:
    case 19:
    case 32:
    case 33:
        return 8;
    case 20:
        return 37;
    case 23:
        // The code is negative; held unsigned it is 4294966788.
        return static_cast<uint32_t>(-508);
    case 38:
        return 4;
    case 39:
        return 9;
    case 80:
        return static_cast<uint32_t>(-98);
    default:
        return 42;
    }
}

} // namespace

OSException::OSException(const char* a_file, uint32_t a_line, const char* a_message,
                         uint32_t a_error)
    : Exception(a_file, a_line), m_message(a_message), m_error(a_error) {}

const char* OSException::what() const noexcept {
    return m_message.c_str();
}
uint32_t OSException::code() const noexcept {
    return 42;
}
uint32_t OSException::errorNumber() const noexcept {
    return m_error;
}

void OSException::setMessage(const char* a_message, size_t a_length) {
    m_message = NarrowString(a_message, a_message + a_length);
}

PosixError::PosixError(const char* a_file, uint32_t a_line, int a_errno)
    : OSException(a_file, a_line, "Unknown error", static_cast<uint32_t>(a_errno)) {
    char l_buffer[256];
    // The returned text need not lie in l_buffer, so the pointer is used and not the buffer.
    const char* l_text = strerror_r(a_errno, l_buffer, sizeof(l_buffer));
    setMessage(l_text, std::strlen(l_text));
}

uint32_t PosixError::code() const noexcept {
    const uint32_t l_error = errorNumber();
    return l_error == 0 ? 0 : l_error == ENOENT ? 7 : 42;
}

// Reads the error before anything is constructed, since later calls could replace it.
WinError::WinError(const char* a_file, uint32_t a_line)
    : WinError(a_file, a_line, qzplat::getLastError()) {}

WinError::WinError(const char* a_file, uint32_t a_line, uint32_t a_error)
    : OSException(a_file, a_line, "Unknown error", a_error) {
    const char* l_text = qzplat::errorMessage(a_error);
    if (l_text == nullptr) {
        return;
    }
    // Cut before the character in front of the first CR (the closing full stop); a text
    // without a CR stays whole, one that starts with it becomes empty.
    size_t l_length = std::strlen(l_text);
    if (const char* l_cr = std::strchr(l_text, '\r'); l_cr != nullptr) {
        // In "Access is denied.\r\n" the CR is at 17, so 16 characters stay. With the CR at 0 the
        // subtraction would wrap, hence the separate case.
        l_length = l_cr == l_text ? 0 : static_cast<size_t>(l_cr - l_text) - 1;
    }
    setMessage(l_text, l_length);
}

uint32_t WinError::code() const noexcept {
    return winErrorCode(errorNumber());
}

} // namespace qz::olm::osdep
