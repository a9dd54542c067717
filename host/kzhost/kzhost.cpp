/*
 * Runs the kzhost command line: it turns the arguments into checked invocations, opens one plug-in
 * session and runs the commands in it in order. parseOptions fills tOptions, tSession loads and
 * initialises the expert, and the command functions work on the session and report through
 * tOutput, as text lines or as a cJSON tree. Failures travel as exceptions, tUsageError for exit
 * status 2 and tFailure for 1, which runKzhost turns into messages. Item events reach tOutput
 * through the sink's listener on the plug-in's thread, so the output must outlive the session.
 */
#include "host/kzhost/kzhost.h"

#include "host/cHostBinaryImage.h"
#include "host/cHostPropertyBag.h"
#include "host/cHostSinks.h"
#include "host/cPlugin.h"
#include "host/hostText.h"
#include "host/machineSettings.h"
#include "host/tBstr.h"
#include "host/tComRef.h"
#include "host/tPropertyValue.h"

#include "platform/hresult.h"
#include "platform/utf.h"

#include <algorithm>
#include <chrono>
#include <cjson/cJSON.h>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qzhost {
namespace {

// Written by hand beside kCommands and parseOptions, so a change to a command, its argument counts
// or an option needs a matching change here.
constexpr char kUsage[] =
    R"(Usage: kzhost [OPTION...] COMMAND [ARGUMENT...] [-- COMMAND [ARGUMENT...]]...

Loads the plug-in, initialises it against a machine, lists its items once and runs the commands
in order in that one session, so that what lives only as long as the process (a trigger session,
what a simulated device was written) carries from one command to the next. A lone "--" stands
between two commands; the run stops at the first command that fails, with its exit status.
Item events that the plug-in reports while a command runs are shown as they arrive.

Options:
  --plugin FILE     the plug-in library (default: the build tree's libqzravelin.so)
  --machine FILE    the machine's settings, NAME=value lines as in demo.env (default: the
                    staged demo machine's demo.env); "none" keeps the environment as it is
  --json            one JSON document on standard output instead of text: the command's result,
                    or an array of the results of the commands that ran, each with its events
  --settle MS       after each command, wait until no event came for MS milliseconds (100)
  -h, --help        this text

Commands:
  info                          the expert's identity
  items                         the names of the items
  show [ITEM [TAG...]]          properties by tag with kind and value (every item without ITEM),
                                read as a host reads them: the item's dynamic tags refreshed
  refresh ITEM [TAG...]         refresh those tags (every tag the item holds without TAG) and
                                show the result and what came back
  set ITEM TAG=[KIND:]VALUE...  validate, then apply property writes made on a copy of the
                                item's properties as show reads them; KIND is one of bool, i32,
                                u32, double, guid, string, timestamp (YYYY-MM-DDTHH:MM:SSZ), by
                                default the kind the item holds for the tag
  create-chassis MODEL LINK     create a simulated chassis of a chassis model, providing LINK
  delete-chassis ITEM [--check] delete a simulated chassis (--check: only the checks)
  selftest ITEM [TYPE]          run a self-test (type 0 unless given)
  reset ITEM [TYPE]             reset an item (type 0 unless given)
  firmware ITEM (--version VERSION | --file FILE) [--force] [--timeout SECONDS]
                                update firmware from the catalogue or from an image file, and
                                follow the update until it ends or waits for the device (120
                                seconds unless given)
  watch SECONDS                 show the events that arrive during that time

Example: kzhost set PXI1 0xB036000=true -- set PXI1 0xB034003=0x201 -- show PXI1

Exit status: 0 done, 1 a host call failed or was refused, 2 bad command line; for several
commands, that of the first one that failed.
)";

// Tags the host reads to name what it shows.
constexpr ULONG kTagItemName = 0x101D000;
// This tag and the three after it are written into the creation request of commandCreateChassis,
// with kMakerName as the vendor.
constexpr ULONG kTagVendor = 0x1004000;
constexpr ULONG kTagModel = 0x1006000;
constexpr ULONG kTagSimulated = 0x1009000;
constexpr ULONG kTagLinkName = 0x1027000;
constexpr char kMakerName[] = "Carvell";

// Firmware update methods and the states that mean an update is still under way.
constexpr ULONG kUpdateFromFile = 1;
constexpr ULONG kUpdateFromCatalogue = 2;
// Passed to DeleteItem in place of 0 when the user gave --check.
constexpr ULONG kDeleteCheckOnly = 0xFFFFFFFF;

struct tCommand;
using tArguments = std::vector<std::string>;

// One command of the command line with its arguments.
struct tInvocation {
    const tCommand* pCommand = nullptr;
    std::string name;
    tArguments arguments;
};

// The defaults for the plug-in and the machine are macros set by the build. Once parseOptions has
// returned true, commands holds at least one entry, which runKzhost relies on when it calls
// front().
struct tOptions {
    std::string plugin = KZHOST_DEFAULT_PLUGIN;
    std::string machine = KZHOST_DEFAULT_MACHINE;
    bool json = false;
    int settleMs = 100;
    std::vector<tInvocation> commands;
};

// A mistake in what the user typed. parseOptions throws it before the plug-in is loaded, but
// commands throw it too, for arguments that they parse themselves, such as a tag or a value.
struct tUsageError {
    std::string text;
};

// A host call that failed or refused, with the expert's message when it gave one; or a failure
// of the host itself (code 0).
struct tFailure {
    // Names the call or step for the message; runKzhost appends " failed" to it.
    std::string operation;
    HRESULT code = S_OK;
    std::string message;
};

// Throws for failure codes and hands success codes back. S_FALSE is a success code, so it passes
// through and callers that give it a meaning, such as tItemView::refresh and commandCreateChassis,
// must compare the returned value themselves.
HRESULT check(const std::string& a_operation, HRESULT a_result, const std::string& a_message = {}) {
    if (FAILED(a_result)) {
        throw tFailure{a_operation, a_result, a_message};
    }
    return a_result;
}

// "GetItemProperties(PXISystemController)": the call and the item it was about.
std::string on(const char* a_operation, const std::string& a_item) {
    return std::string(a_operation) + "(" + a_item + ")";
}

ULONG parseCount(const std::string& a_text, const char* a_what) {
    // Parsed as 64 bits so that the range test sees the real number: 4294967295 is accepted, while
    // 4294967296 and -1 are refused with the same message as text that is no number.
    const auto l_value = parseInteger<int64_t>(a_text);
    if (!l_value || *l_value < 0 || *l_value > 0xFFFFFFFF) {
        throw tUsageError{"\"" + a_text + "\" is not a " + a_what};
    }
    return static_cast<ULONG>(*l_value);
}

// Plain lines as they come, or one JSON document at the end: the result of the one command, or
// an array of the results of the commands that ran. Each result holds the events that came while
// its command ran. Events arrive on the plug-in's thread, so every write is under the lock.
class tOutput {
public:
    // a_several comes from the number of commands asked for, not the number that ran, so a run of
    // two commands that stops at the first still prints an array.
    tOutput(bool a_json, bool a_several)
        : m_json(a_json), m_several(a_several), m_pResults(cJSON_CreateArray()),
          m_pEvents(cJSON_CreateArray()) {}
    ~tOutput() {
        // Results already closed belong to m_pResults. m_pResult is still set here just when
        // finish() was not reached, and cJSON_Delete accepts null.
        cJSON_Delete(m_pResults);
        cJSON_Delete(m_pResult);
        cJSON_Delete(m_pEvents);
    }
    tOutput(const tOutput&) = delete;
    tOutput& operator=(const tOutput&) = delete;

    bool json() const { return m_json; }
    // The result of the command that runs.
    cJSON* root() { return m_pResult; }

    // Starts the result of the next command; the events so far belong to the one before.
    void begin(const std::string& a_command) {
        // On the first call there is no result to close, so events that came before it stay in
        // m_pEvents and go to the first command.
        close();
        m_pResult = cJSON_CreateObject();
        cJSON_AddStringToObject(m_pResult, "command", a_command.c_str());
    }

    // Does nothing in JSON mode, so commands can call it unconditionally next to building their
    // JSON.
    void line(const std::string& a_text) {
        if (!m_json) {
            std::lock_guard l_guard(m_mutex);
            std::printf("%s\n", a_text.c_str());
            // Flushed per line so that progress shows at once even when standard output is a pipe
            // or a file.
            std::fflush(stdout);
        }
    }
    // Goes to standard error in both modes, which keeps standard output a single JSON document
    // under --json.
    void error(const std::string& a_text) {
        std::lock_guard l_guard(m_mutex);
        std::fprintf(stderr, "kzhost: %s\n", a_text.c_str());
    }

    // Called from the listener that tSession::open installs. In JSON mode the event is kept until
    // close() attaches it to a result; in text mode it is printed right away, for example "event:
    // item added: PXI1 PXI2".
    void event(const tItemEvent& a_event) {
        std::lock_guard l_guard(m_mutex);
        if (m_json) {
            cJSON* l_pEvent = cJSON_CreateObject();
            cJSON_AddNumberToObject(l_pEvent, "code", a_event.code);
            cJSON_AddStringToObject(l_pEvent, "event", eventName(a_event.code).c_str());
            cJSON* l_pNames = cJSON_AddArrayToObject(l_pEvent, "names");
            for (const std::u16string& l_name : a_event.names) {
                cJSON_AddItemToArray(l_pNames, cJSON_CreateString(qzplat::toUtf8(l_name).c_str()));
            }
            cJSON_AddItemToArray(m_pEvents, l_pEvent);
            return;
        }
        std::string l_text = "event: " + eventName(a_event.code) + ":";
        for (const std::u16string& l_name : a_event.names) {
            l_text += " " + qzplat::toUtf8(l_name);
        }
        std::printf("%s\n", l_text.c_str());
        std::fflush(stdout);
    }

    // Prints the JSON document (a no-op for text).
    void finish() {
        // Must come before the lock below: close() takes the same mutex, and std::mutex cannot be
        // locked twice by one thread.
        close();
        if (!m_json) {
            return;
        }
        std::lock_guard l_guard(m_mutex);
        // For a single command the array's one element is printed without the array around it.
        // With no result, or when cJSON_Print gives null, "{}" is printed so that the output still
        // parses.
        cJSON* const l_pDocument = m_several ? m_pResults : cJSON_GetArrayItem(m_pResults, 0);
        char* l_pText = l_pDocument != nullptr ? cJSON_Print(l_pDocument) : nullptr;
        std::printf("%s\n", l_pText != nullptr ? l_pText : "{}");
        std::fflush(stdout);
        cJSON_free(l_pText);
    }

private:
    // Ends the result of the command that ran with the events that came.
    void close() {
        // Makes a second call harmless: finish() may run when begin() has not started anything
        // new.
        if (m_pResult == nullptr) {
            return;
        }
        std::lock_guard l_guard(m_mutex);
        // Swaps in an empty array under the lock, so an event that arrives just afterwards lands
        // in the new array and counts towards the next command.
        cJSON_AddItemToObject(m_pResult, "events", std::exchange(m_pEvents, cJSON_CreateArray()));
        // Ownership of the result moves to m_pResults, and m_pResult becomes null so that the
        // destructor does not delete it twice.
        cJSON_AddItemToArray(m_pResults, std::exchange(m_pResult, nullptr));
    }

    // Guards the two output streams and m_pEvents, which the command thread and the plug-in's
    // thread share.
    std::mutex m_mutex;
    const bool m_json;
    const bool m_several;
    cJSON* m_pResults;
    cJSON* m_pResult = nullptr;
    cJSON* m_pEvents;
};

// Writes the same three keys for known and unknown codes, so a reader of the JSON need not test
// for them: an unknown code has an empty name and the meaning "unknown code".
void addHResult(cJSON* a_pObject, HRESULT a_code) {
    cJSON_AddStringToObject(a_pObject, "hresult", hresultHex(a_code).c_str());
    const char* l_pName = qzplat::hresultName(a_code);
    const char* l_pMeaning = qzplat::hresultMeaning(a_code);
    cJSON_AddStringToObject(a_pObject, "name", l_pName != nullptr ? l_pName : "");
    cJSON_AddStringToObject(a_pObject, "meaning",
                            l_pMeaning != nullptr ? l_pMeaning : "unknown code");
}

// The plug-in loaded, its expert created and initialised, the host's sink set; undone in the
// reverse order, the plug-in unloaded last.
class tSession {
public:
    // Loads the plug-in and creates the expert.
    explicit tSession(const tOptions& a_rOptions) {
        std::string l_error;
        // The settings are applied before the library is loaded, so the plug-in's code runs with
        // them from the start. "none" skips this step.
        if (a_rOptions.machine != "none" && !applySettingsFile(a_rOptions.machine, l_error)) {
            throw tFailure{"reading the machine's settings", S_OK, l_error};
        }
        m_plugin = cPlugin::load(a_rOptions.plugin, l_error);
        if (!m_plugin) {
            throw tFailure{"loading the plug-in", S_OK, l_error};
        }
        // If this throws, ~tSession does not run, but the members already built are destroyed, and
        // that unloads the library.
        check(kCreateExpertName, m_plugin->createExpert(m_expert.out()));
    }

    // Initialises the expert, lists its items once as a host builds its tree (so that the
    // simulated chassis of the file are known to the commands), then hands it the host's sink,
    // which shows each event from then on.
    void open(tOutput& a_rOutput) {
        // Kept apart from the constructor so that a failure in here finds a complete object, whose
        // destructor then undoes the steps that were reached.
        check("Initialize", m_expert->Initialize());
        // Set only after success: the destructor must not call Uninitialize on an expert whose
        // Initialize failed.
        m_initialized = true;
        tComRef<IkzSysEnumStringList> l_names;
        check("EnumerateItemNames", m_expert->EnumerateItemNames(l_names.out()));
        m_sink = tComRef<cHostNotificationSink>(cHostNotificationSink::create(
            [&a_rOutput](const tItemEvent& a_rEvent) { a_rOutput.event(a_rEvent); }));
        // The sink's create() answers null instead of throwing when memory runs out.
        if (!m_sink) {
            throw tFailure{"creating the notification sink", E_OUTOFMEMORY, {}};
        }
        tComRef<IkzSysExpertPlugPlay> l_plugPlay(
            query<IkzSysExpertPlugPlay>(IID_IkzSysExpertPlugPlay));
        check("SetNotificationSink", l_plugPlay->SetNotificationSink(m_sink.get()));
    }

    // The order matters. Uninitialize needs the live expert, and the sink's own reference is held
    // until the expert is released, so events reported during the shutdown still find it. The
    // library goes last, with the member m_plugin.
    ~tSession() {
        if (m_initialized) {
            m_expert->Uninitialize();
        }
        m_expert.reset();
        m_sink.reset();
    }
    tSession(const tSession&) = delete;
    tSession& operator=(const tSession&) = delete;

    IkzSysExpert3* expert() const { return m_expert.get(); }

    // Another interface of the expert, with one reference for the caller.
    template <class T> T* query(REFIID a_iid) const {
        void* l_p = nullptr;
        check("QueryInterface", m_expert->QueryInterface(a_iid, &l_p));
        return static_cast<T*>(l_p);
    }

    // Waits until no event came for a_ms milliseconds.
    void settle(int a_ms) const {
        // There is no sink when open() failed before creating one; then no event can arrive and
        // there is nothing to wait for.
        if (!m_sink) {
            return;
        }
        size_t l_count = m_sink->eventCount();
        // Each new event starts the wait afresh. With a_ms 100 and one event after 60 ms, the
        // first wait ends at 60 and the second runs out at about 160. Reading eventCount() again
        // counts several events that came together as one step. A steady stream with gaps shorter
        // than a_ms keeps this loop going, and a_ms 0 skips it.
        while (a_ms > 0 && m_sink->waitForEvents(l_count + 1, std::chrono::milliseconds(a_ms))) {
            l_count = m_sink->eventCount();
        }
    }
    void wait(std::chrono::milliseconds a_time) const {
        if (!m_sink) {
            std::this_thread::sleep_for(a_time);
            return;
        }
        // Asks for a count that cannot be reached, so the call lasts the whole a_time however many
        // events come. The listener shows them meanwhile.
        m_sink->waitForEvents(static_cast<size_t>(-1), a_time);
    }

private:
    // Declared first so that it is destroyed last: the expert's code lives in this library and
    // must stay loaded until the expert's last reference is gone.
    std::unique_ptr<cPlugin> m_plugin;
    tComRef<IkzSysExpert3> m_expert;
    tComRef<cHostNotificationSink> m_sink;
    bool m_initialized = false;
};

std::u16string wide(const std::string& a_text) {
    return qzplat::toUtf16(a_text);
}

std::string itemName(IkzSysPropertyBag4* a_pBag) {
    tBstr l_name;
    // The result code is not looked at; a name left null is what selects the "(no name)" text.
    a_pBag->GetString(kTagItemName, l_name.out());
    return l_name.isNull() ? std::string("(no name)") : l_name.utf8();
}

std::string propertyLine(const tProperty& a_property) {
    char l_head[64];
    // The padding lines the values up: a tag is at most 10 characters ("0x" and eight digits) in a
    // column of 11. Kind 0 means the kind is not known and shows as "-".
    std::snprintf(l_head, sizeof l_head, "  %-11s %-9s ", tagText(a_property.tag).c_str(),
                  a_property.kind == 0 ? "-" : kindName(a_property.kind).c_str());
    if (a_property.value) {
        return l_head + valueText(*a_property.value);
    }
    return l_head + std::string("(cannot be read: ") + hresultText(a_property.result) + ")";
}

// Gives a new object that the caller must attach to a tree or delete. It holds either "value" or
// "error", and "kind" is left out when it is 0.
cJSON* propertyJson(const tProperty& a_property) {
    cJSON* l_pProperty = cJSON_CreateObject();
    cJSON_AddStringToObject(l_pProperty, "tag", tagText(a_property.tag).c_str());
    if (a_property.kind != 0) {
        cJSON_AddStringToObject(l_pProperty, "kind", kindName(a_property.kind).c_str());
    }
    if (a_property.value) {
        cJSON_AddItemToObject(l_pProperty, "value", valueJson(*a_property.value));
    } else {
        cJSON* l_pError = cJSON_AddObjectToObject(l_pProperty, "error");
        addHResult(l_pError, a_property.result);
    }
    return l_pProperty;
}

// The properties under the item's name.
void showProperties(tOutput& a_rOutput, cJSON* a_pItems, const std::string& a_name,
                    const std::vector<tProperty>& a_properties) {
    // The text line and the JSON item are both produced here; line() drops the text in JSON mode,
    // and in text mode the JSON is built but not printed.
    a_rOutput.line(a_name);
    cJSON* l_pItem = cJSON_CreateObject();
    cJSON_AddStringToObject(l_pItem, "name", a_name.c_str());
    cJSON* l_pProperties = cJSON_AddArrayToObject(l_pItem, "properties");
    for (const tProperty& l_property : a_properties) {
        a_rOutput.line(propertyLine(l_property));
        cJSON_AddItemToArray(l_pProperties, propertyJson(l_property));
    }
    cJSON_AddItemToArray(a_pItems, l_pItem);
}

// Every property of the bag in the bag's order, or the tags asked for in that order.
std::vector<tProperty> bagProperties(IkzSysPropertyBag4* a_pBag, const std::vector<ULONG>& a_tags) {
    std::vector<tProperty> l_properties;
    // An empty tag list stands for "everything", so a failure to list the bag's tags throws. With
    // tags given, each yields one entry, and a value that cannot be read is shown with its error
    // while the command goes on.
    if (a_tags.empty()) {
        HRESULT l_result = S_OK;
        l_properties = readProperties(a_pBag, l_result);
        check("GetPropertyTags", l_result);
    } else {
        for (ULONG l_tag : a_tags) {
            l_properties.push_back(readProperty(a_pBag, l_tag));
        }
    }
    return l_properties;
}

// One item's properties (all, or the tags asked for in that order) under its name.
void showBag(tOutput& a_rOutput, cJSON* a_pItems, IkzSysPropertyBag4* a_pBag,
             const std::vector<ULONG>& a_tags) {
    showProperties(a_rOutput, a_pItems, itemName(a_pBag), bagProperties(a_pBag, a_tags));
}

// An item as a host reads it: its bag, and the values of its dynamic tags refreshed before each
// read, because the bag may hold them as they were when they were last read.
class tItemView {
public:
    // The item's bag from the expert.
    static tItemView read(IkzSysExpert3* a_pExpert, const std::string& a_item) {
        // The refresh happens once, here. A view is a snapshot, and seeing later changes takes a
        // new view, as commandSet does after applying.
        tItemView l_view;
        check(on("GetItemProperties", a_item),
              a_pExpert->GetItemProperties(wide(a_item).c_str(), l_view.m_bag.out()));
        l_view.refresh(a_pExpert, a_item);
        return l_view;
    }
    // A bag the expert handed over (an enumeration), under the name it holds.
    static tItemView of(IkzSysExpert3* a_pExpert, IkzSysPropertyBag4* a_pBag) {
        tItemView l_view;
        // The view releases its bag when it ends, while the enumeration's sink releases the same
        // bag as well, so the view needs a reference of its own.
        a_pBag->AddRef();
        l_view.m_bag = tComRef<IkzSysPropertyBag4>(a_pBag);
        tBstr l_name;
        // The refresh addresses the item by name, so a bag without a name is shown with the values
        // it came with.
        if (SUCCEEDED(a_pBag->GetString(kTagItemName, l_name.out())) && !l_name.isNull()) {
            l_view.refresh(a_pExpert, l_name.utf8());
        }
        return l_view;
    }

    std::string name() const { return itemName(m_bag.get()); }

    // Every property in the bag's order, or the tags asked for in that order; a refreshed value
    // in place of the bag's. Tags the refresh gave beyond the bag's come last.
    std::vector<tProperty> properties(const std::vector<ULONG>& a_tags = {}) const {
        std::vector<tProperty> l_properties = bagProperties(m_bag.get(), a_tags);
        if (!m_refreshed) {
            return l_properties;
        }
        HRESULT l_listed = S_OK;
        for (tProperty& l_fresh : readProperties(m_refreshed.get(), l_listed)) {
            // Merges by tag. If the bag lists tags 1, 2, 3 and the refresh gave 2 and 4, the
            // result is 1, fresh 2, 3, 4. When the user asked for tags 1 and 2, the fresh 4 is
            // dropped instead of appended. The whole entry is replaced, so an error from reading
            // the refreshed value also takes the place of the old value.
            const auto l_stale = std::find_if(
                l_properties.begin(), l_properties.end(),
                [&l_fresh](const tProperty& a_property) { return a_property.tag == l_fresh.tag; });
            if (l_stale != l_properties.end()) {
                *l_stale = std::move(l_fresh);
            } else if (a_tags.empty()) {
                l_properties.push_back(std::move(l_fresh));
            }
        }
        // l_listed was filled when the loop's range was read; it is tested after the loop, and a
        // failure throws before the list is returned.
        check("GetPropertyTags", l_listed);
        return l_properties;
    }

private:
    tItemView() = default;

    // GetDynamicPropertyTags, then RefreshItemProperties of those tags. An item without dynamic
    // tags, or whose bag holds none of them, has nothing refreshed.
    void refresh(IkzSysExpert3* a_pExpert, const std::string& a_item) {
        const std::u16string l_item = wide(a_item);
        tComRef<IkzSysEnumPropertyTag> l_tags;
        const HRESULT l_listed =
            check(on("GetDynamicPropertyTags", a_item),
                  a_pExpert->GetDynamicPropertyTags(l_item.c_str(), l_tags.out()));
        const std::vector<ULONG> l_dynamic = drainTags(l_tags.get());
        // check() lets S_FALSE through, so it is tested here, and m_refreshed stays null.
        if (l_listed == S_FALSE || l_dynamic.empty()) {
            return;
        }
        const HRESULT l_refreshed =
            a_pExpert->RefreshItemProperties(l_item.c_str(), static_cast<ULONG>(l_dynamic.size()),
                                             l_dynamic.data(), m_refreshed.out());
        // The one failure that is not an error here: the item has dynamic tags, but its bag holds
        // none of them. Resetting m_refreshed makes properties() fall back to the bag's own
        // values.
        if (l_refreshed == KZ_E_NO_SUCH_PROPERTY) {
            m_refreshed.reset();
            return;
        }
        check(on("RefreshItemProperties", a_item), l_refreshed);
    }

    // The bag as the expert gave it; the view does not write to it.
    tComRef<IkzSysPropertyBag4> m_bag;
    // Null when nothing was refreshed, which properties() takes as "use m_bag alone".
    tComRef<IkzSysPropertyBag4> m_refreshed;
};

// a_first is where the tags begin; callers pass 1 because argument 0 is the item. With no tags the
// result is empty, which callers read as "every tag".
std::vector<ULONG> parseTags(const std::vector<std::string>& a_texts, size_t a_first) {
    std::vector<ULONG> l_tags;
    for (size_t l_i = a_first; l_i < a_texts.size(); ++l_i) {
        const auto l_tag = parseTag(a_texts[l_i]);
        if (!l_tag) {
            throw tUsageError{"\"" + a_texts[l_i] + "\" is not a tag"};
        }
        l_tags.push_back(*l_tag);
    }
    return l_tags;
}

std::string resultLine(const char* a_what, HRESULT a_result) {
    return std::string(a_what) + ": " + hresultText(a_result);
}

void commandInfo(tSession& a_rSession, tOutput& a_rOutput, const tArguments&) {
    IkzSysExpert3* l_pExpert = a_rSession.expert();
    GUID l_classId{};
    tBstr l_name, l_version, l_expertId;
    // The four calls come before any output, so a failure in one leaves no partly shown identity.
    check("GetClassId", l_pExpert->GetClassId(&l_classId));
    check("GetName", l_pExpert->GetName(l_name.out()));
    check("GetVersion", l_pExpert->GetVersion(l_version.out()));
    check("GetExpertId", l_pExpert->GetExpertId(l_expertId.out()));
    const std::pair<const char*, std::string> l_fields[] = {{"classId", guidText(l_classId)},
                                                            {"name", l_name.utf8()},
                                                            {"version", l_version.utf8()},
                                                            {"expertId", l_expertId.utf8()}};
    for (const auto& [l_pKey, l_value] : l_fields) {
        a_rOutput.line(std::string(l_pKey) + ": " + l_value);
        cJSON_AddStringToObject(a_rOutput.root(), l_pKey, l_value.c_str());
    }
}

void commandItems(tSession& a_rSession, tOutput& a_rOutput, const tArguments&) {
    tComRef<IkzSysEnumStringList> l_names;
    // Asks the expert again instead of keeping the list from open(), because earlier commands of
    // the same run may have created or deleted items.
    check("EnumerateItemNames", a_rSession.expert()->EnumerateItemNames(l_names.out()));
    cJSON* l_pItems = cJSON_AddArrayToObject(a_rOutput.root(), "items");
    for (const std::u16string& l_name : drainNames(l_names.get())) {
        const std::string l_text = qzplat::toUtf8(l_name);
        a_rOutput.line(l_text);
        cJSON_AddItemToArray(l_pItems, cJSON_CreateString(l_text.c_str()));
    }
}

void commandShow(tSession& a_rSession, tOutput& a_rOutput, const tArguments& a_arguments) {
    IkzSysExpert3* const l_pExpert = a_rSession.expert();
    cJSON* l_pItems = cJSON_AddArrayToObject(a_rOutput.root(), "items");
    if (a_arguments.empty()) {
        // Must live through the loop: bags() hands out pointers whose references belong to the
        // sink.
        tComRef<cHostItemSink> l_sink(cHostItemSink::create());
        check("EnumerateItems", l_pExpert->EnumerateItems(l_sink.get()));
        for (IkzSysPropertyBag4* l_pBag : l_sink->bags()) {
            const tItemView l_view = tItemView::of(l_pExpert, l_pBag);
            showProperties(a_rOutput, l_pItems, l_view.name(), l_view.properties());
        }
        return;
    }
    // Parsed before the first host call, so a mistyped tag ends the command without asking the
    // expert.
    const std::vector<ULONG> l_tags = parseTags(a_arguments, 1);
    const tItemView l_view = tItemView::read(l_pExpert, a_arguments[0]);
    showProperties(a_rOutput, l_pItems, l_view.name(), l_view.properties(l_tags));
}

void commandRefresh(tSession& a_rSession, tOutput& a_rOutput, const tArguments& a_arguments) {
    IkzSysExpert3* const l_pExpert = a_rSession.expert();
    const std::u16string l_item = wide(a_arguments[0]);
    std::vector<ULONG> l_tags = parseTags(a_arguments, 1);
    // Without tags, every tag of the item's bag is sent, static ones included. This differs from
    // tItemView, which sends just the dynamic tags and hides the "no such property" answer; here
    // the raw answer is what the user wants to see.
    if (l_tags.empty()) {
        tComRef<IkzSysPropertyBag4> l_bag;
        check(on("GetItemProperties", a_arguments[0]),
              l_pExpert->GetItemProperties(l_item.c_str(), l_bag.out()));
        tComRef<IkzSysEnumPropertyTag> l_held;
        check(on("GetPropertyTags", a_arguments[0]), l_bag->GetPropertyTags(l_held.out()));
        l_tags = drainTags(l_held.get());
    }
    tComRef<IkzSysPropertyBag4> l_refreshed;
    const HRESULT l_result = l_pExpert->RefreshItemProperties(
        l_item.c_str(), static_cast<ULONG>(l_tags.size()), l_tags.data(), l_refreshed.out());
    // The result is reported before it is checked, so that a failing refresh still shows its code
    // and whatever bag came with it. The check that sets the exit status stands at the end.
    a_rOutput.line(resultLine("refresh", l_result));
    addHResult(cJSON_AddObjectToObject(a_rOutput.root(), "refresh"), l_result);
    cJSON* l_pItems = cJSON_AddArrayToObject(a_rOutput.root(), "items");
    if (l_refreshed) {
        // What came back need not hold the item's name.
        showProperties(a_rOutput, l_pItems, a_arguments[0], bagProperties(l_refreshed.get(), {}));
    }
    check(on("RefreshItemProperties", a_arguments[0]), l_result);
}

// Works in three steps: copy the item's properties into a bag of the host, put the user's
// assignments on top and let the expert validate them, then apply what was accepted and read the
// item again. Mistakes in the assignments throw before SetItemProperties, so the expert has been
// asked to change nothing by then.
void commandSet(tSession& a_rSession, tOutput& a_rOutput, const tArguments& a_arguments) {
    const std::u16string l_item = wide(a_arguments[0]);
    IkzSysExpert3* l_pExpert = a_rSession.expert();
    // What the host writes is a copy of the item's properties as a read shows them: the expert
    // reads there the values that a write depends on and that were not written with it, so the
    // dynamic ones must be current. They also tell the kind of each tag written without one.
    const std::vector<tProperty> l_current =
        tItemView::read(l_pExpert, a_arguments[0]).properties();
    tComRef<cHostPropertyBag> l_written(cHostPropertyBag::create());
    for (const tProperty& l_property : l_current) {
        // A property that could not be read has no value to copy and is left out of the bag.
        if (l_property.value) {
            check("SetProperty", writeProperty(l_written.get(), l_property.tag, *l_property.value));
        }
    }
    // The copy was made with the same write calls as the user's assignments. Clearing the marks
    // here leaves just the assignments below marked as modified, so unchanged values are not taken
    // for writes.
    check("ClearModifiedTags", l_written->ClearModifiedTags());
    std::vector<ULONG> l_tags;
    for (size_t l_i = 1; l_i < a_arguments.size(); ++l_i) {
        std::string l_error;
        const auto l_assignment = parseAssignment(a_arguments[l_i], l_error);
        if (!l_assignment) {
            throw tUsageError{l_error};
        }
        ULONG l_kind = l_assignment->kind;
        // For "0xB036000=true" no kind was given, so the kind that the item holds for the tag is
        // used. A kind in the argument wins over the held one.
        if (l_kind == 0) {
            const auto l_held = std::find_if(l_current.begin(), l_current.end(),
                                             [&l_assignment](const tProperty& a_property) {
                                                 return a_property.tag == l_assignment->tag;
                                             });
            l_kind = l_held != l_current.end() ? l_held->kind : 0;
        }
        // Still 0 when the item does not hold the tag, or holds it without a known kind; the text
        // cannot be parsed without one.
        if (l_kind == 0) {
            throw tUsageError{a_arguments[0] + " has no property " + tagText(l_assignment->tag) +
                              ": give its kind (TAG=KIND:VALUE)"};
        }
        const auto l_value = parseValue(l_kind, l_assignment->text, l_error);
        if (!l_value) {
            throw tUsageError{l_error};
        }
        check("SetProperty", writeProperty(l_written.get(), l_assignment->tag, *l_value));
        // Keeps the order of the command line for the accepted and refused report.
        l_tags.push_back(l_assignment->tag);
    }

    tComRef<IkzSysEnumPropertyTag> l_acceptedTags;
    tBstr l_message;
    // Despite its name, this call is used as the validation step; ApplyItemProperties further down
    // is the one that asks for the change.
    const HRESULT l_validation = l_pExpert->SetItemProperties(
        l_item.c_str(), l_written.get(), l_acceptedTags.out(), l_message.out());
    const std::vector<ULONG> l_accepted = drainTags(l_acceptedTags.get());
    cJSON* l_pValidation = cJSON_AddObjectToObject(a_rOutput.root(), "validation");
    addHResult(l_pValidation, l_validation);
    cJSON* l_pAccepted = cJSON_AddArrayToObject(l_pValidation, "accepted");
    cJSON* l_pRefused = cJSON_AddArrayToObject(l_pValidation, "refused");
    a_rOutput.line(resultLine("validation", l_validation));
    // The expert answers with the accepted tags, so refused ones are those missing from its list.
    // With two assignments and one refused, that one loses its mark, the other is applied, and the
    // command can still end with status 0.
    for (ULONG l_tag : l_tags) {
        const bool l_ok =
            std::find(l_accepted.begin(), l_accepted.end(), l_tag) != l_accepted.end();
        a_rOutput.line("  " + tagText(l_tag) + (l_ok ? " accepted" : " refused"));
        cJSON_AddItemToArray(l_ok ? l_pAccepted : l_pRefused,
                             cJSON_CreateString(tagText(l_tag).c_str()));
        if (!l_ok) {
            // Only what validation accepted is applied.
            l_written->ClearModified(l_tag, nullptr);
        }
    }
    if (!l_message.isNull()) {
        a_rOutput.line("  message: " + l_message.utf8());
        cJSON_AddStringToObject(l_pValidation, "message", l_message.utf8().c_str());
    }
    // Checked after the report, so the user sees which tags were refused even when validation as a
    // whole failed.
    check(on("SetItemProperties", a_arguments[0]), l_validation, l_message.utf8());
    // A success code with an empty list would otherwise lead to an apply with nothing to write and
    // look like a success.
    if (l_accepted.empty()) {
        throw tFailure{on("SetItemProperties", a_arguments[0]), l_validation,
                       "no property was accepted"};
    }

    ULONG l_flag = 0;
    const HRESULT l_apply =
        l_pExpert->ApplyItemProperties(l_item.c_str(), l_written.get(), &l_flag);
    a_rOutput.line(resultLine("apply", l_apply) + " (flag " + std::to_string(l_flag) + ")");
    cJSON* l_pApply = cJSON_AddObjectToObject(a_rOutput.root(), "apply");
    addHResult(l_pApply, l_apply);
    cJSON_AddNumberToObject(l_pApply, "flag", l_flag);
    check(on("ApplyItemProperties", a_arguments[0]), l_apply);

    // A new view, because the first was read before the write. It shows what the item now holds
    // for the accepted tags, which need not be the text that was typed.
    const tItemView l_after = tItemView::read(l_pExpert, a_arguments[0]);
    showProperties(a_rOutput, cJSON_AddArrayToObject(a_rOutput.root(), "items"), l_after.name(),
                   l_after.properties(l_accepted));
}

void commandCreateChassis(tSession& a_rSession, tOutput& a_rOutput, const tArguments& a_arguments) {
    // Asked for before the request is built, so an expert without this interface fails at once
    // under "QueryInterface".
    tComRef<IkzSysExpertCreateDelete> l_createDelete(
        a_rSession.query<IkzSysExpertCreateDelete>(IID_IkzSysExpertCreateDelete));
    tComRef<cHostPropertyBag> l_request(cHostPropertyBag::create());
    check("SetString", l_request->SetString(kTagVendor, wide(kMakerName).c_str()));
    check("SetString", l_request->SetString(kTagModel, wide(a_arguments[0]).c_str()));
    check("SetBool", l_request->SetBool(kTagSimulated, TRUE));
    check("SetString", l_request->SetString(kTagLinkName, wide(a_arguments[1]).c_str()));

    tComRef<IkzSysEnumPropertyTag> l_tags;
    const HRESULT l_checks =
        check("GetCreationTags", l_createDelete->GetCreationTags(l_request.get(), l_tags.out()));
    // S_FALSE passes check(), but here it means that the model is not one of a simulated chassis,
    // so it is turned into a failure before CreateItem is tried.
    if (l_checks == S_FALSE) {
        throw tFailure{"GetCreationTags", S_FALSE,
                       "\"" + a_arguments[0] + "\" is not a model of a simulated chassis"};
    }
    std::string l_required;
    cJSON* l_pRequired = cJSON_AddArrayToObject(a_rOutput.root(), "creationTags");
    // These tags are shown for information; the request above is sent as it is, without comparing
    // the two.
    for (ULONG l_tag : drainTags(l_tags.get())) {
        l_required += " " + tagText(l_tag);
        cJSON_AddItemToArray(l_pRequired, cJSON_CreateString(tagText(l_tag).c_str()));
    }
    a_rOutput.line("creation tags:" + l_required);

    tComRef<IkzSysPropertyBag4> l_created;
    check("CreateItem", l_createDelete->CreateItem(l_request.get(), nullptr, l_created.out()));
    // A success code without an item counts as a failure. The code is S_OK, so the message reads
    // "CreateItem failed: nothing was created".
    if (!l_created) {
        throw tFailure{"CreateItem", S_OK, "nothing was created"};
    }
    a_rOutput.line("created:");
    // Shows the bag that CreateItem returned, without the refresh of dynamic tags that show does.
    showBag(a_rOutput, cJSON_AddArrayToObject(a_rOutput.root(), "items"), l_created.get(), {});
}

void commandDeleteChassis(tSession& a_rSession, tOutput& a_rOutput, const tArguments& a_arguments) {
    bool l_checkOnly = false;
    // The command table allows one or two arguments, so a second one can be nothing but --check.
    if (a_arguments.size() == 2) {
        if (a_arguments[1] != "--check") {
            throw tUsageError{"unknown option \"" + a_arguments[1] + "\""};
        }
        l_checkOnly = true;
    }
    tComRef<IkzSysExpertCreateDelete> l_createDelete(
        a_rSession.query<IkzSysExpertCreateDelete>(IID_IkzSysExpertCreateDelete));
    ULONG l_result = 0;
    const HRESULT l_deleted = l_createDelete->DeleteItem(
        wide(a_arguments[0]).c_str(), l_checkOnly ? kDeleteCheckOnly : 0, &l_result);
    check(on("DeleteItem", a_arguments[0]), l_deleted);
    // Reached only when the call succeeded, and worded so that a check is not mistaken for a
    // deletion.
    a_rOutput.line(std::string(l_checkOnly ? "may be deleted: " : "deleted: ") + a_arguments[0]);
    cJSON_AddStringToObject(a_rOutput.root(), l_checkOnly ? "checked" : "deleted",
                            a_arguments[0].c_str());
}

// The result and the message of a self-test or reset.
void showDiagnostic(tOutput& a_rOutput, const std::string& a_operation, HRESULT a_result,
                    const tBstr& a_rMessage) {
    // Shown before check() may throw, so a failed test still has its result and message in the
    // output. The message is passed on too, so that it also ends up in the error text.
    a_rOutput.line(resultLine("result", a_result));
    addHResult(cJSON_AddObjectToObject(a_rOutput.root(), "result"), a_result);
    if (!a_rMessage.isNull()) {
        a_rOutput.line("message: " + a_rMessage.utf8());
        cJSON_AddStringToObject(a_rOutput.root(), "message", a_rMessage.utf8().c_str());
    }
    check(a_operation, a_result, a_rMessage.utf8());
}

void commandSelfTest(tSession& a_rSession, tOutput& a_rOutput, const tArguments& a_arguments) {
    // Parsed first, so a bad number is reported as a usage error before the expert is asked for
    // the interface.
    const ULONG l_type = a_arguments.size() > 1 ? parseCount(a_arguments[1], "test type") : 0;
    tComRef<IkzSysExpertDiagnostic2> l_diagnostic(
        a_rSession.query<IkzSysExpertDiagnostic2>(IID_IkzSysExpertDiagnostic2));
    tBstr l_message;
    const HRESULT l_result =
        l_diagnostic->RunSelfTest(wide(a_arguments[0]).c_str(), l_type, l_message.out());
    showDiagnostic(a_rOutput, on("RunSelfTest", a_arguments[0]), l_result, l_message);
}

void commandReset(tSession& a_rSession, tOutput& a_rOutput, const tArguments& a_arguments) {
    const ULONG l_type = a_arguments.size() > 1 ? parseCount(a_arguments[1], "reset type") : 0;
    tComRef<IkzSysExpertDiagnostic2> l_diagnostic(
        a_rSession.query<IkzSysExpertDiagnostic2>(IID_IkzSysExpertDiagnostic2));
    tBstr l_message;
    ULONG l_flag = 0;
    const HRESULT l_result =
        l_diagnostic->ResetItem(wide(a_arguments[0]).c_str(), l_type, &l_flag, l_message.out());
    // Written before showDiagnostic, which throws on a failed reset and would otherwise keep the
    // flag from being shown.
    a_rOutput.line("flag: " + std::to_string(l_flag));
    cJSON_AddNumberToObject(a_rOutput.root(), "flag", l_flag);
    showDiagnostic(a_rOutput, on("ResetItem", a_arguments[0]), l_result, l_message);
}

// Takes the state as a signed number, because some states are negative. A number without a name is
// shown as it is: 7 gives "state 7".
std::string stateName(int32_t a_state) {
    switch (a_state) {
    case 0:
        return "none";
    case 2:
        return "idle";
    case -1:
        return "accepted";
    case -3:
    case -2:
        return "starting";
    case 3:
        return "waiting for the device";
    case 4:
        return "finished";
    case 5:
        return "failed";
    default:
        return "state " + std::to_string(a_state);
    }
}

// The states an update passes through on its way. State 3 ends the following: the device takes
// the new firmware only later (at the next power cycle, say), and no further update is taken
// until then.
bool isPassingState(int32_t a_state) {
    // Any other number, unknown ones included, ends the polling in commandFirmware instead of
    // letting it run into the timeout.
    return a_state == -1 || a_state == -2 || a_state == -3;
}

// Parses its options, requests an update id, starts the update with that id and then polls the
// status until the state is no longer a passing one or the time is up. The file and catalogue ways
// differ in the image they send and in the call that starts them, and share the polling.
void commandFirmware(tSession& a_rSession, tOutput& a_rOutput, const tArguments& a_arguments) {
    std::string l_version, l_file;
    bool l_force = false;
    ULONG l_timeout = 120;
    for (size_t l_i = 1; l_i < a_arguments.size(); ++l_i) {
        const std::string& l_option = a_arguments[l_i];
        // An option that needs a value but stands last matches none of the branches below and is
        // reported as incomplete.
        const bool l_hasValue = l_i + 1 < a_arguments.size();
        if (l_option == "--force") {
            l_force = true;
        } else if (l_option == "--version" && l_hasValue) {
            l_version = a_arguments[++l_i];
        } else if (l_option == "--file" && l_hasValue) {
            l_file = a_arguments[++l_i];
        } else if (l_option == "--timeout" && l_hasValue) {
            l_timeout = parseCount(a_arguments[++l_i], "number of seconds");
        } else {
            throw tUsageError{"firmware: unknown or incomplete option \"" + l_option + "\""};
        }
    }
    // True when both are missing and when both are given, so exactly one of the two sources
    // remains. An empty value counts as missing.
    if (l_version.empty() == l_file.empty()) {
        throw tUsageError{"firmware: give either --version or --file"};
    }
    const std::u16string l_item = wide(a_arguments[0]);
    tComRef<IkzSysExpertFirmware2> l_firmware(
        a_rSession.query<IkzSysExpertFirmware2>(IID_IkzSysExpertFirmware2));
    tComRef<cHostBinaryImage> l_image;
    std::u16string l_fileType;
    if (!l_file.empty()) {
        std::string l_error;
        l_image = tComRef<cHostBinaryImage>(cHostBinaryImage::load(l_file, l_error));
        if (!l_image) {
            throw tFailure{"reading the image", S_OK, l_error};
        }
        // Takes the ending with its dot, so "image.bin" gives ".bin"; a name without a dot gives
        // an empty text.
        const size_t l_dot = l_file.rfind('.');
        l_fileType = wide(l_dot == std::string::npos ? std::string() : l_file.substr(l_dot));
    }

    tBstr l_updateId;
    check(on("RequestFirmwareUpdate", a_arguments[0]),
          l_firmware->RequestFirmwareUpdate(
              l_item.c_str(), FALSE, l_image ? kUpdateFromFile : kUpdateFromCatalogue,
              l_image ? l_fileType.c_str() : nullptr, 0, l_image.get(), l_updateId.out()));
    a_rOutput.line("update id: " + l_updateId.utf8());
    cJSON_AddStringToObject(a_rOutput.root(), "updateId", l_updateId.utf8().c_str());
    const std::u16string l_id = l_updateId.text();
    if (l_image) {
        check(on("StartFirmwareUpdate", a_arguments[0]),
              l_firmware->StartFirmwareUpdate(l_item.c_str(), l_id.c_str(), l_force ? TRUE : FALSE,
                                              nullptr, l_image.get()));
    } else {
        check(on("StartCatalogueFirmwareUpdate", a_arguments[0]),
              l_firmware->StartCatalogueFirmwareUpdate(
                  l_item.c_str(), l_id.c_str(), l_force ? TRUE : FALSE, wide(l_version).c_str()));
    }

    // Follows the update, showing each change of state or message.
    const auto l_end = std::chrono::steady_clock::now() + std::chrono::seconds(l_timeout);
    cJSON* l_pStates = cJSON_AddArrayToObject(a_rOutput.root(), "states");
    // The last line shown. Polling would otherwise repeat the same state ten times a second; the
    // progress number is not part of the line, so a change in it alone shows nothing.
    std::string l_shown;
    for (;;) {
        ULONG l_progress = 0, l_state = 0;
        tBstr l_message;
        const HRESULT l_result = l_firmware->GetFirmwareUpdateStatus(l_item.c_str(), &l_progress,
                                                                     &l_state, l_message.out());
        check(on("GetFirmwareUpdateStatus", a_arguments[0]), l_result, l_message.utf8());
        // The call reports the state through an unsigned variable; the cast recovers the negative
        // ones, so 0xFFFFFFFD becomes -3, "starting".
        const int32_t l_signed = static_cast<int32_t>(l_state);
        const std::string l_line =
            "state: " + stateName(l_signed) +
            (l_message.isNull() ? std::string() : " (" + l_message.utf8() + ")");
        if (l_line != l_shown) {
            a_rOutput.line(l_line);
            cJSON* l_pState = cJSON_CreateObject();
            cJSON_AddNumberToObject(l_pState, "state", l_signed);
            cJSON_AddStringToObject(l_pState, "name", stateName(l_signed).c_str());
            if (!l_message.isNull()) {
                cJSON_AddStringToObject(l_pState, "message", l_message.utf8().c_str());
            }
            cJSON_AddItemToArray(l_pStates, l_pState);
            l_shown = l_line;
        }
        // State 5 is turned into a failure with the device's message. Other final states return
        // normally, among them 3, where the update is not finished but nothing more will happen
        // while the host waits.
        if (!isPassingState(l_signed)) {
            if (l_signed == 5) {
                throw tFailure{on("firmware update", a_arguments[0]), E_FAIL, l_message.utf8()};
            }
            return;
        }
        // Tested after the status was read, so even --timeout 0 reads it once and succeeds if the
        // update has already ended.
        if (std::chrono::steady_clock::now() >= l_end) {
            throw tFailure{on("firmware update", a_arguments[0]), KZ_E_TIMEOUT,
                           "still running after " + std::to_string(l_timeout) + " s"};
        }
        // Pauses through the session, whose listener goes on showing events between two polls.
        a_rSession.wait(std::chrono::milliseconds(100));
    }
}

void commandWatch(tSession& a_rSession, tOutput& a_rOutput, const tArguments& a_arguments) {
    const ULONG l_seconds = parseCount(a_arguments[0], "number of seconds");
    a_rOutput.line("watching for " + std::to_string(l_seconds) + " s");
    // Arriving events do not shorten the wait; the listener prints or collects them from the other
    // thread.
    a_rSession.wait(std::chrono::seconds(l_seconds));
}

struct tCommand {
    const char* name;
    // The counts leave out the command's own name. They are what lets a command function index its
    // required arguments without testing: "set" asks for 2, the item and one assignment.
    size_t minArguments;
    size_t maxArguments;
    void (*run)(tSession&, tOutput&, const tArguments&);
};

const tCommand kCommands[] = {
    {"info", 0, 0, commandInfo},
    {"items", 0, 0, commandItems},
    {"show", 0, SIZE_MAX, commandShow},
    {"refresh", 1, SIZE_MAX, commandRefresh},
    {"set", 2, SIZE_MAX, commandSet},
    {"create-chassis", 2, 2, commandCreateChassis},
    {"delete-chassis", 1, 2, commandDeleteChassis},
    {"selftest", 1, 2, commandSelfTest},
    {"reset", 1, 2, commandReset},
    {"firmware", 2, 7, commandFirmware},
    {"watch", 1, 1, commandWatch},
};

// The separator of two commands.
constexpr char kCommandSeparator[] = "--";

// One command and its arguments, checked against the command table.
tInvocation parseInvocation(char** a_first, char** a_last) {
    // An empty range comes from a "--" that stands first or last, or from two in a row.
    if (a_first == a_last) {
        throw tUsageError{std::string("\"") + kCommandSeparator +
                          "\" must stand between two commands"};
    }
    tInvocation l_invocation;
    l_invocation.name = *a_first;
    l_invocation.arguments.assign(a_first + 1, a_last);
    for (const tCommand& l_command : kCommands) {
        if (l_invocation.name == l_command.name) {
            // Points into the constant table, so it stays valid when the invocation is moved into
            // tOptions.
            l_invocation.pCommand = &l_command;
        }
    }
    if (l_invocation.pCommand == nullptr) {
        throw tUsageError{"unknown command \"" + l_invocation.name + "\""};
    }
    if (l_invocation.arguments.size() < l_invocation.pCommand->minArguments ||
        l_invocation.arguments.size() > l_invocation.pCommand->maxArguments) {
        throw tUsageError{"wrong number of arguments for " + l_invocation.name};
    }
    return l_invocation;
}

// False for --help. Every command is checked before any runs.
bool parseOptions(int a_argc, char** a_argv, tOptions& a_rOptions) {
    int l_i = 1;
    // Options are read up to the first argument that is not one. What follows belongs to the
    // commands, so in "show PXI1 --json" the last word is taken as a tag and not as an option.
    for (; l_i < a_argc; ++l_i) {
        const std::string l_argument = a_argv[l_i];
        const bool l_hasValue = l_i + 1 < a_argc;
        if (l_argument == "-h" || l_argument == "--help" || l_argument == "help") {
            return false;
        } else if (l_argument == "--json") {
            a_rOptions.json = true;
        } else if (l_argument == "--plugin" && l_hasValue) {
            a_rOptions.plugin = a_argv[++l_i];
        } else if (l_argument == "--machine" && l_hasValue) {
            a_rOptions.machine = a_argv[++l_i];
        } else if (l_argument == "--settle" && l_hasValue) {
            const auto l_ms = parseInteger<int64_t>(a_argv[++l_i]);
            if (!l_ms || *l_ms < 0 || *l_ms > 60000) {
                throw tUsageError{"--settle takes 0 to 60000 milliseconds"};
            }
            a_rOptions.settleMs = static_cast<int>(*l_ms);
        } else if (l_argument == kCommandSeparator) {
            // Left for the loop below, where the empty range in front of the separator gives the
            // usage error.
            break;
        } else if (l_argument.size() > 1 && l_argument[0] == '-') {
            throw tUsageError{"unknown or incomplete option \"" + l_argument + "\""};
        } else {
            break;
        }
    }
    if (l_i == a_argc) {
        throw tUsageError{"no command given"};
    }
    char** const l_pEnd = a_argv + a_argc;
    char** l_pFirst = a_argv + l_i;
    // Cuts the rest at each separator. "kzhost --json items -- show PXI1" starts at index 2 and
    // gives the ranges "items" and "show PXI1". After a trailing "--" the next pass starts at the
    // end, and parseInvocation refuses the empty range.
    for (;;) {
        char** const l_pLast = std::find_if(l_pFirst, l_pEnd, [](const char* a_pArgument) {
            return std::string_view(a_pArgument) == kCommandSeparator;
        });
        a_rOptions.commands.push_back(parseInvocation(l_pFirst, l_pLast));
        if (l_pLast == l_pEnd) {
            return true;
        }
        l_pFirst = l_pLast + 1;
    }
}

} // namespace

int runKzhost(int a_argc, char** a_argv) {
    tOptions l_options;
    try {
        if (!parseOptions(a_argc, a_argv, l_options)) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    } catch (const tUsageError& l_error) {
        // No tOutput exists yet, so a bad command line gives no JSON document even when --json was
        // among the options.
        std::fprintf(stderr, "kzhost: %s\nTry 'kzhost --help'.\n", l_error.text.c_str());
        return 2;
    }

    tOutput l_output(l_options.json, l_options.commands.size() > 1);
    // Started before the session, so that a failure to load the plug-in has a result to put its
    // error into.
    l_output.begin(l_options.commands.front().name);
    int l_exit = 0;
    try {
        // Declared inside the try block: on an exception the session is shut down before the
        // handlers below run, so events from the shutdown are still collected before finish()
        // prints the document.
        tSession l_session(l_options);
        for (size_t l_i = 0; l_i < l_options.commands.size(); ++l_i) {
            const tInvocation& l_command = l_options.commands[l_i];
            if (l_i > 0) {
                l_output.begin(l_command.name);
            }
            try {
                // The session is opened as part of the first command, so events and failures of
                // the start-up are reported under that command.
                if (l_i == 0) {
                    l_session.open(l_output);
                }
                l_command.pCommand->run(l_session, l_output, l_command.arguments);
            } catch (...) {
                // Events that the failed command caused may still be on their way; waiting here
                // puts them into its result before the exception goes on.
                l_session.settle(l_options.settleMs);
                throw;
            }
            l_session.settle(l_options.settleMs);
        }
    } catch (const tUsageError& l_error) {
        l_output.error(l_error.text);
        cJSON_AddStringToObject(cJSON_AddObjectToObject(l_output.root(), "error"), "message",
                                l_error.text.c_str());
        l_exit = 2;
    } catch (const tFailure& l_failure) {
        // Builds, for example, "GetItemProperties(PXI1) failed: 0x80040375 KZ_E_NO_SUCH_ITEM: no
        // such item". The code is left out for S_OK, which marks a failure of the host itself, and
        // the expert's message is added when there is one.
        std::string l_text = l_failure.operation + " failed";
        if (l_failure.code != S_OK) {
            l_text += ": " + hresultText(l_failure.code);
        }
        if (!l_failure.message.empty()) {
            l_text += ": " + l_failure.message;
        }
        l_output.error(l_text);
        cJSON* l_pError = cJSON_AddObjectToObject(l_output.root(), "error");
        cJSON_AddStringToObject(l_pError, "operation", l_failure.operation.c_str());
        if (l_failure.code != S_OK) {
            addHResult(l_pError, l_failure.code);
        }
        if (!l_failure.message.empty()) {
            cJSON_AddStringToObject(l_pError, "message", l_failure.message.c_str());
        }
        l_exit = 1;
    } catch (const std::bad_alloc&) {
        l_output.error("out of memory");
        l_exit = 1;
    }
    // Also reached after a failure, so the JSON document holds the commands that ran, the failed
    // one with its "error" object where a handler added it.
    l_output.finish();
    return l_exit;
}

} // namespace qzhost
