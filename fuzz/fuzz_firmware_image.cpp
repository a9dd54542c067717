// Fuzzes the image lookups, a reader's section walk and the image validation over images that
// are exactly as long as the input, so that any read past the end is caught.
//
// Input: one mode byte, then the image. With bit 0 of the mode set, the rest is what follows
// the first line, and the first line "FileCRC::" with the right CRC is put in front of it, so
// that the validation gets past the CRC to its own section walk.
#include "source/features/firmware/firmwareImageValidation.h"

#include "deps/firmwareimage/firmwareImageUtils.h"
#include "fuzz/fuzzCheck.h"
#include "fuzz/fuzzSeeds.h"

#include "tests/support/FirmwareImageBuilder.h"
#include "tests/support/MemoryBinaryImage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using qzfuzz::check;

namespace fiu = nQZPXISYSEXPERT_4_0_1::firmwareImageUtils;
using nQZQUOBES100::tStatus;

const char* const kKeys[] = {fiu::kFileCrcKey,
                             fiu::kFileFormatKey,
                             fiu::kSupportedModelListKey,
                             fiu::kPackageVersionKey,
                             fiu::kHardwareTargetKey,
                             fiu::kByteCountKey,
                             "\n",
                             ""};

std::vector<std::string> seeds() {
    using qztest::FirmwareImageBuilder;
    static const char kData[] = "\0\1\2\r\n\r\nHardwareTarget::";
    const std::string l_data(kData, sizeof kData - 1);
    const std::string l_images[] = {
        FirmwareImageBuilder().build(),
        FirmwareImageBuilder().section("PXIeChassisMicro", l_data).build(),
        FirmwareImageBuilder()
            .format(1)
            .section("BrelEController", "abc", {{"Key::", "v"}})
            .section("PCIType1Endpoint", l_data)
            .build(),
        FirmwareImageBuilder()
            .format(5)
            .models("QZ A,,B")
            .section("BrelEPeripheral", "x")
            .section("Toaster", "y")
            .build(),
        FirmwareImageBuilder().section("PXIeChassisMicro", "data", {}, "99999").trailer("").build(),
    };
    std::vector<std::string> l_seeds;
    for (const std::string& l_image : l_images) {
        l_seeds.push_back('\0' + l_image);
        l_seeds.push_back('\1' + l_image.substr(l_image.find('\n') + 1));
    }
    return l_seeds;
}

// A reader's walk: each section's data lies inside the image and the walk always advances.
void walkSections(const uint8_t* a_pData, uint32_t a_Size) {
    uint32_t l_offset = 0;
    for (;;) {
        tStatus l_status;
        const uint8_t* const l_pPart = a_pData + l_offset;
        const uint32_t l_size = a_Size - l_offset;
        uint32_t l_dataOffset = 0;
        fiu::getSectionDataOffset(l_pPart, l_size, l_dataOffset, &l_status);
        const uint32_t l_end = fiu::getSectionEnd(l_pPart, l_size, &l_status);
        if (l_status.isError()) {
            check(l_end == l_size);
            return;
        }
        check(l_dataOffset <= l_end && l_end < l_size && l_end > 0);
        l_offset += l_end;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(seeds(), ".bin");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    if (a_size == 0 || a_size > 1 << 20) {
        return 0;
    }
    std::string l_bytes(reinterpret_cast<const char*>(a_data) + 1, a_size - 1);
    if ((a_data[0] & 1) != 0) {
        l_bytes = fiu::kFileCrcKey + std::to_string(qztest::FirmwareImageBuilder::crcOf(l_bytes)) +
                  "\r\n" + l_bytes;
    }
    const uint32_t l_size = static_cast<uint32_t>(l_bytes.size());
    // An exact-size copy without a terminator.
    std::unique_ptr<uint8_t[]> l_pImage(new uint8_t[l_size == 0 ? 1 : l_size]);
    std::memcpy(l_pImage.get(), l_bytes.data(), l_size);

    for (const char* l_key : kKeys) {
        tStatus l_status;
        std::string l_value;
        fiu::getHeaderValue(l_pImage.get(), l_size, l_key, l_value, &l_status);
        check(l_status.isError() ? l_value.empty() : l_value.size() < l_size);
        tStatus l_search;
        const uint32_t l_found = fiu::findText(l_pImage.get(), l_size, a_data[0], l_key, &l_search);
        check(l_found == l_size || l_found + std::strlen(l_key) < l_size);
    }
    walkSections(l_pImage.get(), l_size);

    // The validation, for the model the image itself lists first.
    tStatus l_status;
    std::string l_models;
    fiu::getHeaderValue(l_pImage.get(), l_size, fiu::kSupportedModelListKey, l_models, &l_status);
    auto* const l_pBinary = qztest::MemoryBinaryImage::create(l_bytes);
    l_status.clear();
    std::string l_package;
    nQZPXISYSEXPERT_4_0_1::validateImageContent(l_pBinary, l_models.substr(0, l_models.find(',')),
                                                l_package, &l_status);
    l_pBinary->Release();
    return 0;
}
