/*
 * Decides whether a new code may enter a status record and, if so, stores it with the place it
 * came from. setCode and merge measure their texts first and hand everything to record, which asks
 * accepts before it writes, so a refused call leaves the record as it was. A short record takes
 * the code alone. clear sets the code back to 0 but keeps size, after which any non-zero code is
 * taken again.
 */
#include "foundation/status/tStatus.h"

#include <cstring>

namespace nQZQUOBES100 {
namespace {

// Two ends of 49 and two dots make 100 characters, which with the terminator fill kFileSize (101)
// exactly, so this changes only together with that size.
constexpr size_t kFoldKeep = 49;

// Length of a text that may lack a terminator within a_limit; null counts as empty.
size_t boundedLength(const char* a_text, size_t a_limit) {
    return a_text == nullptr ? 0 : strnlen(a_text, a_limit);
}

void storeComponent(char (&a_field)[tStatus::kComponentSize], const char* a_text, size_t a_len) {
    // One byte stays free for the terminator: a text of 12 characters keeps its first 9.
    const size_t l_keep = a_len < tStatus::kComponentSize - 1 ? a_len : tStatus::kComponentSize - 1;
    std::memset(a_field, 0, sizeof a_field);
    if (l_keep != 0) {
        std::memcpy(a_field, a_text, l_keep);
    }
}

// A path that does not fit keeps both ends: long build paths differ at the start and the end.
void storeFile(char (&a_field)[tStatus::kFileSize], const char* a_text, size_t a_len) {
    std::memset(a_field, 0, sizeof a_field);
    if (a_len <= tStatus::kFileSize - 1) {
        if (a_len != 0) {
            std::memcpy(a_field, a_text, a_len);
        }
        return;
    }
    std::memcpy(a_field, a_text, kFoldKeep);
    a_field[kFoldKeep] = '.';
    a_field[kFoldKeep + 1] = '.';
    std::memcpy(a_field + kFoldKeep + 2, a_text + a_len - kFoldKeep, kFoldKeep);
}

bool record(tStatus& a_status, int32_t a_code, const char* a_component, size_t a_componentLen,
            const char* a_file, size_t a_fileLen, uint32_t a_line) {
    if (!tStatus::accepts(a_status.code, a_code)) {
        return false;
    }
    a_status.code = a_code;
    if (!a_status.isFull()) {
        return true;
    }
    storeComponent(a_status.component, a_component, a_componentLen);
    storeFile(a_status.file, a_file, a_fileLen);
    a_status.line = a_line;
    // Ends the extension list at its first word, so that the words of a replaced warning do not
    // stay with the new code.
    a_status.extension[0] = 0;
    return true;
}

} // namespace

tStatus& tStatus::clear() {
    code = 0;
    if (isFull()) {
        component[0] = '\0';
        file[0] = '\0';
        line = 0;
        extension[0] = 0;
    }
    return *this;
}

bool tStatus::setCode(int32_t a_code, const char* a_component, const char* a_file,
                      uint32_t a_line) {
    return record(*this, a_code, a_component, boundedLength(a_component, SIZE_MAX), a_file,
                  boundedLength(a_file, SIZE_MAX), a_line);
}

bool tStatus::merge(const tStatus& a_source) {
    const bool l_full = a_source.isFull();
    // The source's fields are read within their own size, terminated or not.
    const size_t l_componentLen = l_full ? boundedLength(a_source.component, kComponentSize) : 0;
    const size_t l_fileLen = l_full ? boundedLength(a_source.file, kFileSize) : 0;
    if (!record(*this, a_source.code, a_source.component, l_componentLen, a_source.file, l_fileLen,
                l_full ? a_source.line : 0)) {
        return false;
    }
    if (l_full && isFull()) {
        // A zero word ends the list and is copied too; a source without one gives all its words,
        // and what lies behind the zero is left alone.
        for (size_t l_i = 0; l_i < kExtensionWords; ++l_i) {
            extension[l_i] = a_source.extension[l_i];
            if (a_source.extension[l_i] == 0) {
                break;
            }
        }
    }
    return true;
}

bool setStatusWithComponent(tStatus* a_pStatus, int32_t a_code, const char* /*a_ignored*/,
                            const char* a_file, uint32_t a_line) {
    return a_pStatus != nullptr && a_pStatus->setCode(a_code, QZ_STATUS_COMPONENT, a_file, a_line);
}

} // namespace nQZQUOBES100
