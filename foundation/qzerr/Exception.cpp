/*
 * Owns a JSON status for the length of a throw: the text buffer belongs to one exception at a time
 * and is freed through the status's own resize hook. Copies duplicate the text, moves hand it over
 * and empty the source, and copy assignment builds a copy first and then moves it in, which
 * releases the old text.
 */
#include "foundation/qzerr/Exception.h"

#include "foundation/status/qzJsonWriter.h"

#include <cstring>
#include <utility>

namespace qzerr {

ExceptionBase::ExceptionBase(tQzJsonStatus& a_rStatus) noexcept {
    MergeStatus(&m_Status, &a_rStatus);
}

// A copy that took the source's buffer would leave the source without its details, and a
// rethrown source would lose them.
ExceptionBase::ExceptionBase(const ExceptionBase& a_rOther) noexcept {
    const tQzJsonStatus& l_other = a_rOther.m_Status;
    m_Status.code = l_other.code;
    m_Status.resize = l_other.resize != nullptr ? l_other.resize : qzStatusJsonRealloc;
    // The text is copied as a C string, so a terminator must first be found within the capacity.
    if (l_other.text != nullptr && std::memchr(l_other.text, '\0', l_other.capacity) != nullptr &&
        qzStatusJsonReset(&m_Status, l_other.text) == nullptr) {
        release();
    }
}

ExceptionBase::ExceptionBase(ExceptionBase&& a_rOther) noexcept {
    m_Status = a_rOther.m_Status;
    // Both objects would otherwise free the same buffer.
    a_rOther.m_Status.text = nullptr;
    a_rOther.m_Status.capacity = 0;
}

ExceptionBase& ExceptionBase::operator=(const ExceptionBase& a_rOther) noexcept {
    if (this != &a_rOther) {
        *this = ExceptionBase(a_rOther);
    }
    return *this;
}

ExceptionBase& ExceptionBase::operator=(ExceptionBase&& a_rOther) noexcept {
    if (this != &a_rOther) {
        release();
        m_Status = a_rOther.m_Status;
        a_rOther.m_Status.text = nullptr;
        a_rOther.m_Status.capacity = 0;
    }
    return *this;
}

ExceptionBase::~ExceptionBase() {
    release();
}

const char* ExceptionBase::what() const noexcept {
    return m_Status.text != nullptr ? m_Status.text : "";
}

void ExceptionBase::release() noexcept {
    // Size 0 makes the hook free the text; a text without a hook is only forgotten.
    if (m_Status.text != nullptr && m_Status.resize != nullptr) {
        m_Status.resize(&m_Status, 0);
    }
    m_Status.text = nullptr;
    m_Status.capacity = 0;
}

Exception& Exception::operator=(const Exception& a_rOther) noexcept {
    ExceptionBase::operator=(a_rOther);
    std::exception::operator=(a_rOther);
    return *this;
}

Exception& Exception::operator=(Exception&& a_rOther) noexcept {
    ExceptionBase::operator=(std::move(a_rOther));
    // The move above touched only the status, so the source's std::exception part is still intact.
    std::exception::operator=(a_rOther);
    return *this;
}

const char* Exception::what() const noexcept {
    return ExceptionBase::what();
}

} // namespace qzerr
