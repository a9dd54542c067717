/*
 * Compares the image CRC with Boost's implementation of the same polynomial, for each variant the
 * processor can run. The fixture selects the variant under test, after which the plain imageCrc
 * call is used, so the tests take the same path as other callers. Short inputs are tried at each
 * length and alignment, large ones with uneven tails and with runs of one value. A last test looks
 * at the variant that is chosen without any selection.
 */
#include "deps/firmwareimage/imageCrc.h"

#include "deps/firmwareimage/firmwareImageUtils.h"

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

namespace fiu = nQZPXISYSEXPERT_4_0_1::firmwareImageUtils;
using fiu::tImageCrcVariant;

using tReference = boost::crc_optimal<32, 0x1EDC6F41, 0xFFFFFFFF, 0xFFFFFFFF, false, false>;

// The seed is the caller's, so the same size and seed give the same bytes on each run.
std::vector<uint8_t> randomBytes(size_t a_size, unsigned a_seed) {
    std::mt19937 l_random(a_seed);
    std::vector<uint8_t> l_bytes(a_size);
    for (uint8_t& l_byte : l_bytes) {
        l_byte = static_cast<uint8_t>(l_random());
    }
    return l_bytes;
}

// Every variant the processor can run, each compared with Boost's byte-wise CRC.
class ImageCrcVariantTest : public testing::TestWithParam<tImageCrcVariant> {
protected:
    void SetUp() override {
        // Asked before selecting, since running a variant without its instruction would end the
        // whole test program.
        if (!fiu::imageCrcVariantAvailable(GetParam())) {
            GTEST_SKIP() << "the processor lacks the instruction";
        }
        // Has to be read before the next line replaces it.
        m_previous = fiu::imageCrcVariant();
        fiu::setImageCrcVariant(GetParam());
    }
    void TearDown() override { fiu::setImageCrcVariant(m_previous); }

private:
    tImageCrcVariant m_previous = tImageCrcVariant::portable;
};

TEST_P(ImageCrcVariantTest, EveryLengthTo4096AtEveryAlignment) {
    constexpr size_t kLongest = 4096;
    const std::vector<uint8_t> l_bytes = randomBytes(kLongest, 4096);
    std::vector<uint32_t> l_expected; // of each prefix
    tReference l_reference;
    // Entry n is the CRC of the first n bytes, and this one belongs to length 0. Adding a byte at
    // a time spares computing each prefix anew.
    l_expected.push_back(l_reference.checksum());
    for (const uint8_t l_byte : l_bytes) {
        l_reference.process_byte(l_byte);
        l_expected.push_back(l_reference.checksum());
    }
    // Room for the step to a 64-byte boundary (up to 64) and the alignment (up to 15).
    std::vector<uint8_t> l_backing(kLongest + 64 + 16);
    // The step is 1 to 64 bytes: an address that is 16 past a boundary moves by 48, one already on
    // a boundary by the full 64.
    uint8_t* const l_pAligned =
        l_backing.data() + (64 - reinterpret_cast<uintptr_t>(l_backing.data()) % 64);
    for (size_t l_alignment = 0; l_alignment < 16; ++l_alignment) {
        uint8_t* const l_pData = l_pAligned + l_alignment;
        // Copied again for each alignment, so the bytes and the expected values stay the same and
        // only the address changes.
        std::copy(l_bytes.begin(), l_bytes.end(), l_pData);
        for (size_t l_size = 0; l_size <= kLongest; ++l_size) {
            // Stops at the first mismatch; a broken variant could otherwise report up to 16 * 4097
            // = 65552 of them.
            ASSERT_EQ(fiu::imageCrc(l_pData, static_cast<uint32_t>(l_size)), l_expected[l_size])
                << "length " << l_size << ", alignment " << l_alignment;
        }
    }
}

TEST_P(ImageCrcVariantTest, LargeImages) {
    // The additions of 15, 7 and 61 leave tails that do not fill a 16-byte or 64-byte block.
    for (const size_t l_size : {size_t{65536}, size_t{1} << 20, (size_t{1} << 20) + 15,
                                size_t{3} * 1000 * 1000 + 7, (size_t{32} << 20) + 61}) {
        const std::vector<uint8_t> l_bytes = randomBytes(l_size, static_cast<unsigned>(l_size));
        tReference l_reference;
        l_reference.process_bytes(l_bytes.data(), l_bytes.size());
        EXPECT_EQ(fiu::imageCrc(l_bytes.data(), static_cast<uint32_t>(l_size)),
                  l_reference.checksum())
            << l_size;
    }
    // Runs of equal bytes, where a fold constant that is wrong in one bit still shows.
    for (const uint8_t l_value : {uint8_t{0x00}, uint8_t{0xFF}}) {
        const std::vector<uint8_t> l_bytes(100000, l_value);
        tReference l_reference;
        l_reference.process_bytes(l_bytes.data(), l_bytes.size());
        EXPECT_EQ(fiu::imageCrc(l_bytes.data(), static_cast<uint32_t>(l_bytes.size())),
                  l_reference.checksum())
            << int{l_value};
    }
}

TEST_P(ImageCrcVariantTest, CheckValue) {
    EXPECT_EQ(fiu::imageCrc(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x05440F15u);
    EXPECT_EQ(fiu::imageCrc(nullptr, 0), 0u);
}

// The result becomes part of the test names, where GoogleTest allows only letters, digits and
// underscores.
std::string nameOf(tImageCrcVariant a_variant) {
    switch (a_variant) {
    case tImageCrcVariant::portable:
        return "portable";
    case tImageCrcVariant::clmul:
        return "clmul";
    case tImageCrcVariant::vclmul:
        return "vclmul";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new variant is not handled.
    return "unknown";
}

INSTANTIATE_TEST_SUITE_P(Variants, ImageCrcVariantTest,
                         testing::Values(tImageCrcVariant::portable, tImageCrcVariant::clmul,
                                         tImageCrcVariant::vclmul),
                         [](const testing::TestParamInfo<tImageCrcVariant>& a_info) {
                             return nameOf(a_info.param);
                         });

TEST(ImageCrcDispatchTest, UsesTheFastestVariantTheProcessorHas) {
    // The order of the questions is the ranking: vclmul before clmul, and portable when the
    // processor has neither.
    const tImageCrcVariant l_expected =
        fiu::imageCrcVariantAvailable(tImageCrcVariant::vclmul)  ? tImageCrcVariant::vclmul
        : fiu::imageCrcVariantAvailable(tImageCrcVariant::clmul) ? tImageCrcVariant::clmul
                                                                 : tImageCrcVariant::portable;
    EXPECT_EQ(fiu::imageCrcVariant(), l_expected) << nameOf(fiu::imageCrcVariant());
}

} // namespace
