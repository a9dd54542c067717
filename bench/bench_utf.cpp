// The codec beside glibc's iconv, 4 KiB of ASCII and of mixed text (Latin, Greek, CJK and
// characters above U+FFFF), both directions. Each conversion writes into an output string
// that is kept from one iteration to the next, as a caller converting many texts would.
#include "platform/utf.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

namespace {

constexpr size_t kTextBytes = 4096;

std::string asciiText() {
    std::string l_text;
    const std::string l_line =
        "PXI1Slot2 QZ PXIe-1085 chassis, controller and modules 0123456789\n";
    while (l_text.size() + l_line.size() <= kTextBytes) {
        l_text += l_line;
    }
    // The 66-byte line fits 62 times, which is 4092 bytes, and four filler letters make up 4096.
    l_text.append(kTextBytes - l_text.size(), 'a');
    return l_text;
}

std::string mixedText() {
    std::string l_text;
    const std::string l_piece =
        "Gehäuse Steckplatz 2 \xCE\xB1\xCE\xB2\xCE\xB3 \xE6\x9C\xBA\xE7\xAE\xB1 "
        "\xF0\x9F\x94\x8C ok; ";
    // Only whole pieces go in, because a multibyte character cut in the middle would be malformed
    // UTF-8 and make the conversion fail. Single-byte letters then fill the rest.
    while (l_text.size() + l_piece.size() <= kTextBytes) {
        l_text += l_piece;
    }
    l_text.append(kTextBytes - l_text.size(), 'b');
    return l_text;
}

const std::string& textOf(int64_t a_kind) {
    static const std::string s_ascii = asciiText();
    static const std::string s_mixed = mixedText();
    return a_kind == 0 ? s_ascii : s_mixed;
}

void label(benchmark::State& a_rState, size_t a_bytes) {
    a_rState.SetLabel(a_rState.range(0) == 0 ? "ascii" : "mixed");
    // Throughput counts input bytes, so the two directions are not on the same scale: the ASCII
    // text is 4096 bytes as UTF-8 and 8192 as UTF-16.
    a_rState.SetBytesProcessed(static_cast<int64_t>(a_rState.iterations()) *
                               static_cast<int64_t>(a_bytes));
}

void BM_Utf8ToUtf16(benchmark::State& a_rState) {
    const std::string& l_text = textOf(a_rState.range(0));
    std::u16string l_out;
    for (auto _ : a_rState) {
        l_out.clear();
        qzplat::utf8ToUtf16(l_text, l_out, qzplat::tConversion::kStrict);
        benchmark::DoNotOptimize(l_out.data());
    }
    label(a_rState, l_text.size());
}
BENCHMARK(BM_Utf8ToUtf16)->Arg(0)->Arg(1);

void BM_IconvUtf8ToUtf16(benchmark::State& a_rState) {
    const std::string& l_text = textOf(a_rState.range(0));
    // The LE name fixes the byte order and keeps iconv from writing a byte order mark, which would
    // not fit for ASCII, where 4096 units fill the output exactly.
    const iconv_t l_cd = iconv_open("UTF-16LE", "UTF-8");
    std::u16string l_out;
    for (auto _ : a_rState) {
        // One unit per input byte is enough, since sequences of one to three bytes give one unit
        // and four bytes give two. The resize also restores the length that the previous iteration
        // cut.
        l_out.resize(l_text.size());
        // iconv moves both pointers and lowers both counts, so all four are set afresh in each
        // iteration.
        char* l_pIn = const_cast<char*>(l_text.data());
        size_t l_inLeft = l_text.size();
        char* l_pOut = reinterpret_cast<char*>(l_out.data());
        size_t l_outLeft = l_out.size() * sizeof(char16_t);
        if (iconv(l_cd, &l_pIn, &l_inLeft, &l_pOut, &l_outLeft) == static_cast<size_t>(-1)) {
            a_rState.SkipWithError("iconv failed");
            break;
        }
        l_out.resize(l_out.size() - l_outLeft / sizeof(char16_t));
        benchmark::DoNotOptimize(l_out.data());
    }
    iconv_close(l_cd);
    label(a_rState, l_text.size());
}
BENCHMARK(BM_IconvUtf8ToUtf16)->Arg(0)->Arg(1);

void BM_Utf16ToUtf8(benchmark::State& a_rState) {
    const std::u16string l_text = qzplat::toUtf16(textOf(a_rState.range(0)));
    std::string l_out;
    for (auto _ : a_rState) {
        l_out.clear();
        qzplat::utf16ToUtf8(l_text, l_out, qzplat::tConversion::kStrict);
        benchmark::DoNotOptimize(l_out.data());
    }
    label(a_rState, l_text.size() * sizeof(char16_t));
}
BENCHMARK(BM_Utf16ToUtf8)->Arg(0)->Arg(1);

void BM_IconvUtf16ToUtf8(benchmark::State& a_rState) {
    const std::u16string l_text = qzplat::toUtf16(textOf(a_rState.range(0)));
    const iconv_t l_cd = iconv_open("UTF-8", "UTF-16LE");
    std::string l_out;
    for (auto _ : a_rState) {
        // Three bytes per unit is the most UTF-8 needs; a surrogate pair takes four bytes for its
        // two units. For ASCII, 4096 units ask for 12288 bytes and 4096 remain, so each later
        // resize fills 8192 bytes again inside the timed loop.
        l_out.resize(l_text.size() * 3);
        char* l_pIn = reinterpret_cast<char*>(const_cast<char16_t*>(l_text.data()));
        size_t l_inLeft = l_text.size() * sizeof(char16_t);
        char* l_pOut = l_out.data();
        size_t l_outLeft = l_out.size();
        if (iconv(l_cd, &l_pIn, &l_inLeft, &l_pOut, &l_outLeft) == static_cast<size_t>(-1)) {
            a_rState.SkipWithError("iconv failed");
            break;
        }
        l_out.resize(l_out.size() - l_outLeft);
        benchmark::DoNotOptimize(l_out.data());
    }
    iconv_close(l_cd);
    label(a_rState, l_text.size() * sizeof(char16_t));
}
BENCHMARK(BM_IconvUtf16ToUtf8)->Arg(0)->Arg(1);

} // namespace
