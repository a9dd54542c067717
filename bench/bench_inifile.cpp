// Reading and writing a generated ini file of about 10 MB with the C ini library, side by side
// with Debian's libinih parsing the same file. libinih reads lines of at most 200 bytes and cuts
// values at ";", so every line stays shorter and no value holds a semicolon.
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"

#include <benchmark/benchmark.h>
#include <ini.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A lower bound: sections are added whole until the text reaches it, so the file ends somewhat
// above 10,000,000 bytes.
constexpr size_t kTargetSize = 10 * 1000 * 1000;
constexpr size_t kLongestLine = 199; // CR LF included

// The generated file, removed at exit.
class tSample {
public:
    // Generates the whole text in memory, writes it, then checks the text against the limits that
    // libinih sets. A breach aborts the program, so no benchmark runs on a file that the two
    // readers would see differently.
    tSample() {
        // The process id keeps the folders of concurrent runs apart.
        m_folder = fs::temp_directory_path() / ("qz_bench_ini_" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        m_path = (m_folder / "sample.ini").string();
        std::mt19937 l_random(7);
        // Needs a length of at least 1, since front() and back() are undefined on an empty string;
        // the callers ask for at least 8.
        const auto l_text = [&l_random](size_t a_length) {
            static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789 .,-_/";
            std::string l_out;
            for (size_t l_i = 0; l_i < a_length; ++l_i) {
                // The - 1 leaves the terminating NUL out of the choice.
                l_out += kAlphabet[l_random() % (sizeof kAlphabet - 1)];
            }
            // The alphabet contains a space. Fixed letters at both ends keep a value from starting
            // or ending with one, which a reader may strip.
            l_out.front() = 'v';
            l_out.back() = 'e';
            return l_out;
        };
        std::string l_file;
        l_file.reserve(kTargetSize + 4096);
        for (int l_section = 0; l_file.size() < kTargetSize; ++l_section) {
            l_file += "[Section " + std::to_string(l_section) + "]\r\n";
            // 10 to 39 keys per section.
            const int l_keys = 10 + static_cast<int>(l_random() % 30);
            for (int l_key = 0; l_key < l_keys; ++l_key) {
                // Values have 8 to 147 characters, so the longest such line is "Key38 = " with 8,
                // the value with 147 and CR LF with 2: 157 bytes, below kLongestLine.
                l_file +=
                    "Key" + std::to_string(l_key) + " = " + l_text(8 + l_random() % 140) + "\r\n";
            }
            // A long value in continuation lines.
            const int l_lines = 2 + static_cast<int>(l_random() % 8);
            for (int l_line = 1; l_line <= l_lines; ++l_line) {
                char l_name[48];
                // The prefix takes 23 characters. With a value of at most 159 and CR LF the line
                // reaches 184 bytes, still below the limit.
                std::snprintf(l_name, sizeof l_name, "Description Line%04d = ", l_line);
                l_file += l_name + l_text(60 + l_random() % 100) + "\r\n";
            }
            l_file += "\r\n";
        }
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a reader opens it. Binary mode keeps CR LF as written.
        std::ofstream(m_path, std::ios::binary) << l_file;
        m_size = l_file.size();
        if (l_file.find(';') != std::string::npos) {
            std::abort();
        }
        // Every line ends in a newline, so find always succeeds. The + 1 counts the newline
        // itself: "[Section 0]" with CR LF has it at offset 12 and is 13 bytes long.
        for (size_t l_start = 0; l_start < l_file.size();) {
            const size_t l_end = l_file.find('\n', l_start);
            if (l_end - l_start + 1 > kLongestLine) {
                std::abort();
            }
            l_start = l_end + 1;
        }
    }
    ~tSample() {
        std::error_code l_ignored;
        // The overload with an error code reports a failure there instead of throwing out of the
        // destructor.
        fs::remove_all(m_folder, l_ignored);
    }

    const std::string& path() const { return m_path; }
    // Lies in the sample's folder, so the destructor removes it too.
    std::string output() const { return (m_folder / "written.ini").string(); }
    int64_t size() const { return static_cast<int64_t>(m_size); }

private:
    fs::path m_folder;
    std::string m_path;
    size_t m_size = 0;
};

const tSample& sample() {
    static const tSample l_sample;
    return l_sample;
}

// Looks at both strings and adds one for each that is not empty, so an ordinary pair adds 2.
// Returning 0 would tell libinih that the handler failed.
int countPair(void* a_pUser, const char*, const char* a_pName, const char* a_pValue) {
    *static_cast<size_t*>(a_pUser) += (a_pName[0] != '\0') + (a_pValue[0] != '\0');
    return 1;
}

size_t readInih() {
    FILE* const l_pStream = std::fopen(sample().path().c_str(), "rb");
    size_t l_pairs = 0;
    if (l_pStream == nullptr || ini_parse_file(l_pStream, countPair, &l_pairs) != 0) {
        std::abort();
    }
    std::fclose(l_pStream);
    return l_pairs;
}

// The caller owns the document and hands it to qzIniDispose.
tQzIniDocument* readQz() {
    tQzIniDocument* const l_pDocument = qzIniNew(0);
    FILE* const l_pStream = std::fopen(sample().path().c_str(), "rb");
    if (l_pDocument == nullptr || l_pStream == nullptr ||
        qzIniReadFromStream(l_pDocument, l_pStream) != 0) {
        std::abort();
    }
    std::fclose(l_pStream);
    return l_pDocument;
}

void BM_InihRead(benchmark::State& a_state) {
    for (auto _ : a_state) {
        benchmark::DoNotOptimize(readInih());
    }
    a_state.SetBytesProcessed(a_state.iterations() * sample().size());
}
BENCHMARK(BM_InihRead)->Unit(benchmark::kMillisecond);

void BM_QzIniRead(benchmark::State& a_state) {
    for (auto _ : a_state) {
        tQzIniDocument* const l_pDocument = readQz();
        // Freeing the document is left out of the time, since libinih builds none that would have
        // to be freed.
        a_state.PauseTiming();
        qzIniDispose(l_pDocument);
        a_state.ResumeTiming();
    }
    a_state.SetBytesProcessed(a_state.iterations() * sample().size());
}
BENCHMARK(BM_QzIniRead)->Unit(benchmark::kMillisecond);

// Through a temporary file and a rename, at the defaults but with lines as long as libinih
// reads them.
void BM_QzIniWriteToFile(benchmark::State& a_state) {
    tQzIniDocument* const l_pDocument = readQz();
    // 199 - 2 = 197, the line without its CR LF.
    l_pDocument->lineLimit = static_cast<int32_t>(kLongestLine - 2);
    for (auto _ : a_state) {
        if (qzIniWriteToFile(l_pDocument, sample().output().c_str()) != 0) {
            std::abort();
        }
    }
    // Counts the bytes of the written file, whose layout may differ from the sample's. It exists
    // only once the loop has run.
    a_state.SetBytesProcessed(a_state.iterations() *
                              static_cast<int64_t>(fs::file_size(sample().output())));
    qzIniDispose(l_pDocument);
}
BENCHMARK(BM_QzIniWriteToFile)->Unit(benchmark::kMillisecond);

// Both readers in every iteration, in turn first, with their rates and the ratio.
void BM_ReadSideBySide(benchmark::State& a_state) {
    using tClock = std::chrono::steady_clock;
    tClock::duration l_qz{};
    tClock::duration l_inih{};
    bool l_qzFirst = true;
    for (auto _ : a_state) {
        for (int l_turn = 0; l_turn < 2; ++l_turn) {
            const tClock::time_point l_start = tClock::now();
            // With l_qzFirst true, turn 0 reads with the C library and turn 1 with libinih; with
            // it false, the comparison swaps them. Each reader runs once per iteration either way.
            if ((l_turn == 0) == l_qzFirst) {
                tQzIniDocument* const l_pDocument = readQz();
                // The time is taken before the document is disposed of, as in BM_QzIniRead.
                l_qz += tClock::now() - l_start;
                qzIniDispose(l_pDocument);
            } else {
                benchmark::DoNotOptimize(readInih());
                l_inih += tClock::now() - l_start;
            }
        }
        // Alternating the order keeps one reader from always profiting from what the other left in
        // the caches.
        l_qzFirst = !l_qzFirst;
    }
    const double l_megabytes =
        static_cast<double>(sample().size()) * static_cast<double>(a_state.iterations()) / 1e6;
    // Each reader has read the file once per iteration, so both rates share the same megabytes:
    // 100 iterations of 10 MB in 2 s give 500 MB/s.
    const double l_qzRate = l_megabytes / std::chrono::duration<double>(l_qz).count();
    const double l_inihRate = l_megabytes / std::chrono::duration<double>(l_inih).count();
    a_state.counters["qz_MB/s"] = l_qzRate;
    a_state.counters["inih_MB/s"] = l_inihRate;
    a_state.counters["qz/inih"] = l_qzRate / l_inihRate;
}
BENCHMARK(BM_ReadSideBySide)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
