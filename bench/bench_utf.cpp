#include "platform/utf.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Utf8ToUtf16(benchmark::State& a_state) {
    const std::string l_text(4096, 'a');
    for (auto _ : a_state) {
        std::u16string l_out;
        qzplat::utf8ToUtf16(l_text, l_out, qzplat::tConversion::kStrict);
        benchmark::DoNotOptimize(l_out.data());
    }
    a_state.SetBytesProcessed(static_cast<int64_t>(a_state.iterations()) * 4096);
}
BENCHMARK(BM_Utf8ToUtf16);

} // namespace
