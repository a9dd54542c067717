// The system cache's libraries, its item map and the item notifications: objects the test's
// factory makes (a local-system one for embedded controllers), the system controller and GPIB
// port the cache makes itself, and the host events the recording notifier receives.
#include "tests/source/object_hierarchy/cacheFixture.h"

#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/tObjectFactoryEntry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using tEvent = qztest::tRecordingNotifier::tEvent;

// The name of the system controller object, which stands in the map for as long as no embedded
// controller does.
constexpr const char16_t* kPlaceholder = u"PXISystemController";
// The name under which the cache holds the GPIB port it makes beside an embedded controller.
constexpr const char16_t* kGpib = u"{189A09B2-E07E-42CD-9551-7C577BCA8BC9}";

// The system controller reads the root's attribute 3. The controller is of no maker, so no GPIB
// port comes with it.
const char* const kMachine = R"({"sections": {"qzpxicfgapi.dll": {"attributes": {"3": 1}, "items": [
  {"name": "chassis", "flags": 2, "attributes": {"282": "PXIChassis1", "1": "PXI1"}},
  {"name": "controller", "flags": 4, "attributes": {"282": "Controller", "1": "pxi2"}},
  {"name": "other", "flags": 256, "attributes": {"282": "Other"}}
]}, "qzbrelmgr.dll": {}, "qzpcibrd.dll": {}, "qzyandle.dll": {}}})";

// The same with a controller of the maker, in chassis 1, whose driver places its GPIB interface
// at 05:08: the port is made beside it.
const char* const kMachineWithPort =
    R"({"sections": {"qzpxicfgapi.dll": {"attributes": {"3": 1}, "items": [
  {"name": "chassis", "flags": 2, "attributes": {"282": "PXIChassis1", "1": "PXI1"}},
  {"name": "controller", "flags": 4,
   "attributes": {"282": "Controller", "1": "pxi2", "256": "Carvell", "260": 1}}
]}, "qzcntdrv.dll": {"items": [{"name": "controller",
   "attributes": {"0x2002BC00": 2, "0x1002BD00": "05:08"}}]},
 "qzbrelmgr.dll": {}, "qzpcibrd.dll": {}, "qzyandle.dll": {}}})";

// The item-notification registrations (kind, filter item) in the journal, in their order.
using tRegistrations = std::vector<std::pair<uint32_t, uint64_t>>;
// Walks the whole journal and keeps the calls of one entry point. The journal has the notification
// kind in its attribute field and the filter item in its handle field, where 0 stands for every
// item. It serves for the unregister entry as well.
tRegistrations journalRegistrations(const char* a_pEntry) {
    tRegistrations l_found;
    tQzSimJournalEntry l_entry{};
    for (uint32_t l_index = 0; l_index < qzsim_journalCount(); ++l_index) {
        EXPECT_EQ(qzsim_journalEntry(l_index, &l_entry), 0);
        if (std::string_view(l_entry.entry) == a_pEntry) {
            l_found.emplace_back(l_entry.attribute, l_entry.handle);
        }
    }
    return l_found;
}

// How often each object name was uninitialised, over the whole test.
std::mutex g_countLock;
// Keyed by name, because the objects are deleted before the tests look at the counts. The lock is
// needed since objects can be uninitialized on a thread other than the test's.
std::map<std::u16string, int> g_uninitialized;
// The registrar below lives as long as the process, so this switch confines the factory to the
// tests of this fixture. It is atomic because the factory may run on the library's thread.
std::atomic<bool> g_factoryOn{false};

// A plain cache object that counts its uninitialize calls, so a test can tell an object released
// once from one released twice or not at all.
class tCountedObject : public sys::iObject {
public:
    tCountedObject(sys::cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
        : iObject(a_pParent, a_Item, a_pStatus) {}
    void uninitialize() override {
        {
            // The lock covers the count alone and is released before the base class runs, so no
            // other work happens under it.
            std::lock_guard l_guard(g_countLock);
            ++g_uninitialized[m_Name];
        }
        iObject::uninitialize();
    }
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override {
        // Answers this one tag with 0 and leaves the others to the base class.
        if (a_Tag == 0x101F000) {
            sys::setHostULongProperty(m_pBag, a_Tag, 0, a_pStatus);
            return;
        }
        iObject::refreshProperty(a_Tag, a_pStatus);
    }
    // The link name comes from the item's text attribute 1, when it has one.
    void initializeCategory(tStatus* a_pStatus) override {
        std::string l_link;
        // A status of its own, because an item without text attribute 1 is no error here: the link
        // name is then left unset and the caller's status stays clean.
        tStatus l_private;
        if (getConfigApi() != nullptr && getItemHandle() != 0) {
            getConfigApi()->GetAttributeString(getItemHandle(), 1, l_link, &l_private);
        }
        if (!l_private.isError()) {
            sys::setHostStringProperty(m_pBag, 0x1027000, l_link.c_str(), a_pStatus);
        }
    }
};

// The same object marked as a local system. The mark is what makes it take the system controller's
// place and be found by getLocalSystemBag.
class tLocalSystem : public tCountedObject, public sys::iLocalSystemKind {
public:
    using tCountedObject::tCountedObject;
};

// On success the cache receives a new object that it owns. The code -52006 with a null result
// declines the item, so that another factory may be asked.
sys::iObject* makeEmbeddedOrOther(sys::cPxiSystemCache* a_pParent, uint64_t a_Item,
                                  uint32_t a_Flags, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return nullptr;
    }
    // Flag 0x100 is the 256 of the item "other", which is declined even while the factory is on,
    // so one item remains that nothing builds.
    if (!g_factoryOn || (a_Flags & 0x100) != 0) {
        a_pStatus->setCode(-52006, "vorbex", "test", 1);
        return nullptr;
    }
    // The controller's flags are 4, and 4 & 0x14 is 4, so it becomes a local system. The chassis
    // has 2, and 2 & 0x14 is 0, so it becomes a plain object.
    if ((a_Flags & 0x14) != 0) {
        return new tLocalSystem(a_pParent, a_Item, a_pStatus);
    }
    return new tCountedObject(a_pParent, a_Item, a_pStatus);
}
// Code 0: asked before the hardware classes linked into this test, which take the items once it
// is switched off.
const sys::tObjectFactoryRegistrar s_embedded(&makeEmbeddedOrOther, 0);

class CacheItems : public qztest::CacheFixture {
protected:
    void SetUp() override {
        g_factoryOn = true;
        std::lock_guard l_guard(g_countLock);
        // The counts are global and would otherwise carry over from the test before, which uses
        // the same item names.
        g_uninitialized.clear();
    }
    void TearDown() override {
        // The cache goes first, so the factory stays on for as long as the cache could still ask
        // it for an object.
        qztest::CacheFixture::TearDown();
        g_factoryOn = false;
    }
    // Separate from start because some tests need the cache before initialize has made the system
    // controller and registered for notifications.
    void startAndInitialize(const char* a_pMachine = kMachine) {
        start(a_pMachine);
        tStatus l_status;
        m_pCache->initialize(&l_status);
        ASSERT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
    }
    // Sends a notification through the simulated library and waits until it is delivered, so the
    // caller can compare events and names right away. Kinds 3 and 6 announce an item, and kind 4
    // takes it away.
    void notify(uint32_t a_kind, const char* a_pItem) {
        ASSERT_EQ(qzsim_notify(qztest::kCfgApiLibrary, a_kind,
                               qzsim_itemHandle(qztest::kCfgApiLibrary, a_pItem)),
                  0);
        flushNotifications();
    }
    // What the cache told since then. The system controller tells its own changes besides.
    std::vector<tEvent> eventsSince(size_t a_first) const {
        const auto l_all = m_notifier.events();
        std::vector<tEvent> l_events;
        for (auto l_event = l_all.begin() + static_cast<std::ptrdiff_t>(a_first);
             l_event != l_all.end(); ++l_event) {
            // Code 3 is a change. Changes of the system controller are dropped because they are
            // not caused by the step under test, while its being added (1) or removed (2) is kept.
            if (l_event->code != 3 || l_event->name != kPlaceholder) {
                l_events.push_back(*l_event);
            }
        }
        return l_events;
    }
    static int uninitializedCount(const std::u16string& a_rName) {
        std::lock_guard l_guard(g_countLock);
        // A name that was never counted gives 0, since the lookup creates the missing entry with
        // that value.
        return g_uninitialized[a_rName];
    }
};

// Takes one library away at a time, to prove that the constructor reports the failure wherever it
// occurs and that deleting the half-built cache releases whatever had been loaded until then.
TEST_F(CacheItems, EachMissingLibraryFailsTheConstructionWithTheLoadersCode) {
    const std::filesystem::path l_simulators = QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI;
    for (const char* l_pMissing :
         {"qzpcibrd.dll", "qzyandle.dll", "qzpxicfgapi.dll", "qzbrelmgr.dll"}) {
        SCOPED_TRACE(l_pMissing);
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        // A folder for each round, so the links of an earlier round cannot supply the library that
        // should be missing.
        const std::filesystem::path l_folder = m_folder.path() / l_pMissing;
        std::filesystem::create_directories(l_folder);
        for (const auto& l_entry : std::filesystem::directory_iterator(l_simulators)) {
            if (l_entry.path().filename() != l_pMissing) {
                // Everything but the missing library is linked, which leaves it as the single
                // cause of the failure.
                std::filesystem::create_symlink(l_entry.path(),
                                                l_folder / l_entry.path().filename());
            }
        }
        setenv("QZ_LIBRARY_PATH", l_folder.c_str(), 1);
        tStatus l_status;
        auto l_pCache = std::make_unique<sys::cPxiSystemCache>(&m_notifier, &l_status);
        EXPECT_EQ(l_status.code, -52005);
        // The cache must be gone before the checks below, since its destructor is what closes the
        // sessions and unloads the libraries.
        l_pCache.reset();
        for (const char* l_pLibrary :
             {"qzpcibrd.dll", "qzyandle.dll", "qzpxicfgapi.dll", "qzbrelmgr.dll"}) {
            EXPECT_EQ(qzsim_libraryLoaded(l_pLibrary), 0u) << l_pLibrary;
        }
        EXPECT_EQ(qzsim_openHandles(qztest::kCfgApiLibrary, "session"), 0u);
        EXPECT_EQ(qzsim_openHandles(qztest::kBrelLibrary, "session"), 0u);
    }
}

TEST_F(CacheItems, InitializeHoldsOnlyThePlaceholderAndRegistersTheThreeKinds) {
    start(kMachine);
    // What the system controller registers by itself on this machine.
    qzsim_journalClear();
    {
        tStatus l_status;
        // Makes a system controller outside the cache and takes it through its whole life, to
        // learn which registrations it makes by itself. The test then needs no fixed list of them
        // and can separate them from the cache's own.
        sys::iObject* const l_pAlone = sys::getSystemControllerMaker()(m_pCache.get(), &l_status);
        ASSERT_NE(l_pAlone, nullptr);
        l_pAlone->initialize(&l_status);
        l_pAlone->setBuilt();
        EXPECT_EQ(l_status.code, 0);
        l_pAlone->uninitialize();
        delete l_pAlone;
    }
    // Copied out now, because the journal is cleared before the cache is initialized.
    const tRegistrations l_own = journalRegistrations("QzPxiCfgApi_RegisterNotificationHandler");

    qzsim_journalClear();
    tStatus l_status;
    m_pCache->initialize(&l_status);
    ASSERT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
    EXPECT_EQ(m_pCache->getItemNames(), std::vector<std::u16string>{kPlaceholder});
    EXPECT_EQ(m_notifier.events(), (std::vector<tEvent>{{1, kPlaceholder, true}}));

    // The system controller registers as it is made, then the cache for every item.
    const tRegistrations l_all = journalRegistrations("QzPxiCfgApi_RegisterNotificationHandler");
    // The iterator arithmetic below would run past the end if fewer registrations were found than
    // the controller makes alone.
    ASSERT_GE(l_all.size(), l_own.size());
    const auto l_cacheFirst = l_all.begin() + static_cast<std::ptrdiff_t>(l_own.size());
    EXPECT_EQ(tRegistrations(l_all.begin(), l_cacheFirst), l_own);
    // Filter item 0 registers for every item. The controller's registrations come first, so the
    // cache is not notified of items before the placeholder exists.
    EXPECT_EQ(tRegistrations(l_cacheFirst, l_all.end()), (tRegistrations{{3, 0}, {4, 0}, {6, 0}}));
}

TEST_F(CacheItems, EmbeddedControllerReplacesThePlaceholderAndBack) {
    startAndInitialize(kMachineWithPort);
    // Events are compared from this point on, which leaves out the placeholder's own arrival
    // during initialize.
    size_t l_first = m_notifier.events().size();
    notify(3, "chassis");
    notify(3, "controller");
    // The order matters to the host: the controller is announced before the placeholder goes, so a
    // local system is known throughout, and the port follows last.
    EXPECT_EQ(eventsSince(l_first), (std::vector<tEvent>{{1, u"PXIChassis1", true},
                                                         {1, u"Controller", true},
                                                         {2, kPlaceholder, true},
                                                         {1, kGpib, true}}));
    // The names come sorted by character code, not by arrival: "C" before "P", and "{" after the
    // letters.
    EXPECT_EQ(m_pCache->getItemNames(),
              (std::vector<std::u16string>{u"Controller", u"PXIChassis1", kGpib}));
    EXPECT_EQ(uninitializedCount(kPlaceholder), 0); // the system controller is not counted

    // Known items: nothing is made, the controller's change also names its port.
    l_first = m_notifier.events().size();
    // For an item already in the map, kinds 3 and 6 have the same effect: its object is kept and
    // told to the host again with code 1. The map still has three names afterwards.
    notify(6, "controller");
    notify(3, "chassis");
    EXPECT_EQ(eventsSince(l_first),
              (std::vector<tEvent>{
                  {1, u"Controller", true}, {1, kGpib, true}, {1, u"PXIChassis1", true}}));
    EXPECT_EQ(m_pCache->getItemNames().size(), 3u);

    l_first = m_notifier.events().size();
    qzsim_journalClear();
    // Removing the controller takes its port along and brings back the placeholder, in that order.
    notify(4, "controller");
    EXPECT_EQ(
        eventsSince(l_first),
        (std::vector<tEvent>{{2, u"Controller", true}, {2, kGpib, true}, {1, kPlaceholder, true}}));
    EXPECT_EQ(m_pCache->getItemNames(),
              (std::vector<std::u16string>{u"PXIChassis1", kPlaceholder}));
    EXPECT_EQ(uninitializedCount(u"Controller"), 1);
    // The port was uninitialised once as well: it undid its registration on the item, as the
    // controller did.
    const uint64_t l_controller = qzsim_itemHandle(qztest::kCfgApiLibrary, "controller");
    // Both entries carry the controller's handle: one is from the controller and one from the
    // port, which has no item of its own. A third entry would mean that one of them was
    // uninitialized twice.
    EXPECT_EQ(journalRegistrations("QzPxiCfgApi_UnregisterNotificationHandler"),
              (tRegistrations{{5, l_controller}, {5, l_controller}}));
}

TEST_F(CacheItems, UnknownItemsAndKindsChangeNothing) {
    startAndInitialize();
    const size_t l_first = m_notifier.events().size();
    notify(3, "other");   // no factory builds it
    notify(4, "chassis"); // no object carries the handle
    notify(5, "chassis"); // not a kind the cache registered for
    // An empty list is proof here because notify waits for delivery, so no event can still be on
    // its way.
    EXPECT_TRUE(eventsSince(l_first).empty());
    EXPECT_EQ(m_pCache->getItemNames(), std::vector<std::u16string>{kPlaceholder});
}

TEST_F(CacheItems, WithoutAGpibPortTheControllerStillReplacesThePlaceholder) {
    startAndInitialize();
    const size_t l_first = m_notifier.events().size();
    notify(3, "controller");
    // The port is an extra: without one the replacement runs the same way and only the port's
    // event is absent.
    EXPECT_EQ(eventsSince(l_first),
              (std::vector<tEvent>{{1, u"Controller", true}, {2, kPlaceholder, true}}));
}

TEST_F(CacheItems, LinkNamesMatchExactly) {
    startAndInitialize();
    notify(3, "chassis");
    notify(3, "controller");
    // The link names in use are "PXI1" and "pxi2", taken from the items' text attribute 1. The two
    // differ in case so that a comparison ignoring case would fail in either direction, and "PXI"
    // rules out a match by prefix.
    EXPECT_TRUE(m_pCache->isLinkNameInUse("PXI1"));
    EXPECT_FALSE(m_pCache->isLinkNameInUse("pxi1"));
    EXPECT_FALSE(m_pCache->isLinkNameInUse("PXI2"));
    EXPECT_TRUE(m_pCache->isLinkNameInUse("pxi2"));
    EXPECT_FALSE(m_pCache->isLinkNameInUse("PXI"));
}

TEST_F(CacheItems, LocalSystemBagIsTheFirstLocalSystemsWithAReferenceOfTheCallers) {
    // Without initialize the map is empty, so there is no local system to return yet.
    start(kMachine);
    tStatus l_none;
    EXPECT_EQ(m_pCache->getLocalSystemBag(&l_none), nullptr);
    EXPECT_EQ(l_none.code, KZ_E_NOT_ALLOWED);
    tStatus l_held;
    l_held.setCode(-1, "vorbex", "earlier", 1);
    EXPECT_EQ(m_pCache->getLocalSystemBag(&l_held), nullptr);
    EXPECT_STREQ(l_held.file, "earlier");

    // "PXIChassis1" comes first in the map but is no local system.
    tStatus l_init;
    m_pCache->initialize(&l_init);
    ASSERT_EQ(l_init.code, 0);
    notify(3, "chassis");
    const auto l_expectBagOf = [this](const char16_t* a_pName) {
        IkzSysPropertyBag4* const l_pOwn = m_pCache->findObject(a_pName)->getPropertyBag();
        // AddRef returns the raised count, so one less is the count before it. With a count of 1,
        // AddRef gives 2 and l_references is 1. The bag handed out below raises it to 2 again, and
        // the release must then return 1, which shows that exactly one reference was added for the
        // caller.
        const ULONG l_references = l_pOwn->AddRef() - 1;
        l_pOwn->Release();
        tStatus l_status;
        IkzSysPropertyBag4* const l_pBag = m_pCache->getLocalSystemBag(&l_status);
        EXPECT_EQ(l_status.code, 0);
        EXPECT_EQ(l_pBag, l_pOwn);
        if (l_pBag != nullptr) {
            EXPECT_EQ(l_pBag->Release(), l_references);
        }
    };
    l_expectBagOf(kPlaceholder);
    // The embedded controller replaces the system controller as the local system.
    notify(3, "controller");
    // The chassis is still in the map, so this also shows that the search goes by kind and not by
    // position.
    l_expectBagOf(u"Controller");
}

TEST_F(CacheItems, TeardownUninitializesEachObjectOnceAndUnregisters) {
    startAndInitialize();
    notify(3, "chassis");
    notify(3, "controller");
    qzsim_journalClear();
    // The process-wide pointer is cleared before the cache is deleted, so nobody can fetch a cache
    // that is being torn down.
    sys::cPxiSystemCache::setInstance(nullptr);
    m_pCache.reset();
    EXPECT_EQ(uninitializedCount(u"PXIChassis1"), 1);
    EXPECT_EQ(uninitializedCount(u"Controller"), 1);
    // Three from the cache, for kinds 3, 4 and 6, and one each from the chassis and the
    // controller, which makes 5. The system controller left before the journal was cleared.
    EXPECT_EQ(
        qzsim_journalCalls(qztest::kCfgApiLibrary, "QzPxiCfgApi_UnregisterNotificationHandler"),
        5u); // the cache's three kinds and each object's own
    EXPECT_EQ(qzsim_openHandles(qztest::kCfgApiLibrary, "session"), 0u);
}

TEST_F(CacheItems, RefreshSystemReenumerates) {
    startAndInitialize();
    qzsim_journalClear();
    tStatus l_status;
    m_pCache->refreshSystem(&l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(qzsim_journalCalls(qztest::kCfgApiLibrary, "QzPxiCfgApi_ReenumerateSystem"), 1u);
    // The items arrive through the notification queue, after refreshSystem has returned, so the
    // names are complete only once it is flushed.
    flushNotifications();
    // The re-enumeration announces the machine's items; the factory builds two of them.
    EXPECT_EQ(m_pCache->getItemNames(),
              (std::vector<std::u16string>{u"Controller", u"PXIChassis1"}));
}

} // namespace

namespace {

TEST_F(CacheItems, YandleSessionIsKeptWhileUsableAndReplacedWhenInvalidated) {
    start(kMachine);
    tStatus l_status;
    // Holding this pointer keeps the first session alive, so its address cannot be reused and the
    // later comparison for a different session means something.
    const auto l_pFirst = m_pCache->getYandleSession(&l_status);
    ASSERT_NE(l_pFirst, nullptr);
    EXPECT_EQ(m_pCache->getYandleSession(&l_status), l_pFirst);

    // Invalidates the session by its handle. The cache notices at the next request and opens
    // another one, without an error for the caller.
    ASSERT_EQ(qzsim_notify("qzyandle.dll", 1, l_pFirst->handle()), 0);
    const auto l_pSecond = m_pCache->getYandleSession(&l_status);
    ASSERT_NE(l_pSecond, nullptr);
    EXPECT_NE(l_pSecond, l_pFirst);
    EXPECT_EQ(l_status.code, 0);

    // A session that cannot be opened: the exception's code at the cache's line.
    ASSERT_EQ(qzsim_notify("qzyandle.dll", 1, 0), 0);
    // Makes every attempt to open a session fail with this code, so the cache cannot get round the
    // failure by trying again.
    tQzSimFault l_fault{
        "qzyandle.dll", "qzyandle_openPXISession", -362099, kQzSimFaultEvery, 0, 0, 0, 0};
    uint32_t l_id = 0;
    ASSERT_EQ(qzsim_injectFault(&l_fault, &l_id), 0);
    tStatus l_failed;
    EXPECT_EQ(m_pCache->getYandleSession(&l_failed), nullptr);
    EXPECT_EQ(l_failed.code, -362099);
    EXPECT_STREQ(l_failed.file, "source\\cPxiSystemCache");
    EXPECT_EQ(l_failed.line, 1043u);
    qzsim_clearFaults();
}

TEST_F(CacheItems, ConcurrentCallersShareOneYandleSession) {
    start(kMachine);
    // Sized before the threads start, because each of them keeps a reference to its own element
    // and growing the vector would move the elements. Separate elements also need no lock.
    std::vector<std::shared_ptr<qzyandle::Session>> l_sessions(8);
    std::vector<std::thread> l_threads;
    for (auto& l_rSession : l_sessions) {
        l_threads.emplace_back([this, &l_rSession] {
            // Repeated requests make it likelier that threads meet while the first session is
            // being opened. Had two of them each opened one, the pointers compared below would
            // differ.
            for (int l_round = 0; l_round < 20; ++l_round) {
                tStatus l_status;
                l_rSession = m_pCache->getYandleSession(&l_status);
            }
        });
    }
    for (auto& l_thread : l_threads) {
        l_thread.join();
    }
    for (const auto& l_pSession : l_sessions) {
        EXPECT_EQ(l_pSession, l_sessions.front());
    }
}

TEST_F(CacheItems, NotificationsFromSeveralThreadsKeepOneObjectPerItem) {
    startAndInitialize();
    std::vector<std::thread> l_threads;
    for (int l_thread = 0; l_thread < 4; ++l_thread) {
        l_threads.emplace_back([this] {
            // The record names the chassis with kind 3 and its flags, 2. Calling the cache
            // directly, past the library's queue, lets four threads announce the same new item at
            // once.
            const nQzPxiCfgWrapper::tCfgApiNotification l_record{
                3, 0, qzsim_itemHandle(qztest::kCfgApiLibrary, "chassis"), 2, 0};
            m_pCache->onNotification(&l_record);
        });
    }
    for (auto& l_thread : l_threads) {
        l_thread.join();
    }
    EXPECT_EQ(m_pCache->getItemNames(),
              (std::vector<std::u16string>{u"PXIChassis1", kPlaceholder}));
    m_pCache.reset();
    // Deleting the cache uninitializes the one chassis object it held. A second object made in the
    // race and uninitialized would raise this count to 2.
    EXPECT_EQ(uninitializedCount(u"PXIChassis1"), 1);
}

} // namespace

namespace {

// Stands in for the system controller's maker and fails in the ordinary way, with an error in the
// status and no object.
sys::iObject* failToMake(sys::cPxiSystemCache* a_pCache, tStatus* a_pStatus) {
    static_cast<void>(a_pCache);
    a_pStatus->setCode(E_FAIL, "vorbex", "test", 2);
    return nullptr;
}

// Fails by throwing instead, so the status is left untouched and the cache has to catch the
// exception itself.
sys::iObject* throwToMake(sys::cPxiSystemCache*, tStatus*) {
    throw std::runtime_error("a hardware class that throws");
}

class CacheItemsFailingPlaceholder : public CacheItems {
protected:
    void SetUp() override {
        CacheItems::SetUp();
        // The maker is process-wide, so it is saved before a test replaces it.
        m_pfMaker = sys::getSystemControllerMaker();
    }
    // The system controller's maker again, for the tests after this one.
    void TearDown() override {
        // Put back even when the test failed, since a failing maker left in place would break
        // later tests that initialize a cache.
        sys::setSystemControllerMaker(m_pfMaker);
        CacheItems::TearDown();
    }

    sys::tCacheObjectMaker m_pfMaker = nullptr;
};

TEST_F(CacheItemsFailingPlaceholder, APlaceholderThatCannotBeMadeFailsInitialize) {
    // Replaced before initialize, which is where the placeholder is made.
    sys::setSystemControllerMaker(&failToMake);
    start(kMachine);
    qzsim_journalClear();
    tStatus l_status;
    m_pCache->initialize(&l_status);
    EXPECT_EQ(l_status.code, E_FAIL);
    EXPECT_TRUE(m_pCache->getItemNames().empty());
    EXPECT_TRUE(m_notifier.events().empty());
    // The placeholder comes before the registrations, so a failed initialize leaves no handler
    // behind in the library.
    EXPECT_EQ(qzsim_journalCalls(qztest::kCfgApiLibrary, "QzPxiCfgApi_RegisterNotificationHandler"),
              0u);
}

TEST_F(CacheItemsFailingPlaceholder, ChangesMadeAreToldEvenWhenALaterStepFails) {
    startAndInitialize();
    notify(3, "controller");
    // Replaced only now, after the first placeholder was made and has given way to the controller.
    // The removal below therefore succeeds and the making of a new placeholder fails.
    sys::setSystemControllerMaker(&failToMake);
    const size_t l_first = m_notifier.events().size();
    notify(4, "controller");
    // The removal is told although the step after it failed, because the controller really has
    // left the map. No placeholder is announced, and the map stays empty.
    EXPECT_EQ(eventsSince(l_first), (std::vector<tEvent>{{2, u"Controller", true}}));
    EXPECT_TRUE(m_pCache->getItemNames().empty());
}

// An exception of a hardware object stays in the cache: the library's thread never sees it, and
// what had changed before it is told.
TEST_F(CacheItemsFailingPlaceholder, AnObjectThatThrowsStaysInsideTheNotification) {
    startAndInitialize();
    notify(3, "controller");
    sys::setSystemControllerMaker(&throwToMake);
    const size_t l_first = m_notifier.events().size();
    const nQzPxiCfgWrapper::tCfgApiNotification l_removed{
        4, 0, qzsim_itemHandle(qztest::kCfgApiLibrary, "controller"), 4, 0};
    // Called directly on this thread, so an exception that escaped the cache would reach the test
    // instead of being lost on the library's thread.
    EXPECT_NO_THROW(m_pCache->onNotification(&l_removed));
    EXPECT_EQ(eventsSince(l_first), (std::vector<tEvent>{{2, u"Controller", true}}));
    EXPECT_TRUE(m_pCache->getItemNames().empty());
}

} // namespace
