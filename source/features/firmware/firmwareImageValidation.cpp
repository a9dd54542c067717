/*
 * Decides whether a firmware image may be written to a given device. validateFirmwareImage reads
 * the device's vendor and model through the configuration API and hands the model to
 * validateImageContent, which checks the format, the supported models, the CRC and the section
 * targets in that order. The first check that fails records its code in the caller's status and
 * ends the validation. getImageBytes is the shared access to the raw bytes, used by the update
 * thread as well.
 */
#include "source/features/firmware/firmwareImageValidation.h"

#include "deps/firmwareimage/decimalText.h"
#include "deps/firmwareimage/firmwareImageUtils.h"

#include <string_view>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;
namespace fiu = firmwareImageUtils;

// A list of 255 characters passes; one of 256 is refused.
constexpr size_t kModelListLimit = 256;
constexpr int32_t kLastFormat = 5;
constexpr std::string_view kModelPrefix = "QZ ";

void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_code, nullptr, __FILE__, a_line);
}

fiu::tDecimalText readNumber(const std::string& a_text) {
    return fiu::readDecimal(a_text.data(), a_text.data() + a_text.size());
}

std::string_view withoutPrefix(std::string_view a_model) {
    // A text shorter than the prefix is no problem, since substr shortens the count to what is
    // there. The comparison is case-sensitive and one prefix at most is removed.
    if (a_model.substr(0, kModelPrefix.size()) == kModelPrefix) {
        a_model.remove_prefix(kModelPrefix.size());
    }
    return a_model;
}

// Items are split at every ",", empty ones included, and taken as they stand.
bool listFitsModel(std::string_view a_list, std::string_view a_model) {
    // The prefix is dropped on both sides, so either may carry it. For the list "QZ A1,A2" and the
    // model "QZ A2", the first item compares as "A1" and fails, the second as "A2" and fits.
    const std::string_view l_model = withoutPrefix(a_model);
    for (;;) {
        const size_t l_comma = a_list.find(',');
        // Without a comma l_comma is npos and substr yields the whole rest, so the last item is
        // still compared before the search gives up.
        if (withoutPrefix(a_list.substr(0, l_comma)) == l_model) {
            return true;
        }
        if (l_comma == std::string_view::npos) {
            return false;
        }
        a_list.remove_prefix(l_comma + 1);
    }
}

// Format 1 covers what follows the first empty line, later formats what follows the first
// line, which they take to be the "FileCRC::" line.
bool coveredStart(const uint8_t* a_pData, uint32_t a_Size, int32_t a_format,
                  const std::string& a_crcText, uint32_t& a_rStart, tStatus* a_pStatus) {
    if (a_format == 1) {
        const uint32_t l_line = fiu::findText(a_pData, a_Size, 0, fiu::kEmptyLine, a_pStatus);
        if (a_pStatus->isError()) {
            return false;
        }
        a_rStart = l_line + (sizeof fiu::kEmptyLine - 1);
        return true;
    }
    // The CRC cannot cover its own digits, so the range starts behind that line: key, value text
    // and line end. A ten-digit value gives 9 + 10 plus the length of the line end. The sum is
    // made in 64 bits so that it cannot wrap before it is compared with the size.
    const uint64_t l_start =
        (sizeof fiu::kFileCrcKey - 1) + uint64_t{a_crcText.size()} + (sizeof fiu::kLineEnd - 1);
    // A "FileCRC::" that is not the first line can leave the range outside the image.
    if (l_start > a_Size) {
        record(a_pStatus, tStatus::kEndOfData, __LINE__);
        return false;
    }
    a_rStart = static_cast<uint32_t>(l_start);
    return true;
}

// Only an unknown target refuses the image; a section whose end cannot be found ends the walk.
void checkTargets(const uint8_t* a_pData, uint32_t a_Size, tStatus* a_pStatus) {
    // The walk has its own status because running out of markers is its normal end and must not
    // reach the caller. An image without any target therefore passes here; the update thread is
    // what fails it, for lack of a complete section.
    tStatus l_walk;
    uint32_t l_offset = 0;
    for (;;) {
        const uint32_t l_marker =
            fiu::findText(a_pData, a_Size, l_offset, fiu::kHardwareTargetKey, &l_walk);
        const uint32_t l_name = l_marker + (sizeof fiu::kHardwareTargetKey - 1);
        const uint32_t l_nameEnd = fiu::findText(a_pData, a_Size, l_name, fiu::kLineEnd, &l_walk);
        if (l_walk.isError()) {
            return;
        }
        const std::string_view l_target(reinterpret_cast<const char*>(a_pData) + l_name,
                                        l_nameEnd - l_name);
        // The name is judged before the section's end is looked up, so an unknown target refuses
        // the image even when its section is incomplete.
        if (!fiu::isKnownHardwareTarget(l_target)) {
            record(a_pStatus, KZ_E_FW_FORMAT, __LINE__);
            return;
        }
        // The lookup is given the part that begins at the marker, so its result counts from there.
        // A marker at 500 and an end of 300 resume the search at 800.
        const uint32_t l_end = fiu::getSectionEnd(a_pData + l_marker, a_Size - l_marker, &l_walk);
        if (l_walk.isError()) {
            return;
        }
        l_offset = l_marker + l_end;
    }
}

} // namespace

void validateFirmwareImage(IkzSysBinaryImage* a_pImage, nQzPxiCfgWrapper::cCfgApiWrapper& a_rCfgApi,
                           uint64_t a_Item, std::string& a_rModel, std::string& a_rPackageVersion,
                           tStatus* a_pStatus) {
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    std::string l_vendor;
    a_rCfgApi.GetAttributeString(a_Item, kQzPxiCfgApiAttrVendor, l_vendor, a_pStatus);
    // The vendor must match exactly. On a mismatch the model is not read, and both output texts
    // stay as the caller passed them.
    if (l_vendor != kMakerVendorName) {
        record(a_pStatus, KZ_E_FW_VENDOR_MODEL, __LINE__);
        return;
    }
    // An error from this read needs no test here, since validateImageContent returns at once when
    // the status already holds one.
    a_rCfgApi.GetAttributeString(a_Item, kQzPxiCfgApiAttrModel, a_rModel, a_pStatus);
    validateImageContent(a_pImage, a_rModel, a_rPackageVersion, a_pStatus);
}

void getImageBytes(IkzSysBinaryImage* a_pImage, BYTE*& a_rpData, ULONG& a_rSize,
                   tStatus* a_pStatus) {
    // Cleared first so that callers can recognise a failed fetch by the null pointer. The image
    // itself is not tested for null: callers do that beforehand.
    a_rpData = nullptr;
    const HRESULT l_result = a_pImage->GetData(&a_rpData);
    // Any result other than S_OK is recorded with its own value, S_FALSE included.
    if (l_result != S_OK) {
        record(a_pStatus, l_result, __LINE__);
    }
    a_pImage->GetSize(&a_rSize);
}

void validateImageContent(IkzSysBinaryImage* a_pImage, const std::string& a_Model,
                          std::string& a_rPackageVersion, tStatus* a_pStatus) {
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    if (a_pImage == nullptr) {
        record(a_pStatus, E_POINTER, __LINE__);
        return;
    }
    BYTE* l_pData = nullptr;
    ULONG l_size = 0;
    getImageBytes(a_pImage, l_pData, l_size, a_pStatus);
    if (l_pData == nullptr || l_size == 0) {
        record(a_pStatus, KZ_E_FW_CHECKSUM, __LINE__);
        return;
    }

    std::string l_crcText;
    std::string l_formatText;
    fiu::getHeaderValue(l_pData, l_size, fiu::kFileCrcKey, l_crcText, a_pStatus);
    fiu::getHeaderValue(l_pData, l_size, fiu::kFileFormatKey, l_formatText, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    const int32_t l_format = fiu::toSigned32(readNumber(l_formatText));
    if (l_format < 1 || l_format > kLastFormat) {
        record(a_pStatus, KZ_E_FW_FORMAT, __LINE__);
        return;
    }

    std::string l_modelList;
    fiu::getHeaderValue(l_pData, l_size, fiu::kSupportedModelListKey, l_modelList, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    if (l_format == 1) {
        // Format 1 is accepted without a package version; clearing the text keeps an earlier value
        // of the caller's from being taken for this image's version.
        a_rPackageVersion.clear();
    } else {
        fiu::getHeaderValue(l_pData, l_size, fiu::kPackageVersionKey, a_rPackageVersion, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
    }
    if (l_modelList.size() >= kModelListLimit) {
        record(a_pStatus, KZ_E_FW_CHECKSUM, __LINE__);
        return;
    }
    if (!listFitsModel(l_modelList, a_Model)) {
        record(a_pStatus, KZ_E_FW_VENDOR_MODEL, __LINE__);
        return;
    }

    uint32_t l_start = 0;
    if (!coveredStart(l_pData, l_size, l_format, l_crcText, l_start, a_pStatus)) {
        return;
    }
    // coveredStart keeps l_start from exceeding the size, without which this subtraction would
    // wrap to a huge length.
    if (fiu::imageCrc(l_pData + l_start, l_size - l_start) !=
        fiu::toUnsigned32(readNumber(l_crcText))) {
        record(a_pStatus, KZ_E_FW_CHECKSUM, __LINE__);
        return;
    }
    checkTargets(l_pData, l_size, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
