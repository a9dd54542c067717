// The plug-in under load as hosts use it: loaded through its shared library, on a copy of the demo
// machine, eight host threads enumerating and reading every item, one creating and deleting
// simulated chassis, one writing the local system's resource-manager selection, and a second
// host process (kzhost) creating chassis in the same data folder.
//
// It passes when no call hangs, every call answers one of the codes it is documented to give for
// such a request, and at the end the simulated chassis listed equal the records of the
// simulated-chassis file. Under the sanitizer presets both processes are checked as well. It
// runs for three seconds; QZ_SOAK_SECONDS sets another duration (a longer one needs a longer
// CTest timeout too, or the test run directly).
#include "source/createRavlKorbelExpert.h"

#include "platform/dynlib.h"
#include "platform/hresult.h"
#include "platform/kzsys/expert.h"

#include "tests/host/kzhost/kzhostRun.h"
#include "tests/support/ComRef.h"
#include "tests/support/DemoCopy.h"
#include "tests/support/ForeignPropertyBag.h"
#include "tests/support/RecordingItemSink.h"
#include "tests/support/RecordingNotificationSink.h"
#include "tests/support/TakeBstr.h"
#include "tests/support/TempFolder.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

using qztest::ComRef;
using qztest::take;

const std::string kDemo = QZ_DEMO_DIR;
constexpr const char16_t* kLocalSystem = u"Controller";
constexpr const char* kChassisModel = "QZ PXIe-1095";
constexpr int kReaders = 8;

constexpr ULONG kTagName = 0x101D000;
constexpr ULONG kTagModel = 0x1006000;
constexpr ULONG kTagSimulated = 0x1009000;
constexpr ULONG kTagLinkName = 0x1027000;
constexpr ULONG kTagResourceMethod = 0xB00B000;
constexpr ULONG kTagResourceManager = 0xB00D000;

std::chrono::seconds soakDuration() {
    const char* const l_pSetting = std::getenv("QZ_SOAK_SECONDS");
    const int l_seconds = l_pSetting != nullptr ? std::atoi(l_pSetting) : 0;
    return std::chrono::seconds(l_seconds > 0 ? l_seconds : 3);
}

std::string narrow(const std::u16string& a_text) {
    std::string l_text;
    for (const char16_t l_unit : a_text) {
        l_text += l_unit < 0x80 ? static_cast<char>(l_unit) : '?';
    }
    return l_text;
}

std::string codeText(HRESULT a_code) {
    char l_hex[16];
    std::snprintf(l_hex, sizeof l_hex, "0x%08X", static_cast<unsigned>(a_code));
    const char* const l_pName = qzplat::hresultName(a_code);
    return std::string(l_hex) + (l_pName != nullptr ? std::string(" ") + l_pName : "");
}

// Every answer outside the codes a call is documented to give, with the call and its item. Each
// call lists the codes documented for it with valid arguments on a machine that works: an item
// gone since its name was listed, a refresh that found nothing to copy or left a tag as it was,
// the refusal of a name written alone while its method is automatic. Out of memory, a library
// that fails, or a lock on a file not got in time have their codes too, but would be faults
// here.
class tAnswers {
public:
    // True when a_result is one of a_documented.
    bool check(const char* a_pCall, const std::u16string& a_item, HRESULT a_result,
               std::initializer_list<HRESULT> a_documented) {
        if (std::find(a_documented.begin(), a_documented.end(), a_result) != a_documented.end()) {
            return true;
        }
        fault(std::string(a_pCall) + "(" + narrow(a_item) + ") answered " + codeText(a_result));
        return false;
    }
    void fault(const std::string& a_what) {
        std::lock_guard l_guard(m_lock);
        // One line per kind of fault, with how often it came.
        ++m_faults[a_what];
    }
    std::map<std::string, int> faults() const {
        std::lock_guard l_guard(m_lock);
        return m_faults;
    }

private:
    mutable std::mutex m_lock;
    std::map<std::string, int> m_faults;
};

// What one thread is doing, for the watchdog's report.
struct tWorker {
    std::string role;
    std::atomic<const char*> doing{"starting"};
    std::atomic<long> rounds{0};
};

// Aborts the process, saying what each worker was doing, unless it is ended within the limit.
class tWatchdog {
public:
    tWatchdog(std::chrono::seconds a_limit, const std::deque<tWorker>& a_rWorkers)
        : m_thread([this, a_limit, &a_rWorkers] {
              std::unique_lock l_lock(m_lock);
              if (m_ended.wait_for(l_lock, a_limit, [this] { return m_done; })) {
                  return;
              }
              std::fprintf(stderr, "soak: still running after %lld s, a call seems to hang:\n",
                           static_cast<long long>(a_limit.count()));
              for (const tWorker& l_worker : a_rWorkers) {
                  std::fprintf(stderr, "  %s: %s (round %ld)\n", l_worker.role.c_str(),
                               l_worker.doing.load(), l_worker.rounds.load());
              }
              std::abort();
          }) {}
    ~tWatchdog() {
        {
            std::lock_guard l_guard(m_lock);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    tWatchdog(const tWatchdog&) = delete;
    tWatchdog& operator=(const tWatchdog&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

// The item names of the simulated-chassis file's records ("itemName" of each entry of
// "devices").
std::set<std::u16string> simChassisRecords(const std::string& a_path) {
    std::set<std::u16string> l_names;
    cJSON* const l_pRoot = cJSON_Parse(qztest::readTextFile(a_path).c_str());
    const cJSON* l_pRecord = nullptr;
    cJSON_ArrayForEach(l_pRecord, cJSON_GetObjectItem(l_pRoot, "devices")) {
        const char* const l_pName =
            cJSON_GetStringValue(cJSON_GetObjectItem(l_pRecord, "itemName"));
        if (l_pName != nullptr) {
            l_names.insert(
                std::u16string(l_pName, l_pName + std::char_traits<char>::length(l_pName)));
        }
    }
    cJSON_Delete(l_pRoot);
    return l_names;
}

std::vector<std::u16string> namesOf(IkzSysEnumStringList* a_pNames) {
    std::vector<std::u16string> l_names;
    BSTR l_name = nullptr;
    while (a_pNames->Next(1, &l_name, nullptr) == S_OK) {
        l_names.push_back(take(l_name));
    }
    return l_names;
}

std::vector<ULONG> tagsOf(IkzSysEnumPropertyTag* a_pTags) {
    std::vector<ULONG> l_tags;
    ULONG l_tag = 0;
    while (a_pTags->Next(1, &l_tag, nullptr) == S_OK) {
        l_tags.push_back(l_tag);
    }
    return l_tags;
}

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        // Everything the plug-in and the second process read, set before any thread runs.
        setenv("QZ_REGISTRY",
               qztest::registryWithResourceManager(m_folder, kDemo, "Hollin").c_str(), 1);
        setenv("QZ_COMMON_APPDATA", qztest::copyDemoData(m_folder, kDemo).c_str(), 1);
        setenv("QZ_LIBRARY_PATH", QZSIM_LIBRARY_DIR, 1);
        setenv("QZSIM_MACHINE", (kDemo + "/machine.json").c_str(), 1);
        m_module = qzplat::loadLibrary(kPlugin);
        ASSERT_NE(m_module, nullptr);
        const auto l_pfCreate = reinterpret_cast<tCreateRavlKorbelExpert>(
            qzplat::findSymbol(m_module, "createRavlKorbelExpert"));
        ASSERT_NE(l_pfCreate, nullptr);
        ASSERT_EQ(l_pfCreate(&m_pExpert), S_OK);
        ASSERT_EQ(m_pExpert->Initialize(), S_OK);
        IkzSysExpertPlugPlay* l_pPlugPlay = nullptr;
        ASSERT_EQ(m_pExpert->QueryInterface(IID_IkzSysExpertPlugPlay,
                                            reinterpret_cast<void**>(&l_pPlugPlay)),
                  S_OK);
        ASSERT_EQ(l_pPlugPlay->SetNotificationSink(m_sink.get()), S_OK);
        l_pPlugPlay->Release();
        ASSERT_EQ(m_pExpert->QueryInterface(IID_IkzSysExpertCreateDelete,
                                            reinterpret_cast<void**>(&m_pCreateDelete)),
                  S_OK);
    }
    void TearDown() override {
        if (m_pCreateDelete != nullptr) {
            m_pCreateDelete->Release();
        }
        if (m_pExpert != nullptr) {
            EXPECT_EQ(m_pExpert->Uninitialize(), S_OK);
            EXPECT_EQ(m_pExpert->Release(), 0u);
        }
        if (m_module != nullptr) {
            qzplat::freeLibrary(m_module);
        }
    }

    std::string simChassisFile() const {
        return m_folder / "appdata/Carvell/PXI/simChassis.config";
    }

    std::vector<std::u16string> itemNames() {
        IkzSysEnumStringList* l_pNames = nullptr;
        const HRESULT l_result = m_pExpert->EnumerateItemNames(&l_pNames);
        const ComRef<IkzSysEnumStringList> l_names(l_pNames);
        if (!m_answers.check("EnumerateItemNames", u"", l_result, {S_OK}) ||
            l_names.get() == nullptr) {
            return {};
        }
        return namesOf(l_names.get());
    }

    // Every value of a bag, read by its kind.
    void readBag(IkzSysPropertyBag4* a_pBag, const std::u16string& a_item) {
        IkzSysEnumPropertyTag* l_pTags = nullptr;
        if (!m_answers.check("GetPropertyTags", a_item, a_pBag->GetPropertyTags(&l_pTags),
                             {S_OK})) {
            return;
        }
        ComRef<IkzSysEnumPropertyTag> l_tags(l_pTags);
        for (const ULONG l_tag : tagsOf(l_tags.get())) {
            ULONG l_kind = 0;
            HRESULT l_result = a_pBag->GetPropertyType(l_tag, &l_kind);
            if (l_result == S_OK) {
                BOOL l_bool = FALSE;
                LONG l_long = 0;
                ULONG l_ulong = 0;
                double l_double = 0;
                GUID l_guid{};
                BSTR l_text = nullptr;
                kzSysAttrTimestampUTC l_stamp{};
                switch (l_kind) {
                case kKzSysKindBool:
                    l_result = a_pBag->GetBool(l_tag, &l_bool);
                    break;
                case kKzSysKindLong:
                    l_result = a_pBag->GetLong(l_tag, &l_long);
                    break;
                case kKzSysKindULong:
                    l_result = a_pBag->GetULong(l_tag, &l_ulong);
                    break;
                case kKzSysKindDouble:
                    l_result = a_pBag->GetDouble(l_tag, &l_double);
                    break;
                case kKzSysKindGuid:
                    l_result = a_pBag->GetGuid(l_tag, &l_guid);
                    break;
                case kKzSysKindString:
                    l_result = a_pBag->GetString(l_tag, &l_text);
                    take(l_text);
                    break;
                case kKzSysKindTimestamp:
                    l_result = a_pBag->GetTimestamp(l_tag, &l_stamp);
                    break;
                default:
                    m_answers.fault("a value of kind " + std::to_string(l_kind));
                    break;
                }
            }
            // A private copy: nothing can take a value out of it.
            m_answers.check("a value of the bag", a_item, l_result, {S_OK});
        }
    }

    // One reader's round: the names (from the item bags of an enumeration, or the names
    // alone), each item's properties, and its dynamic tags refreshed.
    void readEverything(tWorker& a_rWorker, bool a_ItemBags) {
        std::vector<std::u16string> l_names;
        if (a_ItemBags) {
            a_rWorker.doing = "EnumerateItems";
            qztest::RecordingItemSink l_sink;
            if (m_answers.check("EnumerateItems", u"", m_pExpert->EnumerateItems(&l_sink),
                                {S_OK})) {
                l_names = l_sink.names;
            }
        } else {
            a_rWorker.doing = "EnumerateItemNames";
            l_names = itemNames();
        }
        for (const std::u16string& l_name : l_names) {
            a_rWorker.doing = "GetItemProperties";
            IkzSysPropertyBag4* l_pBag = nullptr;
            HRESULT l_result = m_pExpert->GetItemProperties(l_name.c_str(), &l_pBag);
            const ComRef<IkzSysPropertyBag4> l_bag(l_pBag);
            // A simulated chassis may be gone since the names were taken.
            if (m_answers.check("GetItemProperties", l_name, l_result, {S_OK, KZ_E_NO_SUCH_ITEM}) &&
                l_bag.get() != nullptr) {
                readBag(l_bag.get(), l_name);
            }
            a_rWorker.doing = "GetDynamicPropertyTags";
            IkzSysEnumPropertyTag* l_pDynamic = nullptr;
            l_result = m_pExpert->GetDynamicPropertyTags(l_name.c_str(), &l_pDynamic);
            std::vector<ULONG> l_tags;
            {
                const ComRef<IkzSysEnumPropertyTag> l_dynamic(l_pDynamic);
                if (!m_answers.check("GetDynamicPropertyTags", l_name, l_result,
                                     {S_OK, S_FALSE, KZ_E_NO_SUCH_ITEM}) ||
                    l_dynamic.get() == nullptr) {
                    continue;
                }
                l_tags = tagsOf(l_dynamic.get());
            }
            a_rWorker.doing = "RefreshItemProperties";
            IkzSysPropertyBag4* l_pRefreshed = nullptr;
            l_result = m_pExpert->RefreshItemProperties(
                l_name.c_str(), static_cast<ULONG>(l_tags.size()), l_tags.data(), &l_pRefreshed);
            // Nothing to copy still hands out an (empty) bag.
            ComRef<IkzSysPropertyBag4> l_refreshed(l_pRefreshed);
            if (m_answers.check("RefreshItemProperties", l_name, l_result,
                                {S_OK, S_FALSE, KZ_E_NO_SUCH_ITEM, KZ_E_NO_SUCH_PROPERTY}) &&
                l_refreshed.get() != nullptr) {
                readBag(l_refreshed.get(), l_name);
            }
        }
    }

    // Creates a simulated chassis providing "PXI<a_number>" as a host does: the creation tags
    // asked first. Its item name, or empty.
    std::u16string createChassis(int a_number) {
        ComRef<qztest::ForeignPropertyBag> l_request(qztest::ForeignPropertyBag::create());
        const std::string l_link = "PXI" + std::to_string(a_number);
        l_request->SetBool(kTagSimulated, TRUE);
        l_request->SetString(kTagModel, std::u16string(kChassisModel, kChassisModel + 12).c_str());
        l_request->SetString(kTagLinkName, std::u16string(l_link.begin(), l_link.end()).c_str());
        const std::u16string l_what(l_link.begin(), l_link.end());
        IkzSysEnumPropertyTag* l_pTags = nullptr;
        const HRESULT l_asked = m_pCreateDelete->GetCreationTags(l_request.get(), &l_pTags);
        const ComRef<IkzSysEnumPropertyTag> l_tags(l_pTags);
        m_answers.check("GetCreationTags", l_what, l_asked, {S_OK});
        IkzSysPropertyBag4* l_pCreated = nullptr;
        const HRESULT l_result = m_pCreateDelete->CreateItem(l_request.get(), nullptr, &l_pCreated);
        const ComRef<IkzSysPropertyBag4> l_created(l_pCreated);
        if (!m_answers.check("CreateItem", l_what, l_result, {S_OK}) ||
            l_created.get() == nullptr) {
            return {};
        }
        BSTR l_name = nullptr;
        if (!m_answers.check("the created chassis' name", l_what,
                             l_created->GetString(kTagName, &l_name), {S_OK})) {
            return {};
        }
        return take(l_name);
    }

    void deleteChassis(const std::u16string& a_name) {
        ULONG l_result = 0;
        m_answers.check("DeleteItem", a_name,
                        m_pCreateDelete->DeleteItem(a_name.c_str(), 0, &l_result), {S_OK});
    }

    // The simulated chassis of this process: created, and deleted again once three are left.
    // Every eighth round also deletes those of the second process listed by then, so that the
    // file does not grow without end.
    void createAndDelete(tWorker& a_rWorker, std::deque<std::u16string>& a_rLive) {
        a_rWorker.doing = "CreateItem";
        const std::u16string l_name = createChassis(1000 + static_cast<int>(a_rWorker.rounds));
        if (!l_name.empty()) {
            a_rLive.push_back(l_name);
        }
        if (a_rLive.size() > 3) {
            a_rWorker.doing = "DeleteItem";
            deleteChassis(a_rLive.front());
            a_rLive.pop_front();
        }
        if (a_rWorker.rounds % 8 != 7) {
            return;
        }
        a_rWorker.doing = "EnumerateItemNames";
        for (const std::u16string& l_other : itemNames()) {
            if (m_hardware.count(l_other) == 0 &&
                std::find(a_rLive.begin(), a_rLive.end(), l_other) == a_rLive.end()) {
                a_rWorker.doing = "DeleteItem of the second process' chassis";
                deleteChassis(l_other);
            }
        }
    }

    // One write of the local system's selection, validated and applied as a host does it on a
    // copy of the item's properties.
    using tValue = std::variant<ULONG, std::u16string>;
    struct tWrite {
        std::vector<std::pair<ULONG, tValue>> values;
        HRESULT validation;
    };
    void writeSelection(tWorker& a_rWorker, const tWrite& a_rWrite) {
        a_rWorker.doing = "GetItemProperties";
        IkzSysPropertyBag4* l_pBag = nullptr;
        const HRESULT l_read = m_pExpert->GetItemProperties(kLocalSystem, &l_pBag);
        IkzSysPropertyBag4* l_pCopy = nullptr;
        {
            const ComRef<IkzSysPropertyBag4> l_bag(l_pBag);
            if (!m_answers.check("GetItemProperties", kLocalSystem, l_read, {S_OK}) ||
                l_bag.get() == nullptr ||
                !m_answers.check("Clone", kLocalSystem, l_bag->Clone(&l_pCopy), {S_OK})) {
                return;
            }
        }
        const ComRef<IkzSysPropertyBag4> l_written(l_pCopy);
        l_written->ClearModifiedTags();
        for (const auto& [l_tag, l_value] : a_rWrite.values) {
            if (const ULONG* const l_pNumber = std::get_if<ULONG>(&l_value)) {
                l_written->SetULong(l_tag, *l_pNumber);
            } else {
                l_written->SetString(l_tag, std::get<std::u16string>(l_value).c_str());
            }
        }
        a_rWorker.doing = "SetItemProperties";
        IkzSysEnumPropertyTag* l_pAccepted = nullptr;
        BSTR l_message = nullptr;
        const HRESULT l_validated =
            m_pExpert->SetItemProperties(kLocalSystem, l_written.get(), &l_pAccepted, &l_message);
        take(l_message);
        if (l_pAccepted != nullptr) {
            l_pAccepted->Release();
        }
        // A name written alone while its method is automatic is refused, as documented.
        if (!m_answers.check("SetItemProperties", kLocalSystem, l_validated,
                             {a_rWrite.validation}) ||
            l_validated != S_OK) {
            return;
        }
        a_rWorker.doing = "ApplyItemProperties";
        ULONG l_flag = 0;
        m_answers.check("ApplyItemProperties", kLocalSystem,
                        m_pExpert->ApplyItemProperties(kLocalSystem, l_written.get(), &l_flag),
                        {S_OK});
    }

    // Batches of five creations by kzhost, one process after the other.
    void runSecondHost(tWorker& a_rWorker, const std::atomic<bool>& a_rStop) {
        const qztest::KzhostRunner l_runner(m_folder, QZ_PLUGIN_PATH, "none");
        int l_number = 5000;
        do {
            std::string l_arguments;
            for (int l_index = 0; l_index < 5; ++l_index, ++l_number) {
                l_arguments += std::string(l_index == 0 ? "" : " -- ") + "create-chassis '" +
                               kChassisModel + "' PXI" + std::to_string(l_number);
            }
            a_rWorker.doing = "kzhost create-chassis";
            const qztest::tKzhostRun l_run = l_runner.run(l_arguments);
            if (l_run.exit != 0) {
                // The numbers left out, so that one fault is one line.
                m_answers.fault("kzhost create-chassis, five at a time, exited with " +
                                std::to_string(l_run.exit) + ": " + l_run.err);
            }
            ++a_rWorker.rounds;
        } while (!a_rStop);
    }

    const std::u16string kPlugin = [] {
        const std::string l_path = QZ_PLUGIN_PATH;
        return std::u16string(l_path.begin(), l_path.end());
    }();
    qztest::TempFolder m_folder;
    qzplat::tModule m_module = nullptr;
    IkzSysExpert3* m_pExpert = nullptr;
    IkzSysExpertCreateDelete* m_pCreateDelete = nullptr;
    ComRef<qztest::RecordingNotificationSink> m_sink{qztest::RecordingNotificationSink::create()};
    tAnswers m_answers;
    // The items listed at the start that are not simulated chassis; not changed once the
    // threads run.
    std::set<std::u16string> m_hardware;
};

TEST_F(Soak, HostsAtOnceAndASecondProcess) {
    // The items that are not simulated chassis: listed at the start without a record.
    const std::set<std::u16string> l_recordsBefore = simChassisRecords(simChassisFile());
    for (const std::u16string& l_name : itemNames()) {
        if (l_recordsBefore.count(l_name) == 0) {
            m_hardware.insert(l_name);
        }
    }
    const std::set<std::u16string>& l_hardware = m_hardware;
    ASSERT_EQ(l_hardware.count(kLocalSystem), 1u);

    const std::vector<tWrite> l_writes = {
        {{{kTagResourceMethod, ULONG{2}}, {kTagResourceManager, u"Hollin"}}, S_OK},
        {{{kTagResourceManager, u"Carvell"}}, S_OK},
        {{{kTagResourceMethod, ULONG{1}}}, S_OK},
        {{{kTagResourceManager, u"Hollin"}}, KZ_E_NOT_ALLOWED},
    };
    const std::chrono::seconds l_duration = soakDuration();
    std::deque<tWorker> l_workers;
    std::atomic<bool> l_stop{false};
    std::vector<std::thread> l_threads;
    std::deque<std::u16string> l_live;
    {
        // Generous: a round takes well under a second even under a sanitizer.
        const tWatchdog l_watchdog(l_duration + std::chrono::seconds(120), l_workers);
        const auto l_start = [&](std::string a_role, std::function<void(tWorker&)> a_round) {
            tWorker& l_worker = l_workers.emplace_back();
            l_worker.role = std::move(a_role);
            l_threads.emplace_back([&l_worker, &l_stop, a_round] {
                // Each role does at least one round, however short the soak.
                do {
                    a_round(l_worker);
                    ++l_worker.rounds;
                } while (!l_stop);
                l_worker.doing = "done";
            });
        };
        for (int l_index = 0; l_index < kReaders; ++l_index) {
            l_start("reader " + std::to_string(l_index), [this, l_index](tWorker& a_rWorker) {
                readEverything(a_rWorker, l_index % 2 != 0);
            });
        }
        l_start("creator", [&](tWorker& a_rWorker) { createAndDelete(a_rWorker, l_live); });
        l_start("selection writer", [&](tWorker& a_rWorker) {
            writeSelection(a_rWorker, l_writes[a_rWorker.rounds % l_writes.size()]);
        });
        tWorker& l_secondHost = l_workers.emplace_back();
        l_secondHost.role = "second process";
        l_threads.emplace_back([&] {
            runSecondHost(l_secondHost, l_stop);
            l_secondHost.doing = "done";
        });

        std::this_thread::sleep_for(l_duration);
        l_stop = true;
        for (std::thread& l_thread : l_threads) {
            l_thread.join();
        }
    }
    for (const tWorker& l_worker : l_workers) {
        std::printf("soak: %s: %ld rounds\n", l_worker.role.c_str(), l_worker.rounds.load());
        EXPECT_GT(l_worker.rounds.load(), 0) << l_worker.role;
    }

    // What an enumeration lists now is what the file holds, the hardware items aside.
    const std::vector<std::u16string> l_listed = itemNames();
    std::set<std::u16string> l_simulated;
    for (const std::u16string& l_name : l_listed) {
        if (l_hardware.count(l_name) == 0) {
            l_simulated.insert(l_name);
        }
    }
    const std::set<std::u16string> l_records = simChassisRecords(simChassisFile());
    std::printf("soak: %zu simulated chassis at the end, %zu host events\n", l_records.size(),
                m_sink->events().size());
    EXPECT_EQ(l_simulated, l_records);
    for (const std::u16string& l_name : l_live) {
        EXPECT_EQ(l_records.count(l_name), 1u) << narrow(l_name);
    }
    EXPECT_EQ(std::set<std::u16string>(l_listed.begin(), l_listed.end()).size(),
              l_hardware.size() + l_records.size());
    for (const auto& [l_fault, l_count] : m_answers.faults()) {
        ADD_FAILURE() << l_fault << " (" << l_count << " times)";
    }
}

} // namespace
