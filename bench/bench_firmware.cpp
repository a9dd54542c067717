// Image validation (header lookups, CRC and the section walk) of a 32 MB image, the image CRC
// alone in each variant, Boost's byte-wise CRC (the computation before folding), and zlib's
// crc32 over the same bytes as the speed reference (another polynomial, the same work per
// byte).
#include "source/features/firmware/firmwareImageValidation.h"

#include "deps/firmwareimage/firmwareImageUtils.h"
#include "deps/firmwareimage/imageCrc.h"

#include "tests/support/FirmwareImageBuilder.h"
#include "tests/support/MemoryBinaryImage.h"

#include <benchmark/benchmark.h>
#include <boost/crc.hpp>
#include <zlib.h>

#include <random>
#include <string>

namespace {

// 32 sections of 1 MiB give 32 × 1,048,576 = 33,554,432 payload bytes, to which the builder adds
// whatever surrounds the sections.
constexpr size_t kSections = 32;
constexpr size_t kSectionBytes = size_t{1} << 20;

// Built on the first call and shared by every benchmark here. The benchmarks call it before their
// timed loops, so generating the random bytes is not measured.
const std::string& image() {
    static const std::string s_image = [] {
        // The fixed seed makes each run produce the same bytes, so results from different runs
        // compare.
        std::mt19937 l_random(32);
        qztest::FirmwareImageBuilder l_builder;
        const char* const l_targets[] = {"PXIeChassisMicro", "BrelEController"};
        for (size_t l_section = 0; l_section < kSections; ++l_section) {
            std::string l_payload(kSectionBytes, '\0');
            for (char& l_byte : l_payload) {
                // Keeps the low byte of each 32-bit draw.
                l_byte = static_cast<char>(l_random());
            }
            // Even sections go to the first target and odd ones to the second, 16 each.
            l_builder.section(l_targets[l_section % 2], l_payload);
        }
        return l_builder.build();
    }();
    return s_image;
}

// Call this after the timed loop, when iterations() holds the number of passes made. The counter
// takes the bytes of one pass: the flags multiply them by the iterations and divide by the time,
// so 33.55 MB in 10 ms shows as about 3,355 MB/s.
void rate(benchmark::State& a_rState) {
    const double l_bytes = static_cast<double>(image().size());
    a_rState.SetBytesProcessed(static_cast<int64_t>(a_rState.iterations()) *
                               static_cast<int64_t>(image().size()));
    a_rState.counters["MB/s"] = benchmark::Counter(
        l_bytes / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kIsIterationInvariant);
}

void BM_ValidateImage(benchmark::State& a_rState) {
    // One image object serves all iterations and is released once after the loop, also when the
    // loop breaks off.
    auto* const l_pImage = qztest::MemoryBinaryImage::create(image());
    for (auto _ : a_rState) {
        // Status and package start fresh in each pass, so no result carries over from the pass
        // before.
        nQZQUOBES100::tStatus l_status;
        std::string l_package;
        nQZPXISYSEXPERT_4_0_1::validateImageContent(l_pImage, "QZ PXIe-1095", l_package, &l_status);
        if (l_status.code != 0) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            a_rState.SkipWithError("the image was refused");
            break;
        }
        benchmark::DoNotOptimize(l_package);
    }
    l_pImage->Release();
    rate(a_rState);
}
BENCHMARK(BM_ValidateImage)->Unit(benchmark::kMillisecond);

// Measures whichever variant is selected at the time, which lets imageCrcIn call it as a plain
// function after choosing one.
void BM_ImageCrc(benchmark::State& a_rState) {
    const std::string& l_image = image();
    for (auto _ : a_rState) {
        benchmark::DoNotOptimize(nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::imageCrc(
            reinterpret_cast<const uint8_t*>(l_image.data()),
            static_cast<uint32_t>(l_image.size())));
    }
    rate(a_rState);
}
BENCHMARK(BM_ImageCrc)->Unit(benchmark::kMillisecond);

// The image CRC in one variant, skipped where the processor cannot run it.
void imageCrcIn(benchmark::State& a_rState,
                nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::tImageCrcVariant a_variant) {
    namespace fiu = nQZPXISYSEXPERT_4_0_1::firmwareImageUtils;
    // Tested before the selection changes, so the early return has nothing to restore.
    if (!fiu::imageCrcVariantAvailable(a_variant)) {
        a_rState.SkipWithError("the processor lacks the instruction");
        return;
    }
    // The selection outlives this call, so it is put back afterwards; otherwise later benchmarks
    // would run in the variant forced here.
    const fiu::tImageCrcVariant l_previous = fiu::imageCrcVariant();
    fiu::setImageCrcVariant(a_variant);
    BM_ImageCrc(a_rState);
    fiu::setImageCrcVariant(l_previous);
}

void BM_ImageCrcPortable(benchmark::State& a_rState) {
    imageCrcIn(a_rState, nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::tImageCrcVariant::portable);
}
BENCHMARK(BM_ImageCrcPortable)->Unit(benchmark::kMillisecond);

void BM_ImageCrcClmul(benchmark::State& a_rState) {
    imageCrcIn(a_rState, nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::tImageCrcVariant::clmul);
}
BENCHMARK(BM_ImageCrcClmul)->Unit(benchmark::kMillisecond);

void BM_ImageCrcVclmul(benchmark::State& a_rState) {
    imageCrcIn(a_rState, nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::tImageCrcVariant::vclmul);
}
BENCHMARK(BM_ImageCrcVclmul)->Unit(benchmark::kMillisecond);

void BM_BoostCrc(benchmark::State& a_rState) {
    const std::string& l_image = image();
    for (auto _ : a_rState) {
        // A new object per pass, because process_bytes continues from the remainder of earlier
        // calls. The two false arguments turn off bit reflection of the input and of the result.
        boost::crc_optimal<32, 0x1EDC6F41, 0xFFFFFFFF, 0xFFFFFFFF, false, false> l_crc;
        l_crc.process_bytes(l_image.data(), l_image.size());
        benchmark::DoNotOptimize(l_crc.checksum());
    }
    rate(a_rState);
}
BENCHMARK(BM_BoostCrc)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32(benchmark::State& a_rState) {
    const std::string& l_image = image();
    for (auto _ : a_rState) {
        // With a null buffer zlib returns its starting value, which the next call then extends
        // over the image.
        uLong l_crc = crc32(0L, Z_NULL, 0);
        l_crc = crc32(l_crc, reinterpret_cast<const Bytef*>(l_image.data()),
                      static_cast<uInt>(l_image.size()));
        benchmark::DoNotOptimize(l_crc);
    }
    rate(a_rState);
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

} // namespace
