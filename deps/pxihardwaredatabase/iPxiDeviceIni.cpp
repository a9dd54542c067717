/*
 * Supplies what the description classes share: an open that forces the read-only bit and goes
 * straight on to the class's Parse, and helpers for required texts, optional texts and copying
 * fields out. The helpers do nothing when the status already holds an error.
 */
#include "deps/pxihardwaredatabase/iPxiDeviceIni.h"

#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {

using nQzPxiDriverTools_1_0::kIniOpenReadOnly;
using nQzPxiDriverTools_1_0::kIniStatusKeyMissing;

void iPxiDeviceIni::Open(const char* a_pPath, uint32_t a_flags, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Bit 0 comes from IsReadOnly alone: while that is true, flags 0 become 1 and flags 6 become
    // 7.
    const uint32_t l_flags = (a_flags & ~kIniOpenReadOnly) | (IsReadOnly() ? kIniOpenReadOnly : 0);
    cIniFile::Open(a_pPath, l_flags, a_pStatus);
    // Runs even when the open failed, so every Parse must cope with a status that already holds an
    // error.
    Parse(a_pStatus);
}

bool iPxiDeviceIni::IsReadOnly() {
    return true;
}

bool iPxiDeviceIni::requireText(const char* a_pSection, const char* a_pKey, const char* a_pExpected,
                                int32_t a_code, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return false;
    }
    std::string l_text;
    GetString(a_pSection, a_pKey, l_text, a_pStatus);
    if (a_pStatus->isError()) {
        return false;
    }
    if (l_text != a_pExpected) {
        a_pStatus->setCode(a_code, QZ_STATUS_COMPONENT, __FILE__, __LINE__);
        return false;
    }
    return true;
}

bool iPxiDeviceIni::readOptionalString(const char* a_pSection, const char* a_pKey,
                                       std::string& a_rValue, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return false;
    }
    // A private status, so that a missing key leaves no trace in the caller's.
    tStatus l_status;
    GetString(a_pSection, a_pKey, a_rValue, &l_status);
    if (l_status.code == kIniStatusKeyMissing) {
        return false;
    }
    // Only an error makes the answer false here.
    a_pStatus->merge(l_status);
    return !l_status.isError();
}

void iPxiDeviceIni::copyField(const std::string& a_field, std::string& a_rOut, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // The assignment can allocate, and failure is reported through the status instead of an
    // exception.
    try {
        a_rOut = a_field;
    } catch (const std::bad_alloc&) {
        a_pStatus->setCode(kQUOBEStatusMemoryFull, QZ_STATUS_COMPONENT, __FILE__, __LINE__);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
