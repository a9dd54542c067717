/*
 * Checks what the two validators conclude about a firmware image: the status code they leave and
 * the package version they hand back. Image bytes come from a builder whose setters bend one
 * detail at a time, go into a reference-counted in-memory image, and reach validateImageContent
 * through the helpers validate and codeOf. The fixture adds the step before that, where vendor and
 * model are read from a simulated configuration library and passed on to the content check. A
 * status that already holds an error turns a call into a no-op, so tests reusing one status clear
 * it between calls.
 */
#include "source/features/firmware/firmwareImageValidation.h"

#include "tests/support/FirmwareImageBuilder.h"
#include "tests/support/MemoryBinaryImage.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include "simulators/qzsimctl/qzsimctl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using nQZPXISYSEXPERT_4_0_1::validateFirmwareImage;
using nQZPXISYSEXPERT_4_0_1::validateImageContent;
using nQZQUOBES100::tStatus;
using qztest::FirmwareImageBuilder;

// The validators report through a signed 32-bit code, so the unsigned-looking constants are cast
// once here to compare without sign warnings.
constexpr int32_t kVendorModel = static_cast<int32_t>(KZ_E_FW_VENDOR_MODEL);
constexpr int32_t kChecksum = static_cast<int32_t>(KZ_E_FW_CHECKSUM);
constexpr int32_t kFormat = static_cast<int32_t>(KZ_E_FW_FORMAT);

// Both outputs of one validation, so that a test can compare the code or the version without
// holding a status itself.
struct tResult {
    int32_t code;
    std::string packageVersion;
};

// Runs the content check on a fresh image and status. The package text starts as "unset", which
// makes an output the validator clears ("") distinguishable from one it leaves alone. Release must
// return 0: the reference from create is then the last one, so the validator kept none of its own.
tResult validate(const std::string& a_image, const std::string& a_model = "QZ PXIe-1095") {
    qztest::MemoryBinaryImage::tObject* const l_pImage = qztest::MemoryBinaryImage::create(a_image);
    tStatus l_status;
    std::string l_package = "unset";
    validateImageContent(l_pImage, a_model, l_package, &l_status);
    EXPECT_EQ(l_pImage->Release(), 0u);
    return {l_status.code, l_package};
}

int32_t codeOf(const std::string& a_image, const std::string& a_model = "QZ PXIe-1095") {
    return validate(a_image, a_model).code;
}

// The length 7 is given explicitly because the payload starts with a zero byte, at which a plain C
// string would end. The two line ends in the payload form an empty line inside binary data, and
// the image must still pass.
FirmwareImageBuilder validImage() {
    return FirmwareImageBuilder().section("PXIeChassisMicro", std::string("\0\1\2\r\n\r\n", 7));
}

constexpr const char* kLib = "qzpxicfgapi.dll";

// Each item differs from "device" in one respect: the letter case of the vendor, a blank behind
// it, a missing vendor (256) or a missing model (257). A differing result can therefore be put
// down to that one attribute.
const char* const kMachine = R"({"sections": {"qzpxicfgapi.dll": {"items": [
    {"name": "device", "flags": 2, "attributes": {"256": "Carvell", "257": "QZ PXIe-1095"}},
    {"name": "lower", "flags": 2, "attributes": {"256": "carvell", "257": "QZ PXIe-1095"}},
    {"name": "blank", "flags": 2, "attributes": {"256": "Carvell ", "257": "QZ PXIe-1095"}},
    {"name": "noVendor", "flags": 2, "attributes": {"257": "QZ PXIe-1095"}},
    {"name": "noModel", "flags": 2, "attributes": {"256": "Carvell"}}
  ]}}})";

// The item's vendor and model come from the configuration library, simulated here.
class ItemValidationTest : public testing::Test {
protected:
    // The machine and the library path must be in place before the wrapper is created and
    // initialized, since the items are served from them. The image is valid, so a refusal in these
    // tests comes from the item or from a held error.
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI, 1);
        tStatus l_status;
        m_pCfgApi = std::make_unique<nQzPxiCfgWrapper::cCfgApiWrapper>(&l_status);
        m_pCfgApi->Initialize(&l_status);
        ASSERT_EQ(l_status.code, 0);
        m_pImage = qztest::MemoryBinaryImage::create(validImage().build());
    }
    // The wrapper goes first, while the library path and the simulated machine it works on still
    // exist; only then are both taken away for the next test.
    void TearDown() override {
        EXPECT_EQ(m_pImage->Release(), 0u);
        m_pCfgApi.reset();
        unsetenv("QZ_LIBRARY_PATH");
        qzsim_reset();
    }

    // The status is taken by value: a caller can pass in a held error, and its own copy stays as
    // it was. Without one, the call starts from a fresh status.
    int32_t validateItem(const char* a_pItem, std::string& a_rModel, std::string& a_rPackage,
                         tStatus a_status = tStatus()) {
        validateFirmwareImage(m_pImage, *m_pCfgApi, qzsim_itemHandle(kLib, a_pItem), a_rModel,
                              a_rPackage, &a_status);
        return a_status.code;
    }

    qztest::TempFolder m_folder;
    std::unique_ptr<nQzPxiCfgWrapper::cCfgApiWrapper> m_pCfgApi;
    qztest::MemoryBinaryImage::tObject* m_pImage = nullptr;
};

TEST_F(ItemValidationTest, VendorAndModelOfTheItem) {
    std::string l_model;
    std::string l_package;
    EXPECT_EQ(validateItem("device", l_model, l_package), 0);
    EXPECT_EQ(l_model, "QZ PXIe-1095");
    // The item's model was matched against the image and the content check ran to its end, because
    // the version comes from the image and not from the item.
    EXPECT_EQ(l_package, "1.0.0f0");

    // Another vendor, even by letter case or a blank only, ends it before the model is read.
    for (const char* l_item : {"lower", "blank"}) {
        l_model = "kept";
        EXPECT_EQ(validateItem(l_item, l_model, l_package), kVendorModel) << l_item;
        EXPECT_EQ(l_model, "kept");
    }
    // A failed read keeps its own code.
    EXPECT_EQ(validateItem("noVendor", l_model, l_package), -313049);
    // Here the vendor matches, so the model read is reached and fails. It gives the same code as
    // the missing vendor, not kVendorModel, which is kept for values that were read and did not
    // match.
    EXPECT_EQ(validateItem("noModel", l_model, l_package), -313049);
}

TEST_F(ItemValidationTest, AHeldErrorStopsEverything) {
    std::string l_model = "kept";
    std::string l_package = "kept";
    tStatus l_held;
    l_held.setCode(-9, "vorbex", "held", 1);
    EXPECT_EQ(validateItem("device", l_model, l_package, l_held), -9);
    EXPECT_EQ(l_model, "kept");
    EXPECT_EQ(l_package, "kept");
    // The inner check honours a held error by itself too, without relying on the outer function to
    // stop first.
    validateImageContent(m_pImage, "QZ PXIe-1095", l_package, &l_held);
    EXPECT_EQ(l_held.code, -9);
    EXPECT_EQ(l_package, "kept");
}

TEST(ImageValidationTest, ImagesWithoutData) {
    EXPECT_EQ(codeOf(""), kChecksum);

    qztest::MemoryBinaryImage::tObject* const l_pImage =
        qztest::MemoryBinaryImage::create(validImage().build());
    std::string l_package;
    tStatus l_status;
    // A successful result alone does not count as data: this answer ends in the checksum code,
    // like the empty image above.
    l_pImage->answerData(S_OK, true);
    validateImageContent(l_pImage, "QZ PXIe-1095", l_package, &l_status);
    EXPECT_EQ(l_status.code, kChecksum);

    // The data's own failure is what the status keeps.
    l_status.clear();
    l_pImage->answerData(E_UNEXPECTED, true);
    validateImageContent(l_pImage, "QZ PXIe-1095", l_package, &l_status);
    EXPECT_EQ(l_status.code, static_cast<int32_t>(E_UNEXPECTED));

    l_status.clear();
    l_pImage->answerData(S_OK, false);
    // The data call succeeds again here, and the size of 0 alone leads to the checksum code.
    l_pImage->answerSize(0);
    validateImageContent(l_pImage, "QZ PXIe-1095", l_package, &l_status);
    EXPECT_EQ(l_status.code, kChecksum);

    l_status.clear();
    // A missing image object is told apart from an image without data: it gives E_POINTER rather
    // than the checksum code.
    validateImageContent(nullptr, "QZ PXIe-1095", l_package, &l_status);
    EXPECT_EQ(l_status.code, static_cast<int32_t>(E_POINTER));
    EXPECT_EQ(l_pImage->Release(), 0u);
}

TEST(ImageValidationTest, CrcCoverageByFormat) {
    // Formats 2 to 5: everything behind the first line.
    for (int l_format = 2; l_format <= 5; ++l_format) {
        std::string l_image = validImage().format(l_format).build();
        EXPECT_EQ(codeOf(l_image), 0) << l_format;
        // The package version, a payload byte and the closing line end.
        for (const size_t l_at :
             {l_image.find("1.0.0f0") + 6, l_image.find('\1'), l_image.size() - 1}) {
            std::string l_changed = l_image;
            // Flipping one bit keeps the image's length and changes a single byte, for example the
            // final '0' (0x30) of the version to 0x10. A CRC detects any single-bit change, so an
            // unchanged result would mean that the byte is not covered.
            l_changed[l_at] ^= 0x20;
            EXPECT_EQ(codeOf(l_changed), kChecksum) << l_format << " at " << l_at;
        }
    }

    // Format 1: only what follows the first empty line, so the header may change.
    const std::string l_image = validImage().format(1).packageVersion("1.0.0f0").build();
    EXPECT_EQ(codeOf(l_image), 0);
    std::string l_header = l_image;
    // The replacement has the same seven characters, so the empty line stays where it was and only
    // uncovered header text differs.
    l_header.replace(l_header.find("1.0.0f0"), 7, "9.9.9f9");
    EXPECT_EQ(codeOf(l_header), 0);
    std::string l_body = l_image;
    // The third byte from the end lies behind the empty line, so this change must be noticed.
    l_body[l_body.size() - 3] ^= 1;
    EXPECT_EQ(codeOf(l_body), kChecksum);

    // Format 1 without an empty line, or with nothing behind it.
    const std::string l_noEmptyLine =
        "FileCRC::0\r\nFileFormat::1\r\nSupportedModelList::QZ PXIe-1095\r\nPackageVersion::1\r\n";
    // The header ends in a single line end, so there is no empty line. Adding "\r\n" creates one
    // with nothing behind it, which gets the same code. Adding one more byte, 'x', gives the CRC
    // something to cover; now it is really compared, and the stated 0 does not match.
    EXPECT_EQ(codeOf(l_noEmptyLine), -52012);
    EXPECT_EQ(codeOf(l_noEmptyLine + "\r\n"), -52012);
    EXPECT_EQ(codeOf(l_noEmptyLine + "\r\nx"), kChecksum);
}

TEST(ImageValidationTest, CrcTextReadsLikeA32BitStrtoul) {
    const FirmwareImageBuilder l_builder = validImage();
    const std::string l_image = l_builder.build();
    // "FileCRC::" has nine characters, so the decimal number runs from offset 9 to the first
    // carriage return. Because the CRC covers only what follows this line, the text can be swapped
    // below without changing the CRC it is compared with.
    const std::string l_crcText = l_image.substr(9, l_image.find('\r') - 9);
    const uint32_t l_crc = static_cast<uint32_t>(std::stoul(l_crcText));

    struct tCase {
        std::string text;
        int32_t code;
    };
    // With a CRC of 5, "-4294967291" negates to 5 modulo 2^32 and passes, while "4294967301"
    // clamps to 4294967295 and fails. An empty text reads as 0, so it passes only if the CRC
    // happens to be 0.
    const tCase l_cases[] = {
        {" " + l_crcText, 0},
        {l_crcText + "junk", 0},
        // A minus sign negates modulo 2^32.
        {"-" + std::to_string((uint64_t{1} << 32) - l_crc), 0},
        // Overflow clamps; a 64-bit strtoul would wrap this one to the CRC.
        {std::to_string((uint64_t{1} << 32) + l_crc), kChecksum},
        {"", l_crc == 0 ? 0 : kChecksum},
    };
    for (const tCase& l_case : l_cases) {
        // A copy for each case keeps the forced text out of the shared builder.
        FirmwareImageBuilder l_forced = l_builder;
        EXPECT_EQ(codeOf(l_forced.crcText(l_case.text).build()), l_case.code) << l_case.text;
    }
}

TEST(ImageValidationTest, FormatNumbers) {
    struct tCase {
        const char* text;
        int32_t code;
    };
    // Leading blanks, a plus sign and trailing text are tolerated as long as the number read is 1
    // to 5. 4294967298 is 2^32 + 2: cut to 32 bits it would become the valid format 2, so its
    // refusal shows that large numbers are not wrapped.
    const tCase l_cases[] = {

        {"5", 0},
        {"2x", 0},
        {" +3", 0},
        {"6", kFormat},
        {"0", kFormat},
        {"-1", kFormat},
        {"x2", kFormat},
        {"", kFormat},
        {"99999999999", kFormat},
        // glibc's atoi would truncate this to 2.
        {"4294967298", kFormat},
    };
    for (const tCase& l_case : l_cases) {
        EXPECT_EQ(codeOf(validImage().formatText(l_case.text).build()), l_case.code) << l_case.text;
    }
    // A missing line is not the same as an empty one: without the key the code is -52012, while an
    // empty value counts as a bad format.
    EXPECT_EQ(codeOf(validImage().omit("FileFormat::").build()), -52012);
}

TEST(ImageValidationTest, PackageVersionByFormat) {
    // The line is present, yet format 1 reports an empty version. Since validate starts with
    // "unset", the validator must have cleared the text itself.
    EXPECT_EQ(validate(validImage().format(1).packageVersion("2.0.0f1").build()).packageVersion,
              "");
    EXPECT_EQ(validate(validImage().format(3).packageVersion("2.0.0f1").build()).packageVersion,
              "2.0.0f1");
    EXPECT_EQ(validate(validImage().format(2).omit("PackageVersion::").build()).code, -52012);
    // Format 1 does not use the package version, so it may lack the line that format 2 requires.
    EXPECT_EQ(validate(validImage().format(1).omit("PackageVersion::").build()).code, 0);
    EXPECT_EQ(validate(validImage().omit("SupportedModelList::").build()).code, -52012);
}

TEST(ImageValidationTest, ModelListAndTheQzPrefix) {
    struct tCase {
        const char* list;
        const char* model;
        bool fits;
    };
    // "QZ " may be missing on either side, but only in exactly this form: "qz " and "QZ" without
    // the blank are ordinary text. Entries are compared whole, with letter case and blanks, so
    // "PXIe-10951" does not match "PXIe-1095". Empty entries take part as well: "A," ends in one,
    // and that matches an empty model.
    const tCase l_cases[] = {
        {"QZ PXIe-1095", "QZ PXIe-1095", true},
        {"QZ PXIe-1095", "PXIe-1095", true},
        {"PXIe-1095", "QZ PXIe-1095", true},
        {"QZ PXIe-1092,QZ PXIe-1095", "PXIe-1095", true},
        {"A,,PXIe-1095", "PXIe-1095", true},
        {"A,", "", true},
        {"QZ ", "", true},
        {"PXIe-1095 ", "PXIe-1095", false},
        {" PXIe-1095", "PXIe-1095", false},
        {"pxie-1095", "PXIe-1095", false},
        {"PXIe-1095", "qz PXIe-1095", false},
        {"QZPXIe-1095", "PXIe-1095", false},
        {"QZ PXIe-10951", "PXIe-1095", false},
        {"", "PXIe-1095", false},
    };
    for (const tCase& l_case : l_cases) {
        EXPECT_EQ(codeOf(validImage().models(l_case.list).build(), l_case.model),
                  l_case.fits ? 0 : kVendorModel)
            << l_case.list << " / " << l_case.model;
    }
}

TEST(ImageValidationTest, ModelListLength) {
    // 255 characters ending in the model fit; one more is refused before any matching.
    const std::string l_fits = std::string(255 - 10, 'x') + ",PXIe-1095";
    ASSERT_EQ(l_fits.size(), 255u);
    EXPECT_EQ(codeOf(validImage().models(l_fits).build()), 0);
    // With 256 characters the last entry would still match. The checksum code, rather than 0 or
    // kVendorModel, shows that the length is judged first.
    EXPECT_EQ(codeOf(validImage().models("y" + l_fits).build()), kChecksum);
    EXPECT_EQ(codeOf(validImage().models(std::string(5000, ',')).build()), kChecksum);
}

TEST(ImageValidationTest, TargetWalk) {
    struct tCase {
        const char* name;
        FirmwareImageBuilder image;
        int32_t code;
    };
    const std::string l_data = "data";
    // The name "Toaster" serves as a probe. Where the walk reaches it, the result is kFormat; a 0
    // with "Toaster" in the trailer therefore proves that the walk ended before it. The count
    // 4294967295 is the largest 32-bit value: added to a position in 32 bits it would wrap to one
    // byte before it, and the walk would go on instead of ending.
    const tCase l_cases[] = {
        {"no section", FirmwareImageBuilder(), 0},
        {"all four targets",
         FirmwareImageBuilder()
             .section("BrelEController", l_data)
             .section("PXIeChassisMicro", l_data)
             .section("PCIType1Endpoint", l_data, {{"Key::", "v"}})
             .section("BrelEPeripheral", l_data),
         0},
        {"unknown first", FirmwareImageBuilder().section("Toaster", l_data), kFormat},
        {"unknown second",
         FirmwareImageBuilder()
             .section("PXIeChassisMicro", l_data)
             .section("pxiechassismicro", l_data),
         kFormat},
        {"target with a trailing blank", FirmwareImageBuilder().section("BrelEController ", l_data),
         kFormat},
        // A section whose end cannot be found ends the walk; what follows is not looked at.
        {"data to the last byte",
         FirmwareImageBuilder().section("PXIeChassisMicro", l_data).trailer(""), 0},
        {"count without a number",
         FirmwareImageBuilder()
             .section("PXIeChassisMicro", l_data, {}, "many")
             .trailer("\r\nHardwareTarget::Toaster\r\n"),
         0},
        {"count past the end",
         FirmwareImageBuilder()
             .section("PXIeChassisMicro", l_data, {}, "4294967295")
             .trailer("\r\nHardwareTarget::Toaster\r\n"),
         0},
        // A name without its line end is no complete section.
        {"name without a line end", FirmwareImageBuilder().trailer("HardwareTarget::Toaster"), 0},
    };
    for (const tCase& l_case : l_cases) {
        EXPECT_EQ(codeOf(l_case.image.build()), l_case.code) << l_case.name;
    }
}

} // namespace
