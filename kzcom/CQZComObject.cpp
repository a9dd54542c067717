/*
 * Rethrows the exception in flight to sort it by type into an HRESULT, from the named types to the
 * rest.
 */
#include "kzcom/CQZComObject.h"

const char* CQZComException::what() const noexcept {
    return "COM operation failed";
}

HRESULT QZComResultOfException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const CQZComException& l_exception) {
        return l_exception.result();
    } catch (...) {
        return E_FAIL;
    }
}
