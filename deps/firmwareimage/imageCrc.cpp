// The image CRC (polynomial 0x1EDC6F41, most significant bit first) by carry-less-multiply
// folding: 256-bit with VPCLMULQDQ and AVX2, 128-bit with PCLMULQDQ, slicing-by-8 where the
// processor has neither. The choice is made once, by CPU feature.
//
// Folding rather than the SSE4.2 crc32 instruction: that one computes the reflected CRC, so
// every byte would have to be bit-reversed first and the result reversed back, and a single
// crc32 chain is bound by its latency; folding works on the bytes as they are, in four
// independent chains: 64 bytes per step in 128-bit registers, 128 bytes in 256-bit ones. Both
// end in the same 16-byte folds and table for the last bytes; short inputs take the narrower
// variant.
#include "deps/firmwareimage/imageCrc.h"
#include "deps/firmwareimage/firmwareImageUtils.h"

#include <array>
#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#define QZ_IMAGE_CRC_CLMUL 1
#endif

namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils {
namespace {

constexpr uint32_t kPolynomial = 0x1EDC6F41u;

// kTables[k][b]: byte b followed by k zero bytes, times x^32, mod P.
using tTables = std::array<std::array<uint32_t, 256>, 8>;

tTables makeTables() {
    tTables l_tables{};
    for (uint32_t l_byte = 0; l_byte < 256; ++l_byte) {
        uint32_t l_value = l_byte << 24;
        for (int l_bit = 0; l_bit < 8; ++l_bit) {
            l_value = (l_value & 0x80000000u) != 0 ? (l_value << 1) ^ kPolynomial : l_value << 1;
        }
        l_tables[0][l_byte] = l_value;
    }
    for (size_t l_k = 1; l_k < l_tables.size(); ++l_k) {
        for (uint32_t l_byte = 0; l_byte < 256; ++l_byte) {
            const uint32_t l_previous = l_tables[l_k - 1][l_byte];
            l_tables[l_k][l_byte] = (l_previous << 8) ^ l_tables[0][l_previous >> 24];
        }
    }
    return l_tables;
}

const tTables kTables = makeTables();

// Continues the register (neither inverted at the start nor at the end) over the bytes.
uint32_t slicingBy8(uint32_t a_crc, const uint8_t* a_pData, size_t a_size) {
    const auto& l_t = kTables;
    for (; a_size >= 8; a_size -= 8, a_pData += 8) {
        const uint32_t l_word = a_crc ^ (uint32_t{a_pData[0]} << 24 | uint32_t{a_pData[1]} << 16 |
                                         uint32_t{a_pData[2]} << 8 | uint32_t{a_pData[3]});
        a_crc = l_t[7][l_word >> 24] ^ l_t[6][(l_word >> 16) & 0xFF] ^
                l_t[5][(l_word >> 8) & 0xFF] ^ l_t[4][l_word & 0xFF] ^ l_t[3][a_pData[4]] ^
                l_t[2][a_pData[5]] ^ l_t[1][a_pData[6]] ^ l_t[0][a_pData[7]];
    }
    for (; a_size != 0; --a_size, ++a_pData) {
        a_crc = (a_crc << 8) ^ l_t[0][(a_crc >> 24) ^ *a_pData];
    }
    return a_crc;
}

uint32_t portableCrc(const uint8_t* a_pData, size_t a_size) {
    return ~slicingBy8(0xFFFFFFFFu, a_pData, a_size);
}

#ifdef QZ_IMAGE_CRC_CLMUL

// x^n mod P.
uint64_t xPowerModP(unsigned a_n) {
    uint32_t l_value = 1;
    for (unsigned l_i = 0; l_i < a_n; ++l_i) {
        l_value = (l_value & 0x80000000u) != 0 ? (l_value << 1) ^ kPolynomial : l_value << 1;
    }
    return l_value;
}

// Folding a 128-bit value D bits forward: its high half times x^(D+64) mod P, its low half
// times x^D mod P (high and low halves of the constant in that order).
struct tFoldConstants {
    uint64_t by512[2];
    uint64_t by128[2];
};

const tFoldConstants kFold = {{xPowerModP(512 + 64), xPowerModP(512)},
                              {xPowerModP(128 + 64), xPowerModP(128)}};

__attribute__((target("pclmul,ssse3"))) inline __m128i fold(__m128i a_value, __m128i a_constants,
                                                            __m128i a_next) {
    const __m128i l_high = _mm_clmulepi64_si128(a_value, a_constants, 0x11);
    const __m128i l_low = _mm_clmulepi64_si128(a_value, a_constants, 0x00);
    return _mm_xor_si128(_mm_xor_si128(l_high, l_low), a_next);
}

// The 16 bytes in reverse order, between memory order and polynomial order.
__attribute__((target("pclmul,ssse3"))) inline __m128i reversed(__m128i a_value) {
    const __m128i l_reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(a_value, l_reverse);
}

// 16 bytes as a polynomial: the first byte holds the highest coefficients.
__attribute__((target("pclmul,ssse3"))) inline __m128i load(const uint8_t* a_pData) {
    return reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a_pData)));
}

// A pair of fold constants, high half first.
__attribute__((target("pclmul,ssse3"))) inline __m128i constants(const uint64_t (&a_constants)[2]) {
    return _mm_set_epi64x(static_cast<long long>(a_constants[0]),
                          static_cast<long long>(a_constants[1]));
}

// Folds the rest 16 bytes at a time into the 128 bits the chains came to, then takes those and
// the last bytes through the table: the register starts at zero since the initial value is
// already in.
__attribute__((target("pclmul,ssse3"))) inline uint32_t finish(__m128i a_x, const uint8_t* a_pData,
                                                               size_t a_size) {
    const __m128i l_by128 = constants(kFold.by128);
    for (; a_size >= 16; a_size -= 16, a_pData += 16) {
        a_x = fold(a_x, l_by128, load(a_pData));
    }
    alignas(16) uint8_t l_bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(l_bytes), reversed(a_x));
    return ~slicingBy8(slicingBy8(0, l_bytes, sizeof l_bytes), a_pData, a_size);
}

__attribute__((target("pclmul,ssse3"))) uint32_t clmulCrc(const uint8_t* a_pData, size_t a_size) {
    if (a_size < 64) {
        return portableCrc(a_pData, a_size);
    }
    const __m128i l_by512 = constants(kFold.by512);
    const __m128i l_by128 = constants(kFold.by128);
    // The initial value goes into the first 32 bits of the message.
    __m128i l_x0 = _mm_xor_si128(load(a_pData), _mm_set_epi32(-1, 0, 0, 0));
    __m128i l_x1 = load(a_pData + 16);
    __m128i l_x2 = load(a_pData + 32);
    __m128i l_x3 = load(a_pData + 48);
    a_pData += 64;
    a_size -= 64;
    for (; a_size >= 64; a_size -= 64, a_pData += 64) {
        l_x0 = fold(l_x0, l_by512, load(a_pData));
        l_x1 = fold(l_x1, l_by512, load(a_pData + 16));
        l_x2 = fold(l_x2, l_by512, load(a_pData + 32));
        l_x3 = fold(l_x3, l_by512, load(a_pData + 48));
    }
    __m128i l_x = fold(l_x0, l_by128, l_x1);
    l_x = fold(l_x, l_by128, l_x2);
    l_x = fold(l_x, l_by128, l_x3);
    return finish(l_x, a_pData, a_size);
}

// The same folding two 128-bit blocks per register: each 256-bit chain holds two consecutive
// blocks, which move forward by the same distance.
struct tWideFoldConstants {
    uint64_t by1024[2];
    uint64_t by256[2];
};

const tWideFoldConstants kWideFold = {{xPowerModP(1024 + 64), xPowerModP(1024)},
                                      {xPowerModP(256 + 64), xPowerModP(256)}};

__attribute__((target("vpclmulqdq,avx2,pclmul,ssse3"))) inline __m256i
wideConstants(const uint64_t (&a_constants)[2]) {
    return _mm256_set_epi64x(
        static_cast<long long>(a_constants[0]), static_cast<long long>(a_constants[1]),
        static_cast<long long>(a_constants[0]), static_cast<long long>(a_constants[1]));
}

__attribute__((target("vpclmulqdq,avx2,pclmul,ssse3"))) inline __m256i
wideFold(__m256i a_value, __m256i a_constants, __m256i a_next) {
    const __m256i l_high = _mm256_clmulepi64_epi128(a_value, a_constants, 0x11);
    const __m256i l_low = _mm256_clmulepi64_epi128(a_value, a_constants, 0x00);
    return _mm256_xor_si256(_mm256_xor_si256(l_high, l_low), a_next);
}

// 32 bytes as two blocks, the first in the low lane, each reversed as in load.
__attribute__((target("vpclmulqdq,avx2,pclmul,ssse3"))) inline __m256i
wideLoad(const uint8_t* a_pData) {
    const __m256i l_reverse = _mm256_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                              0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a_pData)),
                               l_reverse);
}

__attribute__((target("vpclmulqdq,avx2,pclmul,ssse3"))) uint32_t vclmulCrc(const uint8_t* a_pData,
                                                                           size_t a_size) {
    if (a_size < 256) {
        return clmulCrc(a_pData, a_size);
    }
    const __m256i l_by1024 = wideConstants(kWideFold.by1024);
    const __m256i l_by256 = wideConstants(kWideFold.by256);
    // The initial value goes into the first 32 bits of the message, as in clmulCrc.
    __m256i l_y0 = _mm256_xor_si256(wideLoad(a_pData), _mm256_set_epi32(0, 0, 0, 0, -1, 0, 0, 0));
    __m256i l_y1 = wideLoad(a_pData + 32);
    __m256i l_y2 = wideLoad(a_pData + 64);
    __m256i l_y3 = wideLoad(a_pData + 96);
    a_pData += 128;
    a_size -= 128;
    for (; a_size >= 128; a_size -= 128, a_pData += 128) {
        l_y0 = wideFold(l_y0, l_by1024, wideLoad(a_pData));
        l_y1 = wideFold(l_y1, l_by1024, wideLoad(a_pData + 32));
        l_y2 = wideFold(l_y2, l_by1024, wideLoad(a_pData + 64));
        l_y3 = wideFold(l_y3, l_by1024, wideLoad(a_pData + 96));
    }
    __m256i l_y = wideFold(l_y0, l_by256, l_y1);
    l_y = wideFold(l_y, l_by256, l_y2);
    l_y = wideFold(l_y, l_by256, l_y3);
    // The two lanes are consecutive blocks.
    const __m128i l_by128 = constants(kFold.by128);
    const __m128i l_x =
        fold(_mm256_castsi256_si128(l_y), l_by128, _mm256_extracti128_si256(l_y, 1));
    // The compiler emits no vzeroupper of its own before the calls and the return here; dirty
    // upper halves would slow the caller's SSE code on some processors.
    _mm256_zeroupper();
    return finish(l_x, a_pData, a_size);
}

#endif

using tCrcFunction = uint32_t (*)(const uint8_t*, size_t);

tCrcFunction functionOf(tImageCrcVariant a_variant) {
#ifdef QZ_IMAGE_CRC_CLMUL
    if (a_variant == tImageCrcVariant::clmul) {
        return clmulCrc;
    }
    if (a_variant == tImageCrcVariant::vclmul) {
        return vclmulCrc;
    }
#endif
    (void)a_variant;
    return portableCrc;
}

tImageCrcVariant bestVariant() {
    for (const tImageCrcVariant l_variant : {tImageCrcVariant::vclmul, tImageCrcVariant::clmul}) {
        if (imageCrcVariantAvailable(l_variant)) {
            return l_variant;
        }
    }
    return tImageCrcVariant::portable;
}

std::atomic<tImageCrcVariant> g_variant{bestVariant()};
std::atomic<tCrcFunction> g_function{functionOf(g_variant.load())};

} // namespace

bool imageCrcVariantAvailable(tImageCrcVariant a_variant) {
    switch (a_variant) {
    case tImageCrcVariant::portable:
        return true;
    case tImageCrcVariant::clmul:
#ifdef QZ_IMAGE_CRC_CLMUL
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
#else
        return false;
#endif
    case tImageCrcVariant::vclmul:
#ifdef QZ_IMAGE_CRC_CLMUL
        return __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2") &&
               imageCrcVariantAvailable(tImageCrcVariant::clmul);
#else
        return false;
#endif
    }
    return false;
}

tImageCrcVariant imageCrcVariant() {
    return g_variant.load(std::memory_order_relaxed);
}

void setImageCrcVariant(tImageCrcVariant a_variant) {
    g_variant.store(a_variant, std::memory_order_relaxed);
    g_function.store(functionOf(a_variant), std::memory_order_relaxed);
}

uint32_t imageCrc(const uint8_t* a_pData, uint32_t a_Size) {
    if (a_Size == 0) {
        return 0;
    }
    return g_function.load(std::memory_order_relaxed)(a_pData, a_Size);
}

} // namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils
