// Variants of the image CRC, for the tests that compare each one with the reference.
#pragma once

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils {

// portable: slicing-by-8; clmul: 128-bit PCLMULQDQ folding; vclmul: 256-bit VPCLMULQDQ folding.
enum class tImageCrcVariant { portable, clmul, vclmul };

// The variant imageCrc uses: chosen once by CPU feature.
tImageCrcVariant imageCrcVariant();

// Whether the processor can run the variant.
bool imageCrcVariantAvailable(tImageCrcVariant a_variant);

// Test hook: makes imageCrc use the variant (it must be available). Not for concurrent use with
// imageCrc.
void setImageCrcVariant(tImageCrcVariant a_variant);

} // namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils
