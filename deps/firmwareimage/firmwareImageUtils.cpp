/*
 * Finds text markers in a binary firmware image and turns them into values and offsets. The
 * exported lookups rest on findText, and the two section queries share locateSectionData, which
 * walks from the target marker to the byte count to the empty line. A tStatus threads through each
 * step: once it holds an error, later searches return the size without looking, so callers can
 * chain searches and test once. Results reach the caller's output references only after every
 * check has passed.
 */
#include "deps/firmwareimage/firmwareImageUtils.h"

#include "deps/firmwareimage/decimalText.h"

#include "platform/wintypes.h"

#include <cstring>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils {
namespace {

using nQZQUOBES100::tStatus;

// The caller passes its own __LINE__, so the status points at the check that failed and not at
// this helper.
void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_code, nullptr, __FILE__, a_line);
}

// Where the first section's data starts and how long it is, relative to a_pData.
bool locateSectionData(const uint8_t* a_pData, uint32_t a_Size, uint32_t& a_rOffset,
                       uint32_t& a_rCount, tStatus* a_pStatus) {
    if (a_pData == nullptr) {
        record(a_pStatus, kQUOBEStatusInvalidParameter, __LINE__);
        return false;
    }
    // The order matters: starting the count search at the target skips any "ByteCount::" that
    // stands before it.
    const uint32_t l_target = findText(a_pData, a_Size, 0, kHardwareTargetKey, a_pStatus);
    const uint32_t l_count = findText(a_pData, a_Size, l_target, kByteCountKey, a_pStatus);
    if (a_pStatus->isError()) {
        return false;
    }
    const char* const l_pText = reinterpret_cast<const char*>(a_pData);
    const tDecimalText l_number =
        readDecimal(l_pText + l_count + (sizeof kByteCountKey - 1), l_pText + a_Size);
    if (!l_number.found) {
        record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        return false;
    }
    // Searching from the count key passes over the empty line that closes the file header and any
    // lines after the count.
    const uint32_t l_line = findText(a_pData, a_Size, l_count, kEmptyLine, a_pStatus);
    if (a_pStatus->isError()) {
        return false;
    }
    // The sum is kept in 64 bits because a large byte count would wrap 32 bits and slip past the
    // bound below.
    const uint64_t l_offset = uint64_t{l_line} + (sizeof kEmptyLine - 1);
    const uint32_t l_bytes = toUnsigned32(l_number);
    // With a size of 100 and an offset of 60, 39 bytes are accepted and 40 are refused.
    if (l_offset + l_bytes >= a_Size) {
        record(a_pStatus, tStatus::kEndOfData, __LINE__);
        return false;
    }
    a_rOffset = static_cast<uint32_t>(l_offset);
    a_rCount = l_bytes;
    return true;
}

} // namespace

void getHeaderValue(const uint8_t* a_pData, uint32_t a_Size, const char* a_pKey,
                    std::string& a_rValue, tStatus* a_pStatus) {
    tStatus l_local; // a null status only loses the report
    if (a_pStatus == nullptr) {
        a_pStatus = &l_local;
    }
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pData == nullptr || a_pKey == nullptr) {
        record(a_pStatus, kQUOBEStatusInvalidParameter, __LINE__);
        return;
    }
    const uint32_t l_key = findText(a_pData, a_Size, 0, a_pKey, a_pStatus);
    const uint32_t l_lineFeed = findText(a_pData, a_Size, l_key, "\n", a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // The key was found, so its end lies before the line feed found from its start.
    const uint32_t l_value = l_key + static_cast<uint32_t>(std::strlen(a_pKey));
    // For "FileCRC::12" at offset 0 the value starts at 9 and the LF is at 12, so the length is 12
    // - 1 - 9 = 2, without the CR.
    const uint32_t l_length = l_lineFeed > l_value ? l_lineFeed - 1 - l_value : 0;
    try {
        a_rValue.assign(reinterpret_cast<const char*>(a_pData) + l_value, l_length);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

uint32_t findText(const uint8_t* a_pData, uint32_t a_Size, uint32_t a_Start, const char* a_pText,
                  tStatus* a_pStatus) {
    tStatus l_local; // a null status only loses the report
    if (a_pStatus == nullptr) {
        a_pStatus = &l_local;
    }
    if (a_pStatus->isError()) {
        return a_Size;
    }
    if (a_pData == nullptr || a_pText == nullptr) {
        record(a_pStatus, kQUOBEStatusInvalidParameter, __LINE__);
        return a_Size;
    }
    const size_t l_length = std::strlen(a_pText);
    // Found at p only while p + length < size.
    if (l_length < a_Size) {
        // Size 10 and length 3 give 6 as the last start. The enclosing test keeps this subtraction
        // from wrapping.
        const uint32_t l_last = a_Size - 1 - static_cast<uint32_t>(l_length);
        for (uint32_t l_p = a_Start; l_p <= l_last; ++l_p) {
            if (std::memcmp(a_pData + l_p, a_pText, l_length) == 0) {
                return l_p;
            }
        }
    }
    record(a_pStatus, tStatus::kEndOfData, __LINE__);
    return a_Size;
}

void getSectionDataOffset(const uint8_t* a_pData, uint32_t a_Size, uint32_t& a_rDataOffset,
                          tStatus* a_pStatus) {
    tStatus l_local; // a null status only loses the report
    // locateSectionData dereferences the status without a check, so null has to be replaced here.
    if (a_pStatus == nullptr) {
        a_pStatus = &l_local;
    }
    if (a_pStatus->isError()) {
        return;
    }
    uint32_t l_offset = 0;
    uint32_t l_count = 0;
    if (locateSectionData(a_pData, a_Size, l_offset, l_count, a_pStatus)) {
        a_rDataOffset = l_offset;
    }
}

uint32_t getSectionEnd(const uint8_t* a_pData, uint32_t a_Size, tStatus* a_pStatus) {
    tStatus l_local; // a null status only loses the report
    if (a_pStatus == nullptr) {
        a_pStatus = &l_local;
    }
    if (a_pStatus->isError()) {
        return a_Size;
    }
    uint32_t l_offset = 0;
    uint32_t l_count = 0;
    if (!locateSectionData(a_pData, a_Size, l_offset, l_count, a_pStatus)) {
        return a_Size;
    }
    // This cannot wrap: locateSectionData has checked that the sum is below a_Size. A result equal
    // to a_Size therefore means failure, even for a caller that passed no status.
    return l_offset + l_count;
}

bool isKnownHardwareTarget(std::string_view a_name) {
    // These compare whole texts, case included, so a prefix or a name with trailing characters
    // does not match.
    return a_name == kTargetBrelEController || a_name == kTargetPxieChassisMicro ||
           a_name == kTargetPciType1Endpoint || a_name == kTargetBrelEPeripheral;
}

} // namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils
