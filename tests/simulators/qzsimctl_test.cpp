/*
 * These tests drive one simulated machine from both sides: through the qzsim_ functions, with
 * which a test sets up sections, items, attributes and faults, and through the qzsim namespace,
 * with which a simulator reads items, opens handles and reports its calls. The state behind both
 * belongs to the process and not to a test, so the fixture resets it before and after a test.
 * Machines are written as JSON to a temporary folder and loaded from there. A simulated call goes
 * through tCall, which decides on a fault first and leaves an entry in the journal, and the tests
 * then read back results, hit counts and entries.
 */
#include "simulators/qzsimctl/qzsimcore.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr const char* kLib = "fake.dll";

class QzSimCtl : public ::testing::Test {
protected:
    // Without this reset, faults and journal entries of an earlier test would shift the exact
    // counts expected here. Open handles are not covered by it: they survive a reset, as a test
    // further down shows.
    void SetUp() override { qzsim_reset(); }
    void TearDown() override { qzsim_reset(); }

    // Loads a_json by way of a file. The error text is copied out only when the caller asks for
    // it.
    int32_t load(std::string_view a_json, std::string* a_pError = nullptr) {
        // Starts with a text the library would not give, so that an expected "" after a good load
        // proves the buffer was written and not just left alone.
        char l_error[256] = "unchanged";
        const int32_t l_result = qzsim_loadMachine(m_folder.write("machine.json", a_json).c_str(),
                                                   l_error, sizeof l_error);
        if (a_pError != nullptr) {
            *a_pError = l_error;
        }
        return l_result;
    }

    // Reads one attribute back with its type, so that a comparison fails on a wrong type as well
    // as on a wrong value. A null a_item reads the attributes of the section itself. Values must
    // fit into 64 bytes.
    qzsim::tValue value(const char* a_section, const char* a_item, const char* a_key) {
        uint32_t l_type = 0;
        char l_buffer[64] = {};
        // Goes in as the capacity of the buffer and comes back as the length of the value.
        uint32_t l_size = sizeof l_buffer;
        EXPECT_EQ(qzsim_getAttribute(a_section, a_item, a_key, &l_type, l_buffer, &l_size),
                  kQzSimOk)
            << a_item << " " << a_key;
        // The length is passed along because a bytes value may contain zeros, at which a plain C
        // string would end.
        return qzsim::tValue(static_cast<qzsim::tType>(l_type), std::string(l_buffer, l_size));
    }

    qztest::TempFolder m_folder;
};

// A chain of three items, device in slot in chassis, where only the chassis names its own handle.
// The identity is referred to from both sections, which lets a test change it once and look for
// the change in two places.
const char* const kMachine = R"({
  "identities": {"chassis1.resource": "Carvell##CMC##PXIChassis1##0"},
  "sections": {
    "one.dll": {
      "attributes": {"3": 7},
      "items": [
        {"name": "chassis", "handle": 4096, "flags": 3, "attributes": {
          "0x104": 1, "276": {"identity": "chassis1.resource"}, "neg": -5,
          "big": {"u64": "0xFFFFFFFFFFFFFFFF"}, "i64": {"i64": "-9223372036854775808"},
          "real": {"double": 1.5}, "hex": {"bytes": "00ff41"}, "list": {"bytes": [1, 2]},
          "flag": true, "0xF000:2": {"u32": 9}}},
        {"name": "slot", "parent": "chassis", "flags": 512},
        {"name": "device", "parent": "slot"}
      ]
    },
    "two.dll": {"items": [{"name": "cmc", "attributes": {"resource": {"identity": "chassis1.resource"}}}]}
  }
})";

TEST_F(QzSimCtl, LoadsTypedValuesHandlesAndCanonicalKeys) {
    std::string l_error;
    ASSERT_EQ(load(kMachine, &l_error), kQzSimOk) << l_error;
    EXPECT_EQ(l_error, "");
    EXPECT_EQ(qzsim_itemHandle("one.dll", "chassis"), 4096u);
    const uint64_t l_slot = qzsim_itemHandle("one.dll", "slot");
    // The slot has no handle in the JSON, so the library gives it one. It must not be 0, because 0
    // is the answer for an unknown name.
    EXPECT_NE(l_slot, 0u);
    EXPECT_NE(l_slot, qzsim_itemHandle("one.dll", "device"));
    EXPECT_EQ(qzsim_itemHandle("one.dll", "nothing"), 0u);

    // Keys are stored in decimal, whatever the spelling in the machine: "0x104" is 256 + 4, so it
    // is found as "260". A plain 1 becomes a u32, while the -5 below becomes an i32.
    EXPECT_EQ(value("one.dll", "chassis", "260"), qzsim::tValue::u32(1));
    EXPECT_EQ(value("one.dll", "chassis", "neg"), qzsim::tValue::i32(-5));
    EXPECT_EQ(value("one.dll", "chassis", "big"), qzsim::tValue::u64(~uint64_t(0)));
    EXPECT_EQ(value("one.dll", "chassis", "i64"), qzsim::tValue::i64(INT64_MIN));
    EXPECT_EQ(value("one.dll", "chassis", "real"), qzsim::tValue::real(1.5));
    // The literal is split before the A because a hex escape takes in all hex digits that follow,
    // and "\xffA" would be read as one character. The length 3 is needed since the first byte is a
    // zero.
    EXPECT_EQ(value("one.dll", "chassis", "hex"), qzsim::tValue::bytes(std::string("\0\xff"
                                                                                   "A",
                                                                                   3)));
    EXPECT_EQ(value("one.dll", "chassis", "list"), qzsim::tValue::bytes("\x01\x02"));
    EXPECT_EQ(value("one.dll", "chassis", "flag"), qzsim::tValue::u32(1));
    // Only the number before the colon changes its spelling: 0xF000 is 61440, and the ":2" stays.
    EXPECT_EQ(value("one.dll", "chassis", "61440:2"), qzsim::tValue::u32(9));
    // A lookup converts its key too: the machine says "3" and "0x3" finds it.
    EXPECT_EQ(value("one.dll", nullptr, "0x3"), qzsim::tValue::u32(7));

    qzsim::tItem l_item;
    ASSERT_TRUE(qzsim::findItemByName("one.dll", "device", l_item));
    // The parent is kept as a name, not as a handle.
    EXPECT_EQ(l_item.parent, "slot");
    EXPECT_EQ(l_item.flags, 0u);
    ASSERT_TRUE(qzsim::findItem("one.dll", 4096, l_item));
    EXPECT_EQ(l_item.flags, 3u);
    EXPECT_EQ(l_item.attributes.at("260").asU32(), 1u);
}

// An attribute that refers to an identity follows its current value; it does not keep the text it
// had when the machine was loaded.
TEST_F(QzSimCtl, IdentityIsOneValueInEverySectionAndChangesRevisions) {
    ASSERT_EQ(load(kMachine), kQzSimOk);
    const qzsim::tValue l_resource = qzsim::tValue::text("Carvell##CMC##PXIChassis1##0");
    EXPECT_EQ(value("one.dll", "chassis", "276"), l_resource);
    EXPECT_EQ(value("two.dll", "cmc", "resource"), l_resource);

    qzsim::tItem l_before;
    ASSERT_TRUE(qzsim::findItemByName("two.dll", "cmc", l_before));
    const char l_new[] = "Carvell##CMC##PXIChassis7##0";
    // The size leaves out the terminating zero. With it, the stored text would be one byte longer
    // than the expected value below.
    ASSERT_EQ(qzsim_setIdentity("chassis1.resource", kQzSimText, l_new, sizeof l_new - 1),
              kQzSimOk);
    EXPECT_EQ(value("one.dll", "chassis", "276"), qzsim::tValue::text(l_new));
    EXPECT_EQ(value("two.dll", "cmc", "resource"), qzsim::tValue::text(l_new));
    qzsim::tItem l_after;
    ASSERT_TRUE(qzsim::findItemByName("two.dll", "cmc", l_after));
    // The item itself was never written to, yet its revision moves, so code that compares
    // revisions also notices a change made through an identity.
    EXPECT_NE(l_after.revision, l_before.revision);
}

TEST_F(QzSimCtl, RefusesBadMachinesAndKeepsTheOldOne) {
    ASSERT_EQ(load(kMachine), kQzSimOk);
    // Several cases sit just past a limit: 4294967296 is one more than a u32 holds, 2147483648 one
    // more than an i32, 256 one more than a byte. "abc" has an odd number of hex digits. "0x1" and
    // "1" count as given twice because both become the key "1".
    const struct {
        const char* json;
        const char* reason;
    } l_cases[] = {
        {"{", "not valid JSON"},
        {"[]", "must be a JSON object"},
        {R"({"sectoins": {}})", "unknown member \"sectoins\""},
        {R"({"sections": {"a": {"items": [{"name": "x", "flag": 1}]}}})",
         "unknown member \"flag\""},
        {R"({"sections": {"a": {"items": [{"flags": 1}]}}})", "needs a \"name\""},
        {R"({"sections": {"a": {"items": [{"name": "x"}, {"name": "x"}]}}})", "given twice"},
        {R"({"sections": {"a": {"items": [{"name": "x", "parent": "y"}, {"name": "y"}]}}})",
         "listed before"},
        {R"({"sections": {"a": {"items": [{"name": "x", "handle": 0}]}}})", "other than 0"},
        {R"({"sections": {"a": {"items": [{"name": "x", "handle": 5}, {"name": "y", "handle": 5}]}}})",
         "handle is taken"},
        {R"({"sections": {"a": {"attributes": {"1": 1.5}}}})", "give its type"},
        {R"({"sections": {"a": {"attributes": {"1": 4294967296}}}})", "give its type"},
        {R"({"sections": {"a": {"attributes": {"1": {"u32": -1}}}}})", "bad u32"},
        {R"({"sections": {"a": {"attributes": {"1": {"i32": 2147483648}}}}})", "bad i32"},
        {R"({"sections": {"a": {"attributes": {"1": {"u64": 1e300}}}}})", "bad u64"},
        {R"({"sections": {"a": {"attributes": {"1": {"bytes": "abc"}}}}})", "bad bytes"},
        {R"({"sections": {"a": {"attributes": {"1": {"bytes": [256]}}}}})", "bad bytes"},
        {R"({"sections": {"a": {"attributes": {"1": {"float": 1}}}}})", "unknown value type"},
        {R"({"sections": {"a": {"attributes": {"1": {"u32": 1, "i32": 1}}}}})", "one typed member"},
        {R"({"sections": {"a": {"attributes": {"1": {"identity": "nobody"}}}}})", "no identity"},
        {R"({"sections": {"a": {"attributes": {"0x1": 1, "1": 2}}}})", "given twice"},
        {R"({"identities": {"a": {"identity": "b"}}})", "unknown value type"},
    };
    for (const auto& l_case : l_cases) {
        std::string l_error;
        EXPECT_EQ(load(l_case.json, &l_error), kQzSimErrInvalid) << l_case.json;
        // Only a part of the message is compared, so the text around it can change without
        // breaking the test.
        EXPECT_NE(l_error.find(l_case.reason), std::string::npos) << l_case.json << ": " << l_error;
    }
    char l_error[8];
    // A file that can't be read has its own code, apart from the one for bad content. The buffer
    // of 8 takes 7 characters of the reason and the terminating zero.
    EXPECT_EQ(qzsim_loadMachine("/nonexistent/machine.json", l_error, sizeof l_error),
              kQzSimErrFile);
    EXPECT_EQ(std::strlen(l_error), 7u) << "the reason is cut to the buffer";
    // The handle from the first load still answers after all the refused ones, so a load that
    // fails halfway must leave nothing of itself behind.
    EXPECT_EQ(qzsim_itemHandle("one.dll", "chassis"), 4096u);
}

TEST_F(QzSimCtl, AddsAndRemovesItemsWithWhatTheyContain) {
    ASSERT_EQ(load(kMachine), kQzSimOk);
    uint64_t l_handle = 0;
    ASSERT_EQ(qzsim_addItem("one.dll", R"({"name": "module", "parent": "slot", "flags": 512})",
                            &l_handle),
              kQzSimOk);
    EXPECT_EQ(qzsim_itemHandle("one.dll", "module"), l_handle);
    // The name is already used in this section. The null third argument shows that a caller need
    // not take the handle.
    EXPECT_EQ(qzsim_addItem("one.dll", R"({"name": "module"})", nullptr), kQzSimErrInvalid);
    EXPECT_EQ(qzsim_addItem("one.dll", "{", nullptr), kQzSimErrInvalid);
    // Adding an item creates a section that does not exist yet, unlike setting an attribute, which
    // answers not found.
    ASSERT_EQ(qzsim_addItem("new.dll", R"({"name": "alone"})", nullptr), kQzSimOk);

    // Removal follows the parent names: device and module both name slot and go with it, while the
    // chassis above it stays.
    ASSERT_EQ(qzsim_removeItem("one.dll", "slot"), kQzSimOk);
    EXPECT_EQ(qzsim_itemHandle("one.dll", "slot"), 0u);
    EXPECT_EQ(qzsim_itemHandle("one.dll", "device"), 0u);
    EXPECT_EQ(qzsim_itemHandle("one.dll", "module"), 0u);
    EXPECT_EQ(qzsim_itemHandle("one.dll", "chassis"), 4096u);
    EXPECT_EQ(qzsim_removeItem("one.dll", "slot"), kQzSimErrNotFound);

    // A handle is never given again, also not to an item of the same name.
    ASSERT_EQ(qzsim_addItem("one.dll", R"({"name": "module"})", nullptr), kQzSimOk);
    // Someone still holding the old handle therefore can't reach the new module by mistake.
    EXPECT_NE(qzsim_itemHandle("one.dll", "module"), l_handle);
    // What is left is the chassis and the new module, which has no parent.
    EXPECT_EQ(qzsim::items("one.dll").size(), 2u);
    EXPECT_TRUE(qzsim::items("none.dll").empty());
}

TEST_F(QzSimCtl, SetsGetsAndRemovesAttributesWithTheSizeProtocol) {
    ASSERT_EQ(load(kMachine), kQzSimOk);
    const uint32_t l_number = 42;
    EXPECT_EQ(qzsim_setAttribute("one.dll", "slot", "0x10", kQzSimU32, &l_number, 4), kQzSimOk);
    EXPECT_EQ(value("one.dll", "slot", "16"), qzsim::tValue::u32(42));
    // The size must be exactly that of the type: 8 bytes are refused for a u32 instead of being
    // cut to 4.
    EXPECT_EQ(qzsim_setAttribute("one.dll", "slot", "16", kQzSimU32, &l_number, 8),
              kQzSimErrInvalid);
    EXPECT_EQ(qzsim_setAttribute("one.dll", "slot", "16", 99, &l_number, 4), kQzSimErrInvalid);
    EXPECT_EQ(qzsim_setAttribute("one.dll", "ghost", "16", kQzSimU32, &l_number, 4),
              kQzSimErrNotFound);
    EXPECT_EQ(qzsim_setAttribute("none.dll", nullptr, "16", kQzSimU32, &l_number, 4),
              kQzSimErrNotFound);

    // An empty item name means the section itself, just as null does in the reads below.
    ASSERT_EQ(qzsim_setAttribute("one.dll", "", "name", kQzSimText, "abcdef", 6), kQzSimOk);
    uint32_t l_type = 0;
    char l_buffer[4];
    uint32_t l_size = sizeof l_buffer;
    // Six bytes do not fit into four. The call fails but still reports the needed size and the
    // type, so a caller can get a larger buffer and ask again.
    EXPECT_EQ(qzsim_getAttribute("one.dll", nullptr, "name", &l_type, l_buffer, &l_size),
              kQzSimErrBufferSmall);
    EXPECT_EQ(l_size, 6u);
    EXPECT_EQ(l_type, uint32_t(kQzSimText));
    l_size = 0;
    // Asking with no buffer and size 0 is the way to learn the size first; the type pointer may be
    // null as well.
    EXPECT_EQ(qzsim_getAttribute("one.dll", nullptr, "name", nullptr, nullptr, &l_size),
              kQzSimErrBufferSmall);
    EXPECT_EQ(l_size, 6u);
    ASSERT_EQ(qzsim_setAttribute("one.dll", "", "empty", kQzSimText, nullptr, 0), kQzSimOk);
    l_size = 0;
    // An empty value fits into a buffer of size 0, so the same question succeeds here.
    EXPECT_EQ(qzsim_getAttribute("one.dll", nullptr, "empty", nullptr, nullptr, &l_size), kQzSimOk);

    EXPECT_EQ(qzsim_removeAttribute("one.dll", "slot", "16"), kQzSimOk);
    EXPECT_EQ(qzsim_removeAttribute("one.dll", "slot", "16"), kQzSimErrNotFound);
    l_size = sizeof l_buffer;
    EXPECT_EQ(qzsim_getAttribute("one.dll", "slot", "16", nullptr, l_buffer, &l_size),
              kQzSimErrNotFound);
}

TEST_F(QzSimCtl, ValueChangesGiveTheItemANewRevision) {
    ASSERT_EQ(load(kMachine), kQzSimOk);
    const uint64_t l_slot = qzsim_itemHandle("one.dll", "slot");
    uint64_t l_old = 0;
    uint64_t l_new = 0;
    // Simulators change values by handle and get the revision before and after, so they can tell
    // their own change from somebody else's.
    ASSERT_EQ(qzsim::setValue("one.dll", l_slot, "1", qzsim::tValue::u32(1), &l_old, &l_new),
              kQzSimOk);
    EXPECT_NE(l_old, l_new);
    qzsim::tItem l_item;
    ASSERT_TRUE(qzsim::findItem("one.dll", l_slot, l_item));
    EXPECT_EQ(l_item.revision, l_new);
    uint64_t l_removedOld = 0;
    ASSERT_EQ(qzsim::removeValue("one.dll", l_slot, "1", &l_removedOld, &l_new), kQzSimOk);
    // The old revision reported here is the one the previous change left, so the revisions form a
    // chain without a gap.
    EXPECT_EQ(l_removedOld, l_item.revision);
    EXPECT_NE(l_new, l_item.revision);
}

// A call of a simulated entry point, as a simulator makes it.
int32_t fakeCall(const char* a_entry, uint64_t a_handle = 0, uint32_t a_attribute = 0) {
    qzsim::tCall l_call(kLib, a_entry, a_handle, a_attribute);
    // The fault is decided when the call object is made. A simulator has to ask before doing any
    // work and return the injected result; the call is journaled even though finish is not
    // reached.
    if (l_call.faulted()) {
        return l_call.result();
    }
    return l_call.finish(0);
}

TEST_F(QzSimCtl, FaultModesFireOnTheirCalls) {
    // With a count of 2, nth fails just the second matching call and first fails the first two.
    // The mode for every call takes a count of 0.
    const struct {
        uint32_t mode;
        uint32_t count;
        std::vector<int32_t> results;
    } l_cases[] = {
        {kQzSimFaultNth, 2, {0, -7, 0, 0}},
        {kQzSimFaultFirst, 2, {-7, -7, 0, 0}},
        {kQzSimFaultEvery, 0, {-7, -7, -7, -7}},
    };
    for (const auto& l_case : l_cases) {
        // Otherwise the fault of the previous case would stay in place and, being injected
        // earlier, win over the new one.
        qzsim_clearFaults();
        tQzSimFault l_fault{};
        l_fault.library = kLib;
        l_fault.entry = "Open";
        l_fault.code = -7;
        l_fault.mode = l_case.mode;
        l_fault.count = l_case.count;
        uint32_t l_id = 0;
        ASSERT_EQ(qzsim_injectFault(&l_fault, &l_id), kQzSimOk);
        std::vector<int32_t> l_results;
        for (int l_i = 0; l_i < 4; ++l_i) {
            // Calls of another entry must not move the count. If Close counted, the first Open
            // would already be call 2 and fail in the nth case.
            EXPECT_EQ(fakeCall("Close"), 0);
            l_results.push_back(fakeCall("Open"));
        }
        EXPECT_EQ(l_results, l_case.results) << l_case.mode;
        EXPECT_EQ(qzsim_faultHits(l_id), std::count(l_results.begin(), l_results.end(), -7));
    }
}

TEST_F(QzSimCtl, FaultsMatchOnHandleAndAttributeAndTheFirstInjectedWins) {
    // Fires once, on the first Get with handle 5. The second fault fires on any Get with attribute
    // 289, whatever the handle.
    tQzSimFault l_byHandle{kLib, "Get", -1, kQzSimFaultNth, 1, kQzSimMatchHandle, 5, 0};
    tQzSimFault l_byAttribute{kLib, "Get", -2, kQzSimFaultEvery, 0, kQzSimMatchAttribute, 0, 289};
    uint32_t l_handleId = 0;
    uint32_t l_attributeId = 0;
    ASSERT_EQ(qzsim_injectFault(&l_byHandle, &l_handleId), kQzSimOk);
    ASSERT_EQ(qzsim_injectFault(&l_byAttribute, &l_attributeId), kQzSimOk);
    EXPECT_EQ(fakeCall("Get", 4, 290), 0);
    EXPECT_EQ(fakeCall("Get", 4, 289), -2);
    EXPECT_EQ(fakeCall("Get", 5, 289), -1) << "both match; the first injected wins";
    // The same call again: the fault on the handle is used up, so the one on the attribute gets
    // its turn.
    EXPECT_EQ(fakeCall("Get", 5, 289), -2);
    EXPECT_EQ(fakeCall("Get", 5, 290), 0);
    EXPECT_EQ(qzsim_faultHits(l_handleId), 1u);
    // The hits are the calls with handle 4 and the later one with handle 5. The call that the
    // other fault won is not counted here, although it matched.
    EXPECT_EQ(qzsim_faultHits(l_attributeId), 2u);

    EXPECT_EQ(qzsim_removeFault(l_attributeId), kQzSimOk);
    EXPECT_EQ(qzsim_removeFault(l_attributeId), kQzSimErrNotFound);
    EXPECT_EQ(fakeCall("Get", 4, 289), 0);

    tQzSimFault l_bad{kLib, "Get", -1, kQzSimFaultNth, 0, 0, 0, 0};
    EXPECT_EQ(qzsim_injectFault(&l_bad, nullptr), kQzSimErrInvalid) << "n counts from 1";
    // A fault must name an entry point; null does not stand for all of them, as it does when
    // counting journal calls.
    l_bad = {kLib, nullptr, -1, kQzSimFaultEvery, 0, 0, 0, 0};
    EXPECT_EQ(qzsim_injectFault(&l_bad, nullptr), kQzSimErrInvalid);
    l_bad = {kLib, "Get", -1, 9, 1, 0, 0, 0};
    EXPECT_EQ(qzsim_injectFault(&l_bad, nullptr), kQzSimErrInvalid);
}

TEST_F(QzSimCtl, JournalRecordsCallsLoadsAndResults) {
    qzsim::libraryLoaded(kLib, "/x/fake.dll");
    {
        qzsim::tCall l_call(kLib, "Open", 0, 3);
        // An open call learns its handle only while it runs. The entry shows the 77 set here, not
        // the 0 the call started with.
        l_call.setHandle(77);
        l_call.setDetail("resource");
        EXPECT_EQ(l_call.finish(-9), -9);
        EXPECT_EQ(l_call.finish(0), -9) << "the first result stays";
    }
    tQzSimFault l_fault{kLib, "Close", -4, kQzSimFaultEvery, 0, 0, 0, 0};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    EXPECT_EQ(fakeCall("Close", 77), -4);
    qzsim::libraryUnloaded(kLib, "/x/fake.dll");

    // Load, Open, Close and unload. Injecting a fault leaves no entry.
    ASSERT_EQ(qzsim_journalCount(), 4u);
    tQzSimJournalEntry l_entries[4];
    for (uint32_t l_i = 0; l_i < 4; ++l_i) {
        ASSERT_EQ(qzsim_journalEntry(l_i, &l_entries[l_i]), kQzSimOk);
    }
    EXPECT_EQ(qzsim_journalEntry(4, &l_entries[0]), kQzSimErrNotFound);
    EXPECT_EQ(l_entries[0].kind, uint32_t(kQzSimEventLoad));
    EXPECT_STREQ(l_entries[0].detail, "/x/fake.dll");
    EXPECT_EQ(l_entries[1].kind, uint32_t(kQzSimEventCall));
    EXPECT_STREQ(l_entries[1].library, kLib);
    EXPECT_STREQ(l_entries[1].entry, "Open");
    EXPECT_EQ(l_entries[1].handle, 77u);
    EXPECT_EQ(l_entries[1].attribute, 3u);
    EXPECT_EQ(l_entries[1].result, -9);
    EXPECT_EQ(l_entries[1].faulted, 0u);
    EXPECT_STREQ(l_entries[1].detail, "resource");
    EXPECT_EQ(l_entries[2].result, -4);
    EXPECT_EQ(l_entries[2].faulted, 1u);
    EXPECT_EQ(l_entries[3].kind, uint32_t(kQzSimEventUnload));
    EXPECT_LT(l_entries[0].sequence, l_entries[3].sequence);

    EXPECT_EQ(qzsim_journalCalls(kLib, "Open"), 1u);
    // A null entry counts all calls of the library, here Open and Close. The load and unload
    // entries are not calls and stay out.
    EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), 2u);
    EXPECT_EQ(qzsim_journalCalls("other.dll", nullptr), 0u);
    qzsim_journalClear();
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(QzSimCtl, JournalKeepsTheNewestEntries) {
    // Two calls more than the journal holds. The oldest two, with handles 0 and 1, are dropped, so
    // index 0 is then the call with handle 2.
    for (int l_i = 0; l_i < 65536 + 2; ++l_i) {
        fakeCall("Tick", static_cast<uint64_t>(l_i));
    }
    ASSERT_EQ(qzsim_journalCount(), 65536u);
    tQzSimJournalEntry l_entry;
    ASSERT_EQ(qzsim_journalEntry(0, &l_entry), kQzSimOk);
    EXPECT_EQ(l_entry.handle, 2u);
}

TEST_F(QzSimCtl, HandlesAndLoadsAreCountedPerLibrary) {
    // Compared with a starting count, so the test does not depend on loads reported earlier in the
    // process.
    const uint32_t l_loads = qzsim_libraryLoaded(kLib);
    qzsim::libraryLoaded(kLib, "");
    EXPECT_EQ(qzsim_libraryLoaded(kLib), l_loads + 1);
    qzsim::libraryUnloaded(kLib, "");
    EXPECT_EQ(qzsim_libraryLoaded(kLib), l_loads);

    const uint64_t l_session = qzsim::openHandle(kLib, "session");
    const uint64_t l_chassis = qzsim::openHandle(kLib, "chassis");
    EXPECT_NE(l_session, 0u);
    EXPECT_NE(l_session, l_chassis);
    qzsim_reset();
    EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 2u) << "handles belong to the simulators";
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 1u);
    EXPECT_TRUE(qzsim::isOpenHandle(kLib, l_session, "session"));
    EXPECT_TRUE(qzsim::isOpenHandle(kLib, l_session));
    // The kind is checked only when given: the same handle is open in general but not as a
    // chassis.
    EXPECT_FALSE(qzsim::isOpenHandle(kLib, l_session, "chassis"));
    // A handle belongs to its library, and another one can't close it.
    EXPECT_FALSE(qzsim::closeHandle("other.dll", l_session));
    EXPECT_TRUE(qzsim::closeHandle(kLib, l_session));
    EXPECT_FALSE(qzsim::closeHandle(kLib, l_session));
    EXPECT_FALSE(qzsim::isOpenHandle(kLib, l_session));
    // Has to be closed by hand, since a reset leaves it open.
    EXPECT_TRUE(qzsim::closeHandle(kLib, l_chassis));
    EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
    EXPECT_NE(qzsim::openHandle(kLib, "session"), l_session) << "never reused";
}

TEST_F(QzSimCtl, NotifyReachesTheLoadedLibrarysHook) {
    // What counts as loaded here is a hook being set; without one there is nobody to pass the
    // event to.
    EXPECT_EQ(qzsim_notify(kLib, 5, 1), kQzSimErrNotLoaded);
    struct tSeen {
        uint32_t kind = 0;
        uint64_t handle = 0;
    } l_seen;
    // The lambda captures nothing, so that it converts to a plain function pointer. What it needs
    // comes through the context pointer, which the library hands back as a_p.
    qzsim::setNotifyHook(
        kLib,
        [](void* a_p, uint32_t a_kind, uint64_t a_handle) {
            *static_cast<tSeen*>(a_p) = {a_kind, a_handle};
            return int32_t(-3);
        },
        &l_seen);
    // The hook's own result goes back to the caller unchanged.
    EXPECT_EQ(qzsim_notify(kLib, 7, 42), -3);
    EXPECT_EQ(l_seen.kind, 7u);
    EXPECT_EQ(l_seen.handle, 42u);
    // The hook must go before the test ends, because the library holds a pointer to l_seen, which
    // lives on this stack.
    qzsim::setNotifyHook(kLib, nullptr, nullptr);
    EXPECT_EQ(qzsim_notify(kLib, 7, 42), kQzSimErrNotLoaded);
}

TEST_F(QzSimCtl, ConcurrentCallsCountFaultsExactly) {
    ASSERT_EQ(load(kMachine), kQzSimOk);
    // Shared by all the threads: out of 8 * 200 = 1600 calls exactly 100 must fail. If checking
    // and counting a match were two separate steps, threads could slip in between and the number
    // would vary.
    tQzSimFault l_fault{kLib, "Read", -1, kQzSimFaultFirst, 100, 0, 0, 0};
    uint32_t l_id = 0;
    ASSERT_EQ(qzsim_injectFault(&l_fault, &l_id), kQzSimOk);
    std::atomic<int> l_failed{0};
    std::vector<std::thread> l_threads;
    for (int l_t = 0; l_t < 8; ++l_t) {
        // The thread number is captured by value because the loop goes on changing it while the
        // threads run.
        l_threads.emplace_back([&, l_t] {
            for (int l_i = 0; l_i < 200; ++l_i) {
                l_failed += fakeCall("Read") != 0;
                const uint32_t l_value = static_cast<uint32_t>(l_i);
                // Each thread writes its own key, "0" to "7", of the same item, while the others
                // write to it and list the section.
                qzsim_setAttribute("one.dll", "slot", std::to_string(l_t).c_str(), kQzSimU32,
                                   &l_value, 4);
                qzsim::items("one.dll");
            }
        });
    }
    for (std::thread& l_thread : l_threads) {
        // The counts below are final only when all threads have ended.
        l_thread.join();
    }
    EXPECT_EQ(l_failed.load(), 100);
    EXPECT_EQ(qzsim_faultHits(l_id), 100u);
    EXPECT_EQ(qzsim_journalCalls(kLib, "Read"), 1600u);
}

} // namespace
