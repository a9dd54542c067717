/*
 * Defines the text and number of each exception, with one macro producing what() and code()
 * together. The texts are string literals, so what() allocates nothing and its pointer outlives
 * the exception object.
 */
#include "foundation/qz/olm/Exception.h"

namespace qz::olm::exception {

const char* Exception::what() const noexcept {
    return "unspecified exception";
}
uint32_t Exception::code() const noexcept {
    return 0xFFFFFFFFu;
}

// The class macro in the header only declares these two overrides, so each class declared there
// needs a line in the list below, or its virtual functions stay undefined at link time.
#define QZ_OLM_EXCEPTION_TEXT(name, text, number)                                                  \
    const char* name::what() const noexcept {                                                      \
        return text;                                                                               \
    }                                                                                              \
    uint32_t name::code() const noexcept {                                                         \
        return number;                                                                             \
    }

QZ_OLM_EXCEPTION_TEXT(OutOfRange, "Out of range", 0x8ABC7007u)
QZ_OLM_EXCEPTION_TEXT(UnableToConvert, "Unable to convert.", 0x8ABC7034u)
QZ_OLM_EXCEPTION_TEXT(BufferOverflow, "Buffer overflowed", 0x8ABC7017u)
QZ_OLM_EXCEPTION_TEXT(InvalidLocale, "Invalid locale", 0x8ABC7024u)
QZ_OLM_EXCEPTION_TEXT(InitializationFailure, "Initialization failed", 0x8ABC7010u)

#undef QZ_OLM_EXCEPTION_TEXT

} // namespace qz::olm::exception
