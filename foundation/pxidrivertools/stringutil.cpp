/*
 * Converts NUL-terminated text between narrow and wide forms and cuts paths into file name and
 * folder. Each converter measures the text, allocates a temporary quobe buffer, converts into it,
 * copies the result to the caller's string and frees the buffer. The status pointer must not be
 * null: an error in it on entry stops the work, and a failure is recorded there. The path
 * functions first trim trailing separators, then split at the last one left.
 */
#include "foundation/pxidrivertools/stringutil.h"

#include "foundation/quobe/memoryallocation.h"
#include "platform/codepage.h"
#include "platform/lasterror.h"

#include <cstring>
#include <new>

namespace nQzPxiDriverTools_1_0 {
namespace {

namespace quobe = nQZPXISYSEXPERT_4_0_1::nQZQUOBE000;
using nQZQUOBES100::tStatus;

// Source locations handed to setCode with a failure. They are plain constants and do not follow
// the code when it moves.
constexpr char kFile[] = "pxidrivertools\\stringutil";
constexpr uint32_t kWideConversionLine = 79;
constexpr uint32_t kWideAssignLine = 90;
constexpr uint32_t kNarrowConversionLine = 165;
constexpr uint32_t kNarrowAssignLine = 176;

// Bytes per wide character of the largest narrow buffer tried.
constexpr size_t kLargestFactor = 4;

void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    a_pStatus->setCode(a_code, QZ_STATUS_COMPONENT, kFile, a_line);
}

void recordConversionFailure(tStatus* a_pStatus, uint32_t a_error, uint32_t a_line) {
    record(a_pStatus,
           a_error == qzplat::kErrorNoUnicodeTranslation ? kStatusInvalidText
                                                         : kStatusConversionFailed,
           a_line);
}

bool isSeparator(char16_t a_char) {
    return a_char == u'\\' || a_char == u'/';
}

// The path without its trailing separators.
template <class tChar>
std::basic_string_view<tChar> trimSeparators(std::basic_string_view<tChar> a_path) {
    size_t l_end = a_path.size();
    // The l_end test comes first, so an empty view is not indexed.
    while (l_end != 0 && isSeparator(static_cast<char16_t>(a_path[l_end - 1]))) {
        --l_end;
    }
    return a_path.substr(0, l_end);
}

template <class tChar> size_t lastSeparator(std::basic_string_view<tChar> a_path) {
    // find_last_of takes a NUL-terminated set here; the last element only ends the set and does
    // not count as a separator.
    const tChar l_separators[] = {tChar('\\'), tChar('/'), tChar()};
    return a_path.find_last_of(l_separators);
}

} // namespace

void utf8ToWide(const char* a_pText, std::u16string& a_rWide, int32_t a_encoding,
                tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pText == nullptr) {
        a_rWide.clear();
        return;
    }
    const size_t l_length = std::strlen(a_pText);
    // The limit leaves room for the terminator: l_length + 1 must still fit the int32_t size
    // passed to the conversion.
    if (l_length >= static_cast<size_t>(INT32_MAX)) {
        record(a_pStatus, kStatusConversionFailed, kWideConversionLine);
        return;
    }
    // Every narrow character gives at most one wide unit.
    const size_t l_units = l_length + 1;
    auto* const l_pBuffer =
        static_cast<char16_t*>(quobe::allocate(l_units * sizeof(char16_t), a_pStatus));
    // The allocation has already recorded its failure in the status.
    if (l_pBuffer == nullptr) {
        return;
    }
    const uint32_t l_codePage =
        a_encoding == kEncodingUtf8 ? qzplat::kCodePageUtf8 : qzplat::kCodePageAnsi;
    // The length -1 makes the platform convert up to and including the terminator, so the result
    // counts one unit more than the text: "abc" gives 4, of which 3 are assigned.
    const int32_t l_written =
        qzplat::multiByteToWideChar(l_codePage, qzplat::kMbErrInvalidChars, a_pText, -1, l_pBuffer,
                                    static_cast<int32_t>(l_units));
    if (l_written > 0) {
        try {
            a_rWide.assign(l_pBuffer, static_cast<size_t>(l_written) - 1);
        } catch (const std::bad_alloc&) {
            // Caught here so that the buffer is still freed below.
            record(a_pStatus, kQUOBEStatusMemoryFull, kWideAssignLine);
        }
    } else {
        // The last error is read before deallocate, which could change it.
        recordConversionFailure(a_pStatus, qzplat::getLastError(), kWideConversionLine);
    }
    quobe::deallocate(l_pBuffer);
}

void wideToNarrow(const char16_t* a_pText, std::string& a_rNarrow, int32_t, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pText == nullptr) {
        a_rNarrow.clear();
        return;
    }
    const size_t l_length = std::char_traits<char16_t>::length(a_pText);
    // Three wide characters get 8, then 16, then 32 bytes. If each takes three UTF-8 bytes, 10 are
    // needed with the terminator: the first try reports a short buffer and the second succeeds.
    for (size_t l_factor = 1;; l_factor *= 2) {
        // Two bytes per wide character first, then four, then eight.
        if (l_length >= static_cast<size_t>(INT32_MAX) / (2 * l_factor)) {
            record(a_pStatus, kStatusConversionFailed, kNarrowConversionLine);
            return;
        }
        // The check above keeps this product within INT32_MAX, terminator included, so the cast to
        // int32_t below loses nothing.
        const size_t l_size = (l_length + 1) * l_factor * 2;
        auto* const l_pBuffer = static_cast<char*>(quobe::allocateArray(l_size, a_pStatus));
        if (l_pBuffer == nullptr) {
            return;
        }
        const int32_t l_written =
            qzplat::wideCharToMultiByte(qzplat::kCodePageUtf8, qzplat::kWcErrInvalidChars, a_pText,
                                        -1, l_pBuffer, static_cast<int32_t>(l_size));
        // Saved now because the buffer is freed before the error is examined.
        const uint32_t l_error = l_written > 0 ? qzplat::kErrorSuccess : qzplat::getLastError();
        if (l_written > 0) {
            try {
                a_rNarrow.assign(l_pBuffer, static_cast<size_t>(l_written) - 1);
            } catch (const std::bad_alloc&) {
                record(a_pStatus, kQUOBEStatusMemoryFull, kNarrowAssignLine);
            }
        }
        quobe::deallocate(l_pBuffer);
        // This also ends the loop after a failed assign, whose code is already recorded.
        if (l_written > 0) {
            return;
        }
        // Only a short buffer justifies another try; other errors would not go away with more
        // room.
        if (l_error != qzplat::kErrorInsufficientBuffer || l_factor >= kLargestFactor) {
            recordConversionFailure(a_pStatus, l_error, kNarrowConversionLine);
            return;
        }
    }
}

std::string getFileName(std::string_view a_path) {
    const std::string_view l_path = trimSeparators(a_path);
    const size_t l_separator = lastSeparator(l_path);
    return std::string(l_separator == std::string_view::npos ? l_path
                                                             : l_path.substr(l_separator + 1));
}

std::u16string getFolderPath(std::u16string_view a_path) {
    const std::u16string_view l_path = trimSeparators(a_path);
    const size_t l_separator = lastSeparator(l_path);
    std::u16string l_folder(
        l_separator == std::u16string_view::npos ? l_path : l_path.substr(0, l_separator));
    l_folder += u'\\';
    return l_folder;
}

} // namespace nQzPxiDriverTools_1_0
