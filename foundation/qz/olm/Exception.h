// The exceptions of the common-infrastructure library: a throw site, a fixed text and a code.
#pragma once

#include <cstdint>
#include <exception>

namespace qz::olm::exception {

// Carries the throw site and lets a handler read a text and a number from whichever derived class
// was thrown. QZ_OLM_THROW fills in the site; the derived classes inherit the constructor and
// override what() and code(). A handler for std::exception gets the text, one for Exception the
// number and site as well.
class Exception : public std::exception {
public:
    Exception(const char* a_file, uint32_t a_line) noexcept : m_file(a_file), m_line(a_line) {}
    ~Exception() override = default;
    const char* what() const noexcept override;
    virtual uint32_t code() const noexcept;

    const char* file() const noexcept { return m_file; }
    uint32_t line() const noexcept { return m_line; }

private:
    // Stored as a pointer and not freed, so the name must outlive the exception, as the literal
    // from __FILE__ does.
    const char* m_file;
    uint32_t m_line;
};

#define QZ_OLM_EXCEPTION_CLASS(name)                                                               \
    class name : public Exception {                                                                \
    public:                                                                                        \
        using Exception::Exception;                                                                \
        const char* what() const noexcept override;                                                \
        uint32_t code() const noexcept override;                                                   \
    }

QZ_OLM_EXCEPTION_CLASS(OutOfRange);
QZ_OLM_EXCEPTION_CLASS(UnableToConvert);
QZ_OLM_EXCEPTION_CLASS(BufferOverflow);
QZ_OLM_EXCEPTION_CLASS(InvalidLocale);
QZ_OLM_EXCEPTION_CLASS(InitializationFailure);

#undef QZ_OLM_EXCEPTION_CLASS

} // namespace qz::olm::exception

// Throws an exception of the library with the throw site filled in.
#define QZ_OLM_THROW(type, ...) throw type(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
