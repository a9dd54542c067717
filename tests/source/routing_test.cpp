// The host's item requests on the system cache, over the simulated configuration library and
// the objects of routedObjects.h.
#include "source/accessors/hostPropertyAccessors.h"
#include "source/features/firmware/cFirmwareUpdate.h"
#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/iObject.h"

#include "kzcom/CkzDynamicPropertyBag.h"
#include "platform/bstr.h"
#include "platform/utf.h"

#include "tests/source/routedObjects.h"
#include "tests/support/ComRef.h"
#include "tests/support/RecordingItemSink.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::ComRef;
using namespace qztest::routed;

// The cache asks for a notifier when it is made. This one drops every event and leaves the status
// alone, so a test sees only what its own requests answer.
class tSilentNotifier : public sys::cKorbelNotifier {
public:
    void notifyItemAdded(const qz::olm::WideString&, tStatus*) override {}
    void notifyItemRemoved(const qz::olm::WideString&, tStatus*) override {}
    void notifyItemChanged(const qz::olm::WideString&, tStatus*) override {}
};

// Each test gets its own machine, scripts and cache, and goes on only once an enumeration has made
// the objects. The cache is declared last, after the notifier and the folder it is given, so that
// even without TearDown it would be destroyed before them.
class Routing : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because an object takes its script when it is made. It also undoes what an
        // earlier test wrote, such as the thousands of tags of the full family.
        resetScripts();
        // Must come before the cache is made, as the cache watches this folder and its path is
        // looked up once in the process.
        useAppDataFolder();
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI, 1);
        m_pCache = std::make_unique<sys::cPxiSystemCache>(&m_notifier, &m_status);
        ASSERT_EQ(m_status.code, 0);
        // The registered instance is a plain pointer; m_pCache keeps the ownership. It is
        // registered before initialize, so the cache can already be found through it while it
        // starts.
        sys::cPxiSystemCache::setInstance(m_pCache.get());
        m_pCache->initialize(&m_status);
        ASSERT_EQ(m_status.code, 0);
        // The enumeration brings the items in.
        IkzSysEnumStringList* l_pNames = nullptr;
        m_pCache->enumerateItemNames(&l_pNames, &m_status);
        ASSERT_EQ(m_status.code, 0);
        ComRef<IkzSysEnumStringList> l_names(l_pNames);
        // Stops here if the enumeration made no objects. The tests could otherwise fail later for
        // a reason that has nothing to do with their subject.
        ASSERT_NE(m_pCache->findObject(u"Diag"), nullptr);
    }
    void TearDown() override {
        // Unregistered before it is destroyed, so that the instance pointer never refers to a
        // cache that is gone. This also runs after a failed SetUp, where m_pCache may still be
        // empty; resetting it then does nothing.
        sys::cPxiSystemCache::setInstance(nullptr);
        m_pCache.reset();
        unsetenv("QZ_LIBRARY_PATH");
        qzsim_reset();
    }

    // A fresh status's code after a_call.
    template <class tCall> int32_t codeOf(tCall a_call) {
        // A status made for this call alone, so that no code left by an earlier request can pass
        // for this one's answer.
        tStatus l_status;
        a_call(&l_status);
        return l_status.code;
    }

    qztest::TempFolder m_folder;
    tSilentNotifier m_notifier;
    tStatus m_status;
    std::unique_ptr<sys::cPxiSystemCache> m_pCache;
};

TEST_F(Routing, EnumerationsListEveryObjectInKeyOrder) {
    IkzSysEnumStringList* l_pRaw = nullptr;
    tStatus l_status;
    m_pCache->enumerateItemNames(&l_pRaw, &l_status);
    ASSERT_EQ(l_status.code, 0);
    ComRef<IkzSysEnumStringList> l_names(l_pRaw);
    std::vector<std::u16string> l_listed;
    BSTR l_name = nullptr;
    while (l_names->Next(1, &l_name, nullptr) == S_OK) {
        l_listed.emplace_back(l_name);
        // The caller owns each string Next hands out. The list has its own copy by now, so the
        // string can be freed.
        qzplat::sysFreeString(l_name);
    }
    // Key order compares character codes, so upper case comes before lower case:
    // "PXISystemController" precedes "Plain" because X (0x58) is less than l (0x6C).
    EXPECT_EQ(l_listed,
              (std::vector<std::u16string>{u"Diag", u"PXISystemController", u"Plain", u"Update"}));

    qztest::RecordingItemSink l_sink;
    m_pCache->enumerateItems(&l_sink, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_sink.names,
              (std::vector<std::u16string>{u"Diag", u"PXISystemController", u"Plain", u"Update"}));

    // A sink's error ends the walk.
    qztest::RecordingItemSink l_failing(E_ACCESSDENIED);
    tStatus l_failed;
    m_pCache->enumerateItems(&l_failing, &l_failed);
    EXPECT_EQ(l_failed.code, E_ACCESSDENIED);
    // The line recorded in the status is checked as well as the code, so moving the place that
    // reports the sink's error changes this number. The one name below is "Diag": the walk stopped
    // before the second item.
    EXPECT_EQ(l_failed.line, 1100u);
    EXPECT_EQ(l_failing.names.size(), 1u);
}

// A sink that removes the placeholder controller when it is handed a_Trigger (by default the
// controller itself), as a host could by calling back on its thread.
class tRemovingSink : public qztest::RecordingItemSink {
public:
    explicit tRemovingSink(sys::cPxiSystemCache& a_rCache,
                           std::u16string a_Trigger = u"PXISystemController")
        : m_rCache(a_rCache), m_Trigger(std::move(a_Trigger)) {}
    // The base class records the name first, which makes names.back() the item being handed over.
    // The removal then runs inside the enumerateItems call that is still walking. Its status stays
    // local and the base's result is returned, so the removal cannot end the walk.
    HRESULT OnItem(IkzSysPropertyBag4* a_pBag) override {
        const HRESULT l_result = RecordingItemSink::OnItem(a_pBag);
        if (names.back() == m_Trigger) {
            sys::tItemEvents l_events;
            tStatus l_status;
            m_rCache.removeSystemController(l_events, &l_status);
        }
        return l_result;
    }

private:
    sys::cPxiSystemCache& m_rCache;
    std::u16string m_Trigger;
};

// Removes the item that is being handed over. The walk must still reach "Plain" and "Update",
// which it could not do reliably with an iterator to the erased entry.
TEST_F(Routing, TheSinkMayChangeTheMapDuringTheWalk) {
    tRemovingSink l_sink(*m_pCache);
    tStatus l_status;
    m_pCache->enumerateItems(&l_sink, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_sink.names,
              (std::vector<std::u16string>{u"Diag", u"PXISystemController", u"Plain", u"Update"}));
    // Shows that the removal did happen during the walk; the list of names alone would look the
    // same without it.
    EXPECT_EQ(m_pCache->findObject(u"PXISystemController"), nullptr);
}

TEST_F(Routing, EachEnumerationListsTheMapAsItIsThen) {
    const auto l_listed = [this] {
        qztest::RecordingItemSink l_sink;
        tStatus l_status;
        m_pCache->enumerateItems(&l_sink, &l_status);
        EXPECT_EQ(l_status.code, 0);
        return l_sink.names;
    };
    const std::vector<std::u16string> l_all{u"Diag", u"PXISystemController", u"Plain", u"Update"};
    EXPECT_EQ(l_listed(), l_all);
    sys::tItemEvents l_events;
    tStatus l_status;
    m_pCache->removeSystemController(l_events, &l_status);
    EXPECT_EQ(l_listed(), (std::vector<std::u16string>{u"Diag", u"Plain", u"Update"}));
    // The controller comes back in second place, not at the end: its position follows from its
    // key, not from when it was added.
    m_pCache->ensureSystemController(l_events, &l_status);
    ASSERT_EQ(l_status.code, 0);
    EXPECT_EQ(l_listed(), l_all);
}

// "Diag" is first in key order, so the controller is removed while its own turn is still to come.
// The names to visit may be gathered beforehand, but each object has to be looked up again when
// its turn comes.
TEST_F(Routing, AnItemRemovedBeforeItsTurnIsSkipped) {
    tRemovingSink l_sink(*m_pCache, u"Diag");
    tStatus l_status;
    m_pCache->enumerateItems(&l_sink, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_sink.names, (std::vector<std::u16string>{u"Diag", u"Plain", u"Update"}));
}

TEST_F(Routing, UnknownNamesAreNotFoundByEveryOperation) {
    std::u16string l_text;
    std::vector<uint32_t> l_tags{kFamily};
    bool l_flag = false;
    uint32_t l_state = 0;
    // Names match exactly: another case or a trailing space makes a different name, and null is
    // answered like an unknown one. The cast is needed because a bare nullptr has another type
    // than the literals, and the list would not compile.
    for (const char16_t* l_pName :
         {u"plain", u"Plain ", u"Nothing", static_cast<const char16_t*>(nullptr)}) {
        SCOPED_TRACE(l_pName == nullptr ? "null" : qzplat::toUtf8(l_pName));
        IkzSysPropertyBag4* l_pBag = nullptr;
        IkzSysEnumPropertyTag* l_pTags = nullptr;
        // The first number of each pair only labels a failure; the check is on the code. Several
        // calls also pass null bags or callbacks and still answer KZ_E_NO_SUCH_ITEM, so the name
        // is judged before those arguments.
        const std::vector<std::pair<uint32_t, int32_t>> l_results = {
            {494, codeOf([&](tStatus* s) { m_pCache->getItemProperties(l_pName, &l_pBag, s); })},
            {555, codeOf([&](tStatus* s) {
                 m_pCache->refreshItemProperties(l_pName, &l_pBag, l_tags, s);
             })},
            {630,
             codeOf([&](tStatus* s) { m_pCache->getDynamicPropertyTags(l_pName, &l_pTags, s); })},
            {694, codeOf([&](tStatus* s) {
                 m_pCache->setItemProperties(l_pName, nullptr, l_tags, l_text, s);
             })},
            {734, codeOf([&](tStatus* s) {
                 m_pCache->applyItemProperties(l_pName, nullptr, l_tags, l_flag, s);
             })},
            {791, codeOf([&](tStatus* s) {
                 m_pCache->requestFirmwareUpdate(l_pName, false, 1, u".bin", 0, nullptr, l_text, s);
             })},
            {823, codeOf([&](tStatus* s) {
                 m_pCache->startFirmwareUpdate(l_pName, u"id", false, nullptr, nullptr, s);
             })},
            {873, codeOf([&](tStatus* s) {
                 m_pCache->startCatalogueFirmwareUpdate(l_pName, u"id", false, u"1.0.0f0", s);
             })},
            {975, codeOf([&](tStatus* s) {
                 m_pCache->getFirmwareUpdateStatus(l_pName, nullptr, l_state, l_text, s);
             })},
            {1739, codeOf([&](tStatus* s) { m_pCache->runSelfTest(l_pName, 0, l_text, s); })},
            {1813, codeOf([&](tStatus* s) { m_pCache->resetItem(l_pName, 0, l_flag, l_text, s); })},
        };
        for (const auto& [l_line, l_code] : l_results) {
            EXPECT_EQ(l_code, KZ_E_NO_SUCH_ITEM) << "line " << l_line;
        }
        // Both pointers started as null, so this shows that a refused request hands out nothing
        // the caller would have to release.
        EXPECT_EQ(l_pBag, nullptr);
        EXPECT_EQ(l_pTags, nullptr);
    }
}

TEST_F(Routing, RefreshExpandsFamiliesUpToTheFirstGap) {
    struct tCase {
        std::vector<uint32_t> asked;
        std::vector<uint32_t> returned;
        int32_t code = 0;
    };
    // A tag whose low twelve bits are zero asks for its whole family, position by position.
    // "Plain" holds positions 0, 1, 2 and 4 of kFamily, so the walk ends at the gap at 3 and
    // position 4 comes only when asked for by itself. 0xB038000 gives nothing although 0xB038001
    // exists, since its walk already ends at position 0; the other tag asked for is still
    // returned, with code 1.
    const tCase l_cases[] = {
        {{kFamily}, {kFamily, kFamily + 1, kFamily + 2}},
        // A member is returned alone.
        {{kFamily + 1}, {kFamily + 1}},
        {{0xB038001, kFamily + 4}, {kFamily + 4, 0xB038001}},
        // A family without its first position is absent.
        // (the object reports the one it does not serve)
        {{0xB038000, kFamily + 2}, {kFamily + 2}, 1},
    };
    for (const tCase& l_case : l_cases) {
        IkzSysPropertyBag4* l_pRaw = nullptr;
        tStatus l_status;
        m_pCache->refreshItemProperties(u"Plain", &l_pRaw, l_case.asked, &l_status);
        ASSERT_NE(l_pRaw, nullptr);
        ComRef<IkzSysPropertyBag4> l_bag(l_pRaw);
        EXPECT_EQ(l_status.code, l_case.code);
        EXPECT_EQ(tagsOf(l_bag.get()), l_case.returned);
    }
    // Nothing of what was asked is held: an empty bag and 0x80040371.
    IkzSysPropertyBag4* l_pRaw = nullptr;
    tStatus l_status;
    m_pCache->refreshItemProperties(u"Plain", &l_pRaw, {kVanishingTag}, &l_status);
    // The bag is handed out even with an error code, so it has to be taken over and released
    // whatever the status says.
    ComRef<IkzSysPropertyBag4> l_bag(l_pRaw);
    EXPECT_EQ(l_status.code, KZ_E_NO_SUCH_PROPERTY);
    EXPECT_EQ(l_status.line, 978u);
    ASSERT_NE(l_pRaw, nullptr);
    EXPECT_TRUE(tagsOf(l_bag.get()).empty());
}

// Without a gap, only the size of a family ends the expansion. The loop writes 0x1001 tags, and
// the last, 0xB051000, is already the first position of the next family. The refresh must return
// 0x1000 tags, ending at 0xB050FFF.
TEST_F(Routing, AFamilyOfEveryPositionStopsAtItsLastPosition) {
    {
        for (uint32_t l_position = 0; l_position <= 0x1000; ++l_position) {
            scriptOf(u"Plain").tags[0xB050000 + l_position] = l_position;
        }
    }
    // Published by a new object of the name.
    qzsim_notify("qzpxicfgapi.dll", 4, qzsim_itemHandle("qzpxicfgapi.dll", "plain"));
    qzsim_notify("qzpxicfgapi.dll", 3, qzsim_itemHandle("qzpxicfgapi.dll", "plain"));
    tStatus l_flush;
    // Notifications wait in a queue. Without the flush, the refresh could still reach the old
    // object, made before the script had these tags.
    m_pCache->getConfigApi()->FlushNotificationQueue(&l_flush);
    IkzSysPropertyBag4* l_pRaw = nullptr;
    tStatus l_status;
    m_pCache->refreshItemProperties(u"Plain", &l_pRaw, {0xB050000}, &l_status);
    ComRef<IkzSysPropertyBag4> l_bag(l_pRaw);
    ASSERT_EQ(l_status.code, 0);
    const std::vector<uint32_t> l_tags = tagsOf(l_bag.get());
    ASSERT_EQ(l_tags.size(), 0x1000u);
    EXPECT_EQ(l_tags.back(), 0xB050FFFu);
}

TEST_F(Routing, DynamicTags) {
    IkzSysEnumPropertyTag* l_pRaw = nullptr;
    tStatus l_status;
    m_pCache->getDynamicPropertyTags(u"Diag", &l_pRaw, &l_status);
    ASSERT_EQ(l_status.code, 0);
    ComRef<IkzSysEnumPropertyTag> l_tags(l_pRaw);
    ULONG l_got[3] = {};
    ULONG l_fetched = 0;
    // Asking for three where two are left fills two and answers S_FALSE; the fetched count tells
    // how many entries are valid.
    EXPECT_EQ(l_tags->Next(3, l_got, &l_fetched), S_FALSE);
    EXPECT_EQ(l_fetched, 2u);
    EXPECT_EQ(l_got[0], 0xB040000u);
    EXPECT_EQ(l_got[1], 0xB041000u);

    IkzSysEnumPropertyTag* l_pNone = nullptr;
    tStatus l_none;
    m_pCache->getDynamicPropertyTags(u"Plain", &l_pNone, &l_none);
    // S_FALSE counts as success, yet no enumerator is handed out. A caller has to test the
    // pointer, not just whether the call succeeded.
    EXPECT_EQ(l_none.code, S_FALSE);
    EXPECT_EQ(l_none.line, 650u);
    EXPECT_EQ(l_pNone, nullptr);
}

TEST_F(Routing, SelfTestTypes) {
    struct tCase {
        uint32_t type;
        int32_t testResult;
        int32_t code;
        bool runs;
    };
    // Types 1 and 2 run the object's test as type 0 and report the substitution only if the test
    // itself succeeds. Type 3 is refused before the object is reached, so its list of runs stays
    // empty.
    const tCase l_cases[] = {
        {0, 0, 0, true},
        {1, 0, KZ_S_SELFTEST_SUBSTITUTED, true},
        {2, 0, KZ_S_SELFTEST_SUBSTITUTED, true},
        // The test's own error shows, not the substitution.
        {2, -7001, -7001, true},
        {3, 0, KZ_E_NOT_SUPPORTED, false},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.type);
        scriptOf(u"Diag").testResult = l_case.testResult;
        // The script outlives each case, so the list is emptied for the next check to see this
        // case's run alone.
        scriptOf(u"Diag").testTypes.clear();
        std::u16string l_message;
        tStatus l_status;
        m_pCache->runSelfTest(u"Diag", l_case.type, l_message, &l_status);
        EXPECT_EQ(l_status.code, l_case.code);
        EXPECT_EQ(scriptOf(u"Diag").testTypes,
                  l_case.runs ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
    }
}

TEST_F(Routing, DiagnosticsNeedTheClassAndTheEnablingTag) {
    std::u16string l_message;
    bool l_flag = false;
    struct tCase {
        const char16_t* name;
        std::map<uint32_t, uint32_t> tags;
        uint32_t testLine;
        uint32_t resetLine;
    };
    // Each refusal has the code E_NOTIMPL, so only the line tells the reasons apart: 1731 and 1805
    // for an object without diagnostics, 1692 and 1789 for a tag that does not enable the
    // operation. A self-test tag of 2 is refused too, so being non-zero is not enough.
    const tCase l_cases[] = {
        {u"Plain", {}, 1731, 1805},
        {u"Diag", {{kSelfTestTag, 2}, {kResetTag, 0}}, 1692, 1789},
        // An absent tag: its read fails, and the refusal replaces that failure.
        {u"Diag", {}, 1692, 1789},
    };
    for (const tCase& l_case : l_cases) {
        sys::iObject* const l_pObject = m_pCache->findObject(l_case.name);
        ASSERT_NE(l_pObject, nullptr);
        // Both tags are removed first, so that each case starts from the same state and the bag
        // holds just the values the case lists. They are changed in the object's own bag, because
        // its script was read when it was made.
        l_pObject->getPropertyBag()->RemoveProperty(kSelfTestTag);
        l_pObject->getPropertyBag()->RemoveProperty(kResetTag);
        for (const auto& [l_tag, l_value] : l_case.tags) {
            l_pObject->getPropertyBag()->SetULong(l_tag, l_value);
        }
        tStatus l_test;
        m_pCache->runSelfTest(l_case.name, 0, l_message, &l_test);
        EXPECT_EQ(l_test.code, E_NOTIMPL);
        EXPECT_EQ(l_test.line, l_case.testLine);
        tStatus l_reset;
        m_pCache->resetItem(l_case.name, 0, l_flag, l_message, &l_reset);
        EXPECT_EQ(l_reset.code, E_NOTIMPL);
        EXPECT_EQ(l_reset.line, l_case.resetLine);
    }
    // The lists are still empty after all the cases: the refusals came before the object's own
    // test or reset was called.
    EXPECT_TRUE(scriptOf(u"Diag").testTypes.empty());
    EXPECT_TRUE(scriptOf(u"Diag").resetTypes.empty());
}

TEST_F(Routing, ResetPassesTheTypeAndResults) {
    std::u16string l_message;
    bool l_flag = false;
    tStatus l_status;
    // Unlike a self-test type, the reset type reaches the object unchanged: 7 goes in and 7 is
    // recorded. The flag and the message come back from the object.
    m_pCache->resetItem(u"Diag", 7, l_flag, l_message, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_TRUE(l_flag);
    EXPECT_EQ(l_message, u"reset");
    EXPECT_EQ(scriptOf(u"Diag").resetTypes, std::vector<uint32_t>{7});
}

// The same obstacle has two codes: requesting an update answers E_NOTIMPL, while starting one or
// asking for its status answers E_POINTER. Callers that tell these cases apart depend on the
// difference.
TEST_F(Routing, FirmwareRoutingOfAnObjectThatCannotBeUpdated) {
    std::u16string l_text;
    uint32_t l_state = 0;
    EXPECT_EQ(codeOf([&](tStatus* s) {
                  m_pCache->requestFirmwareUpdate(u"Plain", false, 1, u".bin", 0, nullptr, l_text,
                                                  s);
              }),
              E_NOTIMPL);
    EXPECT_EQ(codeOf([&](tStatus* s) {
                  m_pCache->startFirmwareUpdate(u"Plain", u"id", false, nullptr, nullptr, s);
              }),
              E_POINTER);
    EXPECT_EQ(codeOf([&](tStatus* s) {
                  m_pCache->startCatalogueFirmwareUpdate(u"Plain", u"id", false, u"1.0.0f0", s);
              }),
              E_POINTER);
    EXPECT_EQ(codeOf([&](tStatus* s) {
                  m_pCache->getFirmwareUpdateStatus(u"Plain", nullptr, l_state, l_text, s);
              }),
              E_POINTER);
}

TEST_F(Routing, FirmwareRoutingReachesTheUpdate) {
    auto* const l_pUpdate = dynamic_cast<sys::cFirmwareUpdate*>(m_pCache->findObject(u"Update"));
    ASSERT_NE(l_pUpdate, nullptr);
    l_pUpdate->setState(sys::cFirmwareUpdate::kStateWaiting, u"waiting", nullptr);
    // 99 is a marker. The state was set with a null argument, so the status request must leave the
    // caller's variable as it was.
    ULONG l_argument = 99;
    uint32_t l_state = 0;
    std::u16string l_message;
    tStatus l_status;
    m_pCache->getFirmwareUpdateStatus(u"Update", &l_argument, l_state, l_message, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_state, 3u);
    EXPECT_EQ(l_message, u"waiting");
    EXPECT_EQ(l_argument, 99u);

    // The update's own refusal of method 0.
    std::u16string l_id;
    tStatus l_request;
    m_pCache->requestFirmwareUpdate(u"Update", false, 0, u".bin", 0, nullptr, l_id, &l_request);
    // "Plain" answers E_NOTIMPL to this request, so the different code shows that the call got
    // through to the update object.
    EXPECT_EQ(l_request.code, KZ_E_NOT_SUPPORTED);
}

TEST_F(Routing, CatalogueUpdateNeedsTheModel) {
    tStatus l_noModel;
    // "Update" gets past the check that stops "Plain" with E_POINTER and fails at the next need,
    // its model. The error of that failed read is passed on with its own file and line.
    m_pCache->startCatalogueFirmwareUpdate(u"Update", u"id", false, u"1.0.0f0", &l_noModel);
    EXPECT_EQ(l_noModel.code, KZ_E_NO_SUCH_PROPERTY);
    EXPECT_STREQ(l_noModel.file, "source\\cPxiSysExpert");
    EXPECT_EQ(l_noModel.line, 756u);
}

TEST_F(Routing, PropertyWritesReachTheObject) {
    ComRef<IkzSysPropertyBag4> l_written(sys::createPropertyBag(&m_status));
    l_written->SetString(sys::kTagAccessCode, u"");
    std::vector<uint32_t> l_accepted;
    std::u16string l_message;
    tStatus l_status;
    m_pCache->setItemProperties(u"Plain", l_written.get(), l_accepted, l_message, &l_status);
    EXPECT_EQ(l_status.code, 0);
    // The list was empty before the call, so the tag in it was put there by the validation. The
    // same list then goes to applyItemProperties, which is why the two calls have to come in this
    // order.
    EXPECT_EQ(l_accepted, std::vector<uint32_t>{sys::kTagAccessCode});
    bool l_flag = true;
    m_pCache->applyItemProperties(u"Plain", l_written.get(), l_accepted, l_flag, &l_status);
    EXPECT_EQ(l_status.code, 0);
}

} // namespace
