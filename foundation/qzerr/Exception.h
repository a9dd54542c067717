// The exception that carries a whole JSON status out of an exception-style scope.
#pragma once

#include "foundation/status/tQzJsonStatus.h"

#include <exception>
#include <utility>

namespace qzerr {

class ExceptionBase {
public:
    ExceptionBase() noexcept = default;
    // Takes the status's code; its text is taken over (same hook) or copied (other hook).
    explicit ExceptionBase(tQzJsonStatus& a_rStatus) noexcept;
    // A copy owns a copy of the text; when that cannot be allocated it keeps only the code.
    ExceptionBase(const ExceptionBase& a_rOther) noexcept;
    ExceptionBase(ExceptionBase&& a_rOther) noexcept;
    ExceptionBase& operator=(const ExceptionBase& a_rOther) noexcept;
    ExceptionBase& operator=(ExceptionBase&& a_rOther) noexcept;
    virtual ~ExceptionBase();

    // The JSON text of the status, or an empty text.
    virtual const char* what() const noexcept;

    tQzJsonStatus& status() noexcept { return m_Status; }
    const tQzJsonStatus& status() const noexcept { return m_Status; }

private:
    void release() noexcept;

    tQzJsonStatus m_Status;
};

class Exception : public virtual ExceptionBase, public std::exception {
public:
    Exception() noexcept = default;
    explicit Exception(tQzJsonStatus& a_rStatus) noexcept : ExceptionBase(a_rStatus) {}
    Exception(const Exception& a_rOther) noexcept = default;
    Exception(Exception&& a_rOther) noexcept : ExceptionBase(std::move(a_rOther)) {}
    Exception& operator=(const Exception& a_rOther) noexcept;
    Exception& operator=(Exception&& a_rOther) noexcept;
    ~Exception() override = default;

    const char* what() const noexcept override;
};

} // namespace qzerr
