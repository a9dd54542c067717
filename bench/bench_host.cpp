// The plug-in's shared library driven as the host drives it, on generated machines: the demo
// machine's registry, install folders and simulated hardware, and a data folder of our own whose
// "simChassis.config" holds N simulated chassis of the demo's chassis models.
//
//   InitializeEnumerateRead/N  create, Initialize, enumerate and read every item's properties,
//                              Uninitialize, release; time per item
//   EnumerateRead/N            an initialised expert: enumerate and read every item; time per item
//   EnumerateReadFloor/N       the host's own share of EnumerateRead: as many bag clones and
//                              reads of the clones as EnumerateRead makes, without the expert
//                              (the bags are those one enumeration handed over); time per item
//   NotificationLatency        from the configuration library's callback into the expert to the
//                              host sink, one notification every 100 µs (10,000 a second) when
//                              the last has arrived; every latency is kept, "p50_us" and "p99_us"
//                              are its percentiles, "send_p50_us" and "send_p99_us" those from
//                              the request to the simulated library (its own thread hand-off
//                              included)
//   NotificationLatencyFloor   the same thread hand-offs (the library's delivery thread, the
//                              expert's notification thread) to the same sink, with nothing else
//   InitializeUninitialize     an expert of the demo machine initialised and uninitialised
//
// QZ_BENCH_PLUGIN names another build of the plug-in to drive (a baseline, side by side).
//
// N is the number of simulated chassis (10, 100, 1000); the items are those, the placeholder and
// the demo's hardware items that a class makes objects of (a few, the same for every N).
// "per_item" is the time of one pass divided by its items. The "_BigO" and "_RMS" lines fit the
// times to a line in the number of items: the coefficient is the time per item of the fit, and
// a small RMS means the cost per item stays flat. On a busy machine compare the medians of
// --benchmark_repetitions=5.
#include "host/cHostSinks.h"
#include "host/cPlugin.h"
#include "host/tComRef.h"
#include "host/tPropertyValue.h"

#include "simulators/qzsimctl/qzsimctl.h"

#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qzhost;
namespace fs = std::filesystem;

const std::string kDemo = QZ_DEMO_DIR;
const char* const kModels[] = {"QZ PXIe-1095", "QZ PXIe-1092", "QZ PXIe-1085"};
// A configuration-library item that carries the name of the first simulated chassis (and a type
// flag no class takes, which the cache's registration lets through): a change notification about
// it reaches the host as a changed event of that chassis, whatever hardware classes exist.
constexpr uint64_t kProbeHandle = 0x7000;

std::string readText(const fs::path& a_path) {
    std::ifstream l_file(a_path, std::ios::binary);
    std::stringstream l_text;
    l_text << l_file.rdbuf();
    return l_text.str();
}

// The process-wide set-up: the data folder, the machine file with the probe item, the
// environment, the plug-in. Torn down at exit.
class tBench {
public:
    static tBench& get() {
        static tBench s_bench;
        return s_bench;
    }

    const cPlugin& plugin() const { return *m_plugin; }

    // Rewrites the simulated-chassis file with a_count chassis.
    void writeChassis(int64_t a_count) const {
        cJSON* l_pRoot = cJSON_CreateObject();
        cJSON_AddNumberToObject(l_pRoot, "version", 1);
        cJSON_AddNumberToObject(l_pRoot, "oldest_compatible_version", 1);
        cJSON* l_pDevices = cJSON_AddObjectToObject(l_pRoot, "devices");
        for (int64_t l_i = 1; l_i <= a_count; ++l_i) {
            char l_name[48];
            std::snprintf(l_name, sizeof l_name, "{00000000-0000-4000-8000-%012llX}",
                          static_cast<unsigned long long>(l_i));
            cJSON* l_pRecord = cJSON_AddObjectToObject(l_pDevices, l_name);
            cJSON_AddStringToObject(l_pRecord, "modelName", kModels[l_i % 3]);
            cJSON_AddStringToObject(l_pRecord, "alias",
                                    ("PXIChassis" + std::to_string(l_i)).c_str());
            cJSON_AddStringToObject(l_pRecord, "itemName", l_name);
            cJSON_AddStringToObject(l_pRecord, "providesLinkName",
                                    ("PXI" + std::to_string(l_i)).c_str());
            cJSON_AddTrueToObject(l_pRecord, "isSimulated");
        }
        char* l_pText = cJSON_Print(l_pRoot);
        std::ofstream(m_data / "Carvell/PXI/simChassis.config", std::ios::binary) << l_pText;
        cJSON_free(l_pText);
        cJSON_Delete(l_pRoot);
    }

private:
    tBench() {
        std::string l_template = (fs::temp_directory_path() / "qz_bench_XXXXXX").string();
        if (::mkdtemp(l_template.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        m_folder = l_template;
        m_data = m_folder / "appdata";
        fs::copy(kDemo + "/appdata", m_data, fs::copy_options::recursive);
        fs::create_directories(m_data / "Carvell/PXI");

        cJSON* l_pMachine = cJSON_Parse(readText(kDemo + "/machine.json").c_str());
        cJSON* l_pItems = cJSON_GetObjectItem(
            cJSON_GetObjectItem(cJSON_GetObjectItem(l_pMachine, "sections"), "qzpxicfgapi.dll"),
            "items");
        cJSON* l_pProbe = cJSON_Parse(R"({"name": "probe", "handle": 28672, "flags": 1073741824,
                                          "attributes": {"282": "{00000000-0000-4000-8000-000000000001}"}})");
        cJSON_AddItemToArray(l_pItems, l_pProbe);
        char* l_pText = cJSON_Print(l_pMachine);
        std::ofstream(m_folder / "machine.json", std::ios::binary) << l_pText;
        cJSON_free(l_pText);
        cJSON_Delete(l_pMachine);

        setenv("QZ_REGISTRY", (kDemo + "/registry.json").c_str(), 1);
        setenv("QZ_COMMON_APPDATA", m_data.c_str(), 1);
        setenv("QZ_LIBRARY_PATH", QZSIM_LIBRARY_DIR, 1);
        setenv("QZSIM_MACHINE", (m_folder / "machine.json").c_str(), 1);
        std::string l_error;
        const char* const l_pOther = std::getenv("QZ_BENCH_PLUGIN");
        m_plugin = cPlugin::load(l_pOther != nullptr ? l_pOther : QZHOST_PLUGIN, l_error);
        if (!m_plugin) {
            throw std::runtime_error(l_error);
        }
    }
    ~tBench() {
        m_plugin.reset();
        std::error_code l_ignored;
        fs::remove_all(m_folder, l_ignored);
    }

    fs::path m_folder;
    fs::path m_data;
    std::unique_ptr<cPlugin> m_plugin;
};

// An initialised expert, uninitialised and released at the end of the scope.
class tExpert {
public:
    explicit tExpert(benchmark::State& a_rState) : m_rState(a_rState) {
        if (FAILED(tBench::get().plugin().createExpert(m_expert.out())) ||
            FAILED(m_expert->Initialize())) {
            a_rState.SkipWithError("the expert cannot be initialised");
            return;
        }
        m_initialized = true;
    }
    ~tExpert() {
        if (m_initialized) {
            m_expert->Uninitialize();
        }
    }
    IkzSysExpert3* operator->() const { return m_expert.get(); }
    bool ok() const { return m_initialized; }

    // Enumerates the items, reads each item's properties one by one; the number of items.
    size_t enumerateAndRead() {
        tComRef<cHostItemSink> l_sink(cHostItemSink::create());
        if (FAILED(m_expert->EnumerateItems(l_sink.get()))) {
            m_rState.SkipWithError("EnumerateItems failed");
            return 0;
        }
        for (IkzSysPropertyBag4* l_pBag : l_sink->bags()) {
            HRESULT l_result = S_OK;
            benchmark::DoNotOptimize(readProperties(l_pBag, l_result));
        }
        return l_sink->bags().size();
    }

    // One enumeration's bags, each with a reference for the caller.
    std::vector<tComRef<IkzSysPropertyBag4>> enumerate() {
        tComRef<cHostItemSink> l_sink(cHostItemSink::create());
        std::vector<tComRef<IkzSysPropertyBag4>> l_bags;
        if (FAILED(m_expert->EnumerateItems(l_sink.get()))) {
            m_rState.SkipWithError("EnumerateItems failed");
            return l_bags;
        }
        for (IkzSysPropertyBag4* l_pBag : l_sink->bags()) {
            l_pBag->AddRef();
            l_bags.emplace_back(l_pBag);
        }
        return l_bags;
    }

private:
    benchmark::State& m_rState;
    tComRef<IkzSysExpert3> m_expert;
    bool m_initialized = false;
};

void perItem(benchmark::State& a_rState, size_t a_items) {
    a_rState.SetComplexityN(static_cast<int64_t>(a_items));
    a_rState.counters["items"] = static_cast<double>(a_items);
    a_rState.counters["per_item"] = benchmark::Counter(
        static_cast<double>(a_items),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Machines of 10, 100 and 1,000 items, the times fitted to a line in the number of items.
void overMachineSizes(benchmark::internal::Benchmark* a_pBench) {
    a_pBench->Arg(10)
        ->Arg(100)
        ->Arg(1000)
        ->UseRealTime()
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMillisecond);
}

void InitializeEnumerateRead(benchmark::State& a_rState) {
    tBench::get().writeChassis(a_rState.range(0));
    size_t l_items = 0;
    for (auto _ : a_rState) {
        tExpert l_expert(a_rState);
        if (!l_expert.ok()) {
            break;
        }
        l_items = l_expert.enumerateAndRead();
    }
    perItem(a_rState, l_items);
}
BENCHMARK(InitializeEnumerateRead)->Apply(overMachineSizes);

void EnumerateRead(benchmark::State& a_rState) {
    tBench::get().writeChassis(a_rState.range(0));
    tExpert l_expert(a_rState);
    if (!l_expert.ok()) {
        return;
    }
    // The first enumeration builds the simulated chassis; the timed ones find them in place.
    l_expert.enumerateAndRead();
    size_t l_items = 0;
    for (auto _ : a_rState) {
        l_items = l_expert.enumerateAndRead();
    }
    perItem(a_rState, l_items);
}
BENCHMARK(EnumerateRead)->Apply(overMachineSizes);

void EnumerateReadFloor(benchmark::State& a_rState) {
    tBench::get().writeChassis(a_rState.range(0));
    tExpert l_expert(a_rState);
    if (!l_expert.ok()) {
        return;
    }
    const std::vector<tComRef<IkzSysPropertyBag4>> l_bags = l_expert.enumerate();
    for (auto _ : a_rState) {
        for (const tComRef<IkzSysPropertyBag4>& l_bag : l_bags) {
            tComRef<IkzSysPropertyBag4> l_clone;
            if (FAILED(l_bag->Clone(l_clone.out()))) {
                a_rState.SkipWithError("Clone failed");
                return;
            }
            HRESULT l_result = S_OK;
            benchmark::DoNotOptimize(readProperties(l_clone.get(), l_result));
        }
    }
    perItem(a_rState, l_bags.size());
}
BENCHMARK(EnumerateReadFloor)->Apply(overMachineSizes);

void InitializeUninitialize(benchmark::State& a_rState) {
    tBench::get().writeChassis(0);
    for (auto _ : a_rState) {
        tExpert l_expert(a_rState);
        if (!l_expert.ok()) {
            break;
        }
    }
}
BENCHMARK(InitializeUninitialize)->UseRealTime()->Unit(benchmark::kMillisecond);

// Sends one event at a time at a fixed rate and keeps each one's latency, from the send to its
// arrival at the host sink; reports the percentiles. a_send starts one event; false stops.
class tLatencyProbe {
public:
    tLatencyProbe() {
        m_sink = tComRef<cHostNotificationSink>(
            cHostNotificationSink::create([this](const tItemEvent& a_rEvent) {
                m_arrival.store(a_rEvent.arrived.time_since_epoch().count());
                m_arrivals.fetch_add(1);
                m_arrivals.notify_one();
            }));
    }
    cHostNotificationSink* sink() const { return m_sink.get(); }

    // a_send starts one event (false: it could not); a_callbackTime gives the steady-clock time
    // at which the library began calling the expert back for it.
    template <typename tSend, typename tCallbackTime>
    void run(benchmark::State& a_rState, tSend a_send, tCallbackTime a_callbackTime) {
        using tClock = std::chrono::steady_clock;
        constexpr auto kPeriod = std::chrono::microseconds(100);
        std::vector<double> l_fromCallback;
        std::vector<double> l_fromSend;
        auto l_next = tClock::now();
        for (auto _ : a_rState) {
            // A fixed rate: the next event leaves at its time, or at once when the last arrived
            // late.
            l_next += kPeriod;
            std::this_thread::sleep_until(l_next);
            const uint64_t l_before = m_arrivals.load();
            const auto l_start = tClock::now();
            if (!a_send()) {
                a_rState.SkipWithError("the event could not be sent");
                break;
            }
            // The listener stores the arrival before it counts it.
            m_arrivals.wait(l_before);
            const tClock::time_point l_arrived{tClock::duration(m_arrival.load())};
            const tClock::time_point l_called{tClock::duration(a_callbackTime())};
            const double l_seconds = std::chrono::duration<double>(l_arrived - l_called).count();
            a_rState.SetIterationTime(l_seconds);
            l_fromCallback.push_back(l_seconds * 1e6);
            l_fromSend.push_back(
                std::chrono::duration<double, std::micro>(l_arrived - l_start).count());
            l_next = std::max(l_next, tClock::now());
        }
        if (l_fromCallback.empty()) {
            return;
        }
        const auto l_percentile = [](std::vector<double>& a_rValues, double a_fraction) {
            const size_t l_at =
                std::min(a_rValues.size() - 1,
                         static_cast<size_t>(a_fraction * static_cast<double>(a_rValues.size())));
            std::nth_element(a_rValues.begin(), a_rValues.begin() + l_at, a_rValues.end());
            return a_rValues[l_at];
        };
        a_rState.counters["p50_us"] = l_percentile(l_fromCallback, 0.50);
        a_rState.counters["p99_us"] = l_percentile(l_fromCallback, 0.99);
        a_rState.counters["max_us"] = l_percentile(l_fromCallback, 1.0);
        a_rState.counters["send_p50_us"] = l_percentile(l_fromSend, 0.50);
        a_rState.counters["send_p99_us"] = l_percentile(l_fromSend, 0.99);
    }

private:
    tComRef<cHostNotificationSink> m_sink;
    std::atomic<int64_t> m_arrival{0};
    std::atomic<uint64_t> m_arrivals{0};
};

void NotificationLatency(benchmark::State& a_rState) {
    tBench::get().writeChassis(1);
    tExpert l_expert(a_rState);
    if (!l_expert.ok()) {
        return;
    }
    tLatencyProbe l_probe;
    tComRef<IkzSysExpertPlugPlay> l_plugPlay;
    if (FAILED(l_expert->QueryInterface(IID_IkzSysExpertPlugPlay,
                                        reinterpret_cast<void**>(l_plugPlay.out()))) ||
        FAILED(l_plugPlay->SetNotificationSink(l_probe.sink()))) {
        a_rState.SkipWithError("no notification sink");
        return;
    }
    // Announces the items (and the probe) once; what that sends is not measured.
    l_expert.enumerateAndRead();
    cHostNotificationSink* const l_pSink = l_probe.sink();
    while (l_pSink->waitForEvents(l_pSink->eventCount() + 1, std::chrono::milliseconds(200))) {
    }
    l_probe.run(
        a_rState, [] { return qzsim_notify("qzpxicfgapi.dll", 6, kProbeHandle) == kQzSimOk; },
        [] { return qzsim_lastCallbackTime("qzpxicfgapi.dll"); });
    l_plugPlay->SetNotificationSink(nullptr);
}
BENCHMARK(NotificationLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A thread that waits for a post and then does its work, as the configuration library's delivery
// thread and the expert's notification thread do.
class tRelay {
public:
    template <typename tWork>
    explicit tRelay(tWork a_work)
        : m_thread([this, a_work] {
              uint64_t l_seen = 0;
              for (;;) {
                  {
                      std::unique_lock l_lock(m_mutex);
                      m_posted.wait(l_lock, [&] { return m_stop || m_posts != l_seen; });
                      if (m_stop) {
                          return;
                      }
                      l_seen = m_posts;
                  }
                  a_work();
              }
          }) {}
    ~tRelay() {
        {
            std::lock_guard l_guard(m_mutex);
            m_stop = true;
        }
        m_posted.notify_one();
        m_thread.join();
    }
    void post() {
        std::lock_guard l_guard(m_mutex);
        ++m_posts;
        m_posted.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    uint64_t m_posts = 0;
    bool m_stop = false;
    std::thread m_thread;
};

// The floor of NotificationLatency on this machine: the same thread hand-offs (library
// delivery thread, expert notification thread) to the same host sink, with nothing else.
void NotificationLatencyFloor(benchmark::State& a_rState) {
    tLatencyProbe l_probe;
    cHostNotificationSink* const l_pSink = l_probe.sink();
    tRelay l_notifier(
        [l_pSink] { l_pSink->OnItemEvent(nullptr, kKzSysEventItemChanged, nullptr); });
    std::atomic<int64_t> l_called{0};
    tRelay l_library([&l_notifier, &l_called] {
        l_called.store(std::chrono::steady_clock::now().time_since_epoch().count());
        l_notifier.post();
    });
    l_probe.run(
        a_rState,
        [&l_library] {
            l_library.post();
            return true;
        },
        [&l_called] { return l_called.load(); });
}
BENCHMARK(NotificationLatencyFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
