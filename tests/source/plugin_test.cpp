// The plug-in as the host sees it: loaded by path, the expert made through the one export, and
// driven through its interfaces only.
#include "source/createRavlKorbelExpert.h"

#include "platform/dynlib.h"
#include "platform/kzsys/expert.h"

#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/ComRef.h"
#include "tests/support/DemoCopy.h"
#include "tests/support/ForeignPropertyBag.h"
#include "tests/support/RecordingItemSink.h"
#include "tests/support/RecordingNotificationSink.h"
#include "tests/support/TakeBstr.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using qztest::ComRef;
using qztest::take;

// The path is widened one byte at a time, each byte becoming one UTF-16 unit, so the build has to
// supply a plain ASCII path.
const std::u16string kPlugin = [] {
    const std::string l_path = QZ_PLUGIN_PATH;
    return std::u16string(l_path.begin(), l_path.end());
}();
// Root of the staged demo. useDemo() takes registry.json, machine.json and the appdata folder from
// here.
const std::string kDemo = QZ_DEMO_DIR;
// The placeholder, until the enumeration brings the embedded controller in.
constexpr const char16_t* kController = u"PXISystemController";
// The embedded controller, the local system once the host has enumerated.
constexpr const char16_t* kLocalSystem = u"Controller";

// Any value the expert must leave as it is.
template <class T> T* untouched() {
    // The address is only ever compared, never dereferenced. An out pointer that starts with it
    // shows whether a call left it alone or set it to null; one that starts as null could not tell
    // the two apart.
    return reinterpret_cast<T*>(uintptr_t{0x5a5a});
}

// Gives each test a freshly created expert from the loaded library. The fixture holds one
// reference to it, and a test has to give back whatever further references it takes before its
// body ends, because TearDown() checks the final count.
class Plugin : public ::testing::Test {
protected:
    // Loads the library, finds the export and creates the expert, but does not initialize it:
    // tests set the environment first and then call Initialize() themselves. A failed ASSERT skips
    // the test body, yet TearDown() still runs.
    void SetUp() override {
        m_module = qzplat::loadLibrary(kPlugin);
        ASSERT_NE(m_module, nullptr);
        // The lookup is by plain name and returns an untyped address, so the cast has to match the
        // signature the library exports.
        m_pfCreate = reinterpret_cast<tCreateRavlKorbelExpert>(
            qzplat::findSymbol(m_module, "createRavlKorbelExpert"));
        ASSERT_NE(m_pfCreate, nullptr);
        // The new expert arrives with a count of 1, which is what the last Release() in TearDown()
        // relies on.
        ASSERT_EQ(m_pfCreate(&m_pExpert), S_OK);
        ASSERT_NE(m_pExpert, nullptr);
    }
    void TearDown() override {
        // The pointer is still null when SetUp() stopped early, for instance because the library
        // did not load.
        if (m_pExpert != nullptr) {
            // Called for every test, also for those that never initialized the expert or have
            // uninitialized it already, so the result is not looked at.
            m_pExpert->Uninitialize();
            // A count other than 0 means that a reference is still out, whether held by the test
            // or by something inside the expert. ComRef locals of the test body are gone by now.
            EXPECT_EQ(m_pExpert->Release(), 0u);
        }
        // Has to come after the Release(), since the code and the virtual tables of the expert
        // live in this library.
        qzplat::freeLibrary(m_module);
    }

    // The staged demo machine, read only.
    void useDemo() {
        // These have to be set before Initialize() is called. They belong to the process and stay
        // set after the test, so a test that initializes the expert calls useDemo() or
        // useDemoCopy() itself and does not depend on what ran before it. The last argument, 1,
        // overwrites an earlier value.
        setenv("QZ_REGISTRY", (kDemo + "/registry.json").c_str(), 1);
        setenv("QZ_COMMON_APPDATA", (kDemo + "/appdata").c_str(), 1);
        setenv("QZ_LIBRARY_PATH", QZSIM_LIBRARY_DIR, 1);
        setenv("QZSIM_MACHINE", (kDemo + "/machine.json").c_str(), 1);
    }

    // The demo machine on a copy of its data folder, which the test may write.
    void useDemoCopy() {
        // Comes first because it also sets QZ_COMMON_APPDATA. In the other order the path would go
        // back to the shared demo data, and the writes of a test would land there.
        useDemo();
        setenv("QZ_COMMON_APPDATA", qztest::copyDemoData(m_folder, kDemo).c_str(), 1);
    }

    // QueryInterface() returns a pointer that already carries a reference, and the ComRef takes
    // that one over. T has to be the interface a_iid names, since the cast through void** hides a
    // mismatch from the compiler.
    template <class T> ComRef<T> query(REFIID a_iid) {
        T* l_p = nullptr;
        EXPECT_EQ(m_pExpert->QueryInterface(a_iid, reinterpret_cast<void**>(&l_p)), S_OK);
        return ComRef<T>(l_p);
    }

    // Being a member, it is destroyed only after TearDown(), so the copied data is still in place
    // while the expert uninitializes.
    qztest::TempFolder m_folder;
    qzplat::tModule m_module = nullptr;
    tCreateRavlKorbelExpert m_pfCreate = nullptr;
    // The one reference the fixture owns, held raw so that TearDown() can check the count its
    // Release() returns.
    IkzSysExpert3* m_pExpert = nullptr;
};

// Checks what holds without Initialize(): the reference counts, which interfaces the expert hands
// out and at which address, and the fixed identity texts.
TEST_F(Plugin, ExportAndInterfaceTable) {
    EXPECT_EQ(m_pfCreate(nullptr), E_POINTER);
    // The count goes from 1 to 2 and back to 1, the starting point for the numbers in the loop
    // below.
    EXPECT_EQ(m_pExpert->AddRef(), 2u);
    EXPECT_EQ(m_pExpert->Release(), 1u);

    // main is true where QueryInterface() has to return the very address of the expert, and false
    // where the interface sits at an address of its own.
    struct tEntry {
        const IID* iid;
        bool main;
    };
    // The order matters. The entries with false fill l_secondary in turn: 0 is plug and play, 1
    // and 2 the firmware pair, 3 and 4 the diagnostic pair, 5 create and delete. The index checks
    // after the loop rely on these positions.
    const tEntry l_table[] = {
        {&IID_IkzSysExpert3, true},
        {&IID_IkzSysExpert2, true},
        {&IID_IkzSysExpert, true},
        {&IID_IkzSysExpertInfo, true},
        {&IID_IUnknown, true},
        {&IID_IkzSysExpertPlugPlay, false},
        {&IID_IkzSysExpertFirmware2, false},
        {&IID_IkzSysExpertFirmware, false},
        {&IID_IkzSysExpertDiagnostic2, false},
        {&IID_IkzSysExpertDiagnostic, false},
        {&IID_IkzSysExpertCreateDelete, false},
    };
    std::vector<void*> l_secondary;
    for (const tEntry& l_entry : l_table) {
        IUnknown* l_p = nullptr;
        // Takes the count from 1 to 2, so the AddRef() that follows has to return 3 whichever
        // interface was asked for.
        ASSERT_EQ(m_pExpert->QueryInterface(*l_entry.iid, reinterpret_cast<void**>(&l_p)), S_OK);
        // One more reference, on the one count of the object.
        EXPECT_EQ(m_pExpert->AddRef(), 3u);
        // Back to 2, leaving only the reference of l_p on top of the one the fixture holds.
        m_pExpert->Release();
        if (l_entry.main) {
            EXPECT_EQ(static_cast<void*>(l_p), static_cast<void*>(m_pExpert));
        } else {
            // The object is reached through another address here, yet it shares the count, as the
            // AddRef() on the expert has just shown.
            EXPECT_NE(static_cast<void*>(l_p), static_cast<void*>(m_pExpert));
            IUnknown* l_pBack = nullptr;
            // COM identity: asking any interface of an object for IUnknown has to give the same
            // pointer, which is how a host tells whether two interfaces belong to one object.
            ASSERT_EQ(l_p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&l_pBack)), S_OK);
            EXPECT_EQ(static_cast<void*>(l_pBack), static_cast<void*>(m_pExpert));
            l_pBack->Release();
            // Only the address is kept. Its reference is released just below, and the vector is
            // used for comparing, not for calls.
            l_secondary.push_back(l_p);
        }
        // The count drops from 2 to 1, so each round of the loop starts from the same number.
        // Releasing through l_p also shows that a secondary interface counts on the same object.
        EXPECT_EQ(l_p->Release(), 1u);
    }
    // Each pair of levels of an interface names one pointer.
    EXPECT_EQ(l_secondary[1], l_secondary[2]);
    // The diagnostic pair, at positions 3 and 4 of the collected pointers.
    EXPECT_EQ(l_secondary[3], l_secondary[4]);
    // Starts from the marker because a refused QueryInterface() has to write null itself. With a
    // null start the check below would pass even if nothing was written.
    IUnknown* l_pNone = untouched<IUnknown>();
    EXPECT_EQ(m_pExpert->QueryInterface(IID_IkzSysPropertyBag, reinterpret_cast<void**>(&l_pNone)),
              E_NOINTERFACE);
    EXPECT_EQ(l_pNone, nullptr);

    // Starts zeroed, so a GetClassId() that returned S_OK without writing would fail the
    // comparison.
    GUID l_class{};
    EXPECT_EQ(m_pExpert->GetClassId(&l_class), S_OK);
    EXPECT_TRUE(l_class == CLSID_QzRavelinExpert);
    // The same variable serves the three texts in turn. take() consumes each one before the next
    // call overwrites the pointer.
    BSTR l_text = nullptr;
    EXPECT_EQ(m_pExpert->GetName(&l_text), S_OK);
    EXPECT_EQ(take(l_text), u"QZ Ravelin");
    EXPECT_EQ(m_pExpert->GetVersion(&l_text), S_OK);
    EXPECT_EQ(take(l_text), u"26.3");
    EXPECT_EQ(m_pExpert->GetExpertId(&l_text), S_OK);
    EXPECT_EQ(take(l_text), u"tarsel");
    // A null out pointer is refused with E_POINTER, for a text as for the class id.
    EXPECT_EQ(m_pExpert->GetName(nullptr), E_POINTER);
    EXPECT_EQ(m_pExpert->GetClassId(nullptr), E_POINTER);
    // The reserved slots can be called but answer E_NOTIMPL. They are tried on the main interface
    // and on two secondary ones.
    EXPECT_EQ(m_pExpert->Reserved13(), E_NOTIMPL);
    EXPECT_EQ(query<IkzSysExpertFirmware2>(IID_IkzSysExpertFirmware2)->Reserved6(), E_NOTIMPL);
    EXPECT_EQ(query<IkzSysExpertDiagnostic2>(IID_IkzSysExpertDiagnostic2)->Reserved5(), E_NOTIMPL);
}

// Fixes the answers of an expert that was created but never initialized. Methods that check the
// initialized flag give E_FAIL, a null argument is reported before that, and methods without the
// check end in E_POINTER because there is no cache yet.
TEST_F(Plugin, CallsBeforeInitialize) {
    // The secondary interfaces can be had before Initialize(). The four references go back at the
    // end of the test body, before TearDown() looks at the count.
    auto l_firmware = query<IkzSysExpertFirmware2>(IID_IkzSysExpertFirmware2);
    auto l_diagnostic = query<IkzSysExpertDiagnostic2>(IID_IkzSysExpertDiagnostic2);
    auto l_plugPlay = query<IkzSysExpertPlugPlay>(IID_IkzSysExpertPlugPlay);
    auto l_createDelete = query<IkzSysExpertCreateDelete>(IID_IkzSysExpertCreateDelete);
    // A property bag implemented on the host's side, so the expert can use nothing but its
    // interface.
    ComRef<qztest::ForeignPropertyBag> l_bag(qztest::ForeignPropertyBag::create());
    qztest::RecordingItemSink l_sink;

    // The methods that check the flag.
    IkzSysEnumStringList* l_pNames = untouched<IkzSysEnumStringList>();
    // The flag is checked before the out pointer is written. The marker therefore survives,
    // whereas an initialized expert sets the pointer to null for an unknown item.
    EXPECT_EQ(m_pExpert->EnumerateItemNames(&l_pNames), E_FAIL);
    EXPECT_EQ(l_pNames, untouched<IkzSysEnumStringList>());
    IkzSysPropertyBag4* l_pBag = untouched<IkzSysPropertyBag4>();
    EXPECT_EQ(m_pExpert->GetItemProperties(kController, &l_pBag), E_FAIL);
    EXPECT_EQ(l_pBag, untouched<IkzSysPropertyBag4>());
    const ULONG l_tags[] = {0x101D000};
    EXPECT_EQ(m_pExpert->RefreshItemProperties(kController, 1, l_tags, &l_pBag), E_FAIL);
    EXPECT_EQ(m_pExpert->EnumerateItems(&l_sink), E_FAIL);
    IkzSysEnumPropertyTag* l_pTags = untouched<IkzSysEnumPropertyTag>();
    EXPECT_EQ(m_pExpert->GetDynamicPropertyTags(kController, &l_pTags), E_FAIL);
    // Even clearing the sink is refused while the expert is not initialized.
    EXPECT_EQ(l_plugPlay->SetNotificationSink(nullptr), E_FAIL);
    ULONG l_state = 7;
    EXPECT_EQ(l_firmware->GetFirmwareUpdateStatus(kController, nullptr, &l_state, nullptr), E_FAIL);
    EXPECT_EQ(l_diagnostic->RunSelfTest(kController, 0, nullptr), E_FAIL);
    EXPECT_EQ(l_diagnostic->ResetItem(kController, 0, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(l_diagnostic->Reset(kController, 0), E_FAIL);

    // Null arguments come first.
    EXPECT_EQ(m_pExpert->EnumerateItems(nullptr), E_POINTER);
    // The expert is still uninitialized, so E_POINTER instead of E_FAIL proves that the arguments
    // are checked before the flag.
    EXPECT_EQ(m_pExpert->GetItemProperties(nullptr, &l_pBag), E_POINTER);
    // The exception among the null names: here a missing name counts as an unknown item, while a
    // missing out pointer, on the next line, is E_POINTER as elsewhere.
    EXPECT_EQ(m_pExpert->GetDynamicPropertyTags(nullptr, &l_pTags), KZ_E_NO_SUCH_ITEM);
    EXPECT_EQ(m_pExpert->GetDynamicPropertyTags(kController, nullptr), E_POINTER);
    EXPECT_EQ(m_pExpert->SetItemProperties(nullptr, l_bag.get(), &l_pTags, nullptr), E_POINTER);
    EXPECT_EQ(m_pExpert->ApplyItemProperties(kController, nullptr, &l_state), E_POINTER);
    EXPECT_EQ(l_firmware->StartFirmwareUpdate(kController, nullptr, 0, nullptr, nullptr),
              E_POINTER);
    EXPECT_EQ(l_firmware->GetFirmwareUpdateStatus(nullptr, nullptr, &l_state, nullptr), E_POINTER);
    EXPECT_EQ(l_createDelete->CreateItem(l_bag.get(), nullptr, nullptr), E_POINTER);

    // The methods without the check reach the missing cache.
    BSTR l_message = untouched<char16_t>();
    // No argument is null here, so E_POINTER comes from the missing cache. Neither out value is
    // written on this path, as the two checks below show.
    EXPECT_EQ(m_pExpert->SetItemProperties(kController, l_bag.get(), &l_pTags, &l_message),
              E_POINTER);
    EXPECT_EQ(l_pTags, untouched<IkzSysEnumPropertyTag>());
    EXPECT_EQ(l_message, untouched<char16_t>());
    // Without modified tags an apply does not get that far.
    EXPECT_EQ(m_pExpert->ApplyItemProperties(kController, l_bag.get(), &l_state), S_FALSE);
    // Writing a value marks its tag as modified. The same apply that returned S_FALSE for the
    // unmodified bag now goes on to the cache and returns E_POINTER.
    l_bag->SetULong(0xB004000, 3);
    EXPECT_EQ(m_pExpert->ApplyItemProperties(kController, l_bag.get(), &l_state), E_POINTER);
    BSTR l_id = nullptr;
    // The out pointer for the id is given, so this E_POINTER is again the missing cache and not an
    // argument check.
    EXPECT_EQ(l_firmware->RequestFirmwareUpdate(kController, 0, 1, u".bin", 0, nullptr, &l_id),
              E_POINTER);
    // Starts at 9 to show that DeleteItem() sets the result to 0 even when the call itself fails.
    ULONG l_result = 9;
    EXPECT_EQ(l_createDelete->DeleteItem(u"{X}", 0, &l_result), E_POINTER);
    EXPECT_EQ(l_result, 0u);
}

// Initialize() is made to fail halfway. The test then checks that the libraries are unloaded, that
// the expert still answers as uninitialized, and that a second attempt on the same object
// succeeds.
TEST_F(Plugin, AFailedInitializeLeavesNothingBehind) {
    // The bridge and Yandle libraries are there, the configuration library is not.
    const std::filesystem::path l_libraries = m_folder.path() / "lib";
    // The folder is created first because the links below need an existing directory.
    std::filesystem::create_directories(l_libraries);
    // The configuration library, qzpxicfgapi.dll, is left out on purpose, and that is what makes
    // Initialize() fail.
    for (const char* l_pName : {"qzpcibrd.dll", "qzyandle.dll"}) {
        std::filesystem::create_symlink(std::filesystem::path(QZSIM_LIBRARY_DIR) / l_pName,
                                        l_libraries / l_pName);
    }
    useDemo();
    // Has to follow useDemo(), which sets the same variable to the complete library folder.
    setenv("QZ_LIBRARY_PATH", l_libraries.c_str(), 1);
    // Failing HRESULT values are negative. Only the sign is checked, so the exact error code is
    // left open.
    EXPECT_LT(m_pExpert->Initialize(), 0);
    // Neither library may stay loaded after the failure. One left behind would keep this count
    // above 0.
    EXPECT_EQ(qzsim_libraryLoaded("qzpcibrd.dll"), 0u);
    EXPECT_EQ(qzsim_libraryLoaded("qzyandle.dll"), 0u);
    IkzSysPropertyBag4* l_pBag = nullptr;
    // The same answer as from an expert that was never initialized, so the flag was not left set.
    EXPECT_EQ(m_pExpert->GetItemProperties(kController, &l_pBag), E_FAIL);
    EXPECT_EQ(query<IkzSysExpertPlugPlay>(IID_IkzSysExpertPlugPlay)->SetNotificationSink(nullptr),
              E_FAIL);

    // No half-built cache stands in the way of the next attempt.
    setenv("QZ_LIBRARY_PATH", QZSIM_LIBRARY_DIR, 1);
    ASSERT_EQ(m_pExpert->Initialize(), S_OK);
    // No enumeration has taken place, so the embedded controller still goes by its placeholder
    // name.
    EXPECT_EQ(m_pExpert->GetItemProperties(kController, &l_pBag), S_OK);
    // The bag comes with a reference for the caller, and the ComRef gives it back.
    ComRef<IkzSysPropertyBag4> l_owned(l_pBag);
}

// One pass through the life of the expert as a host drives it: initialize, set the sink,
// enumerate, read, try requests that are refused, and uninitialize. The names depend on the order,
// since the enumeration turns the placeholder into the local system.
TEST_F(Plugin, InitializeEnumerateReadUninitialize) {
    useDemo();
    ASSERT_EQ(m_pExpert->Initialize(), S_OK);
    auto l_plugPlay = query<IkzSysExpertPlugPlay>(IID_IkzSysExpertPlugPlay);
    // The sink starts with the one reference held here. The last line of the test checks that the
    // count is back to 1.
    ComRef<qztest::RecordingNotificationSink> l_hostSink(
        qztest::RecordingNotificationSink::create());
    ASSERT_EQ(l_plugPlay->SetNotificationSink(l_hostSink.get()), S_OK);

    IkzSysEnumStringList* l_pRaw = nullptr;
    // From this call on the embedded controller answers to its local-system name and no longer to
    // the placeholder.
    ASSERT_EQ(m_pExpert->EnumerateItemNames(&l_pRaw), S_OK);
    ComRef<IkzSysEnumStringList> l_names(l_pRaw);
    std::vector<std::u16string> l_listed;
    BSTR l_name = nullptr;
    // Next() returns S_OK as long as it delivers the one name asked for and S_FALSE at the end.
    // Each name belongs to the caller, and take() both copies and frees it.
    while (l_names->Next(1, &l_name, nullptr) == S_OK) {
        l_listed.push_back(take(l_name));
    }
    EXPECT_EQ(std::find(l_listed.begin(), l_listed.end(), kController), l_listed.end())
        << "the embedded controller is the local system";
    EXPECT_NE(std::find(l_listed.begin(), l_listed.end(), kLocalSystem), l_listed.end());

    qztest::RecordingItemSink l_sink;
    // The vectors are compared element by element, so the sink has to receive the same names in
    // the same order as the string list.
    ASSERT_EQ(m_pExpert->EnumerateItems(&l_sink), S_OK);
    EXPECT_EQ(l_sink.names, l_listed);

    IkzSysPropertyBag4* l_pBag = nullptr;
    ASSERT_EQ(m_pExpert->GetItemProperties(kLocalSystem, &l_pBag), S_OK);
    ComRef<IkzSysPropertyBag4> l_bag(l_pBag);
    BSTR l_text = nullptr;
    ASSERT_EQ(l_bag->GetString(0x101D000, &l_text), S_OK);
    EXPECT_EQ(take(l_text), kLocalSystem);
    // Names are matched with case, so the lower-case form is unknown, and the placeholder is gone
    // after the enumeration. Once initialized, the expert sets the out pointer to null for such
    // names.
    for (const char16_t* l_pOther : {u"controller", kController, u"Nothing"}) {
        IkzSysPropertyBag4* l_pNone = untouched<IkzSysPropertyBag4>();
        EXPECT_EQ(m_pExpert->GetItemProperties(l_pOther, &l_pNone), KZ_E_NO_SUCH_ITEM);
        EXPECT_EQ(l_pNone, nullptr);
    }

    // An unknown item still gets an (empty) list of accepted tags.
    ComRef<qztest::ForeignPropertyBag> l_written(qztest::ForeignPropertyBag::create());
    // The value does not matter here. The write makes sure that there is a modified tag the expert
    // could have listed as accepted.
    l_written->SetULong(0xB004000, 2);
    IkzSysEnumPropertyTag* l_pAccepted = nullptr;
    EXPECT_EQ(m_pExpert->SetItemProperties(u"Nothing", l_written.get(), &l_pAccepted, nullptr),
              KZ_E_NO_SUCH_ITEM);
    ASSERT_NE(l_pAccepted, nullptr);
    ComRef<IkzSysEnumPropertyTag> l_accepted(l_pAccepted);
    ULONG l_tag = 0;
    // S_FALSE on the first call means that the list is empty.
    EXPECT_EQ(l_accepted->Next(1, &l_tag, nullptr), S_FALSE);

    // The embedded controller takes no update and refuses resets.
    auto l_firmware = query<IkzSysExpertFirmware2>(IID_IkzSysExpertFirmware2);
    auto l_diagnostic = query<IkzSysExpertDiagnostic2>(IID_IkzSysExpertDiagnostic2);
    BSTR l_id = nullptr;
    // The item exists but takes no updates, hence E_NOTIMPL. Before Initialize() the same request
    // gave E_POINTER.
    EXPECT_EQ(l_firmware->RequestFirmwareUpdate(kLocalSystem, 0, 1, u".bin", 0, nullptr, &l_id),
              E_NOTIMPL);
    ULONG l_state = 0;
    EXPECT_EQ(l_firmware->GetFirmwareUpdateStatus(kLocalSystem, nullptr, &l_state, nullptr),
              E_POINTER);
    // Starts at 5 to show that the flag is set to 0 although the reset is refused.
    ULONG l_flag = 5;
    EXPECT_EQ(l_diagnostic->ResetItem(kLocalSystem, 0, &l_flag, nullptr), E_NOTIMPL);
    EXPECT_EQ(l_flag, 0u);
    // An unknown name sets the pointer to null, unlike a call before Initialize(), which leaves it
    // alone.
    IkzSysEnumPropertyTag* l_pDynamic = untouched<IkzSysEnumPropertyTag>();
    EXPECT_EQ(m_pExpert->GetDynamicPropertyTags(u"Nothing", &l_pDynamic), KZ_E_NO_SUCH_ITEM);
    EXPECT_EQ(l_pDynamic, nullptr);

    // A request for something that is not a simulated chassis creates nothing.
    auto l_createDelete = query<IkzSysExpertCreateDelete>(IID_IkzSysExpertCreateDelete);
    ComRef<qztest::ForeignPropertyBag> l_request(qztest::ForeignPropertyBag::create());
    // This is the only tag in the request. The request that does create a chassis, in the next
    // test, sets two more.
    l_request->SetString(0x1006000, u"QZ PXIe-6570");
    IkzSysEnumPropertyTag* l_pCreationTags = untouched<IkzSysEnumPropertyTag>();
    EXPECT_EQ(l_createDelete->GetCreationTags(l_request.get(), &l_pCreationTags), S_FALSE);
    EXPECT_EQ(l_pCreationTags, untouched<IkzSysEnumPropertyTag>());
    IkzSysPropertyBag4* l_pCreated = untouched<IkzSysPropertyBag4>();
    // S_OK alone does not mean that something was created. The out pointer is not written in this
    // case, so a caller has to set it to null beforehand and look at it afterwards.
    EXPECT_EQ(l_createDelete->CreateItem(l_request.get(), nullptr, &l_pCreated), S_OK);
    EXPECT_EQ(l_pCreated, untouched<IkzSysPropertyBag4>());

    // TearDown() calls Uninitialize() once more after this, so a repeated call has to be
    // tolerated.
    EXPECT_EQ(m_pExpert->Uninitialize(), S_OK);
    // After Uninitialize() this lookup answers E_POINTER, where an expert that was never
    // initialized gives E_FAIL. Setting the sink gives E_FAIL in both states.
    EXPECT_EQ(m_pExpert->GetItemProperties(kController, &l_pBag), E_POINTER);
    EXPECT_EQ(l_plugPlay->SetNotificationSink(nullptr), E_FAIL);
    // The expert gave up its reference to the sink in Uninitialize(), without waiting for its own
    // destruction.
    EXPECT_EQ(l_hostSink->references(), 1u);
}

// Creates a simulated chassis, finds it by name, has a duplicate refused and deletes it, all
// without an enumeration in between. Items created or deleted this way have to appear and
// disappear at once.
TEST_F(Plugin, CreateAndDeleteASimulatedChassis) {
    // The simulated-chassis file is written into the copy.
    useDemoCopy();
    ASSERT_EQ(m_pExpert->Initialize(), S_OK);
    ComRef<qztest::RecordingNotificationSink> l_hostSink(
        qztest::RecordingNotificationSink::create());
    ASSERT_EQ(query<IkzSysExpertPlugPlay>(IID_IkzSysExpertPlugPlay)
                  ->SetNotificationSink(l_hostSink.get()),
              S_OK);
    auto l_createDelete = query<IkzSysExpertCreateDelete>(IID_IkzSysExpertCreateDelete);
    ComRef<qztest::ForeignPropertyBag> l_request(qztest::ForeignPropertyBag::create());
    // Tag 0x1027000 carries the link name. The request is used a second time below, and this name
    // is what makes it a duplicate.
    l_request->SetBool(0x1009000, TRUE);
    l_request->SetString(0x1006000, u"QZ PXIe-1095");
    l_request->SetString(0x1027000, u"SimA");
    IkzSysPropertyBag4* l_pCreated = nullptr;
    ASSERT_EQ(l_createDelete->CreateItem(l_request.get(), nullptr, &l_pCreated), S_OK);
    ASSERT_NE(l_pCreated, nullptr);
    ComRef<IkzSysPropertyBag4> l_created(l_pCreated);
    BSTR l_text = nullptr;
    // The name of the new item is read from the bag instead of being assumed, since the request
    // gives only a link name. The lookup that follows shows that the item is known straight away.
    ASSERT_EQ(l_created->GetString(0x101D000, &l_text), S_OK);
    const std::u16string l_name = take(l_text);
    IkzSysPropertyBag4* l_pBag = nullptr;
    ASSERT_EQ(m_pExpert->GetItemProperties(l_name.c_str(), &l_pBag), S_OK);
    ComRef<IkzSysPropertyBag4> l_bag(l_pBag);

    // The same link name again: refused, and no bag is left to the host.
    IkzSysPropertyBag4* l_pSecond = untouched<IkzSysPropertyBag4>();
    // A refusal sets the out pointer to null and returns E_FAIL. That differs from a request that
    // is not for a simulated chassis, which returns S_OK and does not touch the pointer.
    EXPECT_EQ(l_createDelete->CreateItem(l_request.get(), nullptr, &l_pSecond), E_FAIL);
    EXPECT_EQ(l_pSecond, nullptr);

    // Starts at 5, so the 0 afterwards was written by DeleteItem().
    ULONG l_result = 5;
    EXPECT_EQ(l_createDelete->DeleteItem(l_name.c_str(), 0, &l_result), S_OK);
    EXPECT_EQ(l_result, 0u);
    IkzSysPropertyBag4* l_pGone = nullptr;
    EXPECT_EQ(m_pExpert->GetItemProperties(l_name.c_str(), &l_pGone), KZ_E_NO_SUCH_ITEM);
    // A second delete of the same name finds nothing, which shows that the first one removed the
    // item and did not merely mark it.
    EXPECT_EQ(l_createDelete->DeleteItem(l_name.c_str(), 0, &l_result), KZ_E_NO_SUCH_ITEM);
    // Neither was told to the host.
    EXPECT_TRUE(l_hostSink->events().empty());
}

// The hardware chassis of the demo, and a chassis-number write as the host makes it: validated,
// applied, the item's change told and the host asked to run the expert again.
TEST_F(Plugin, DemoChassisAndANumberWrite) {
    // The number write below changes stored data, so the test needs the copy and not the shared
    // demo.
    useDemoCopy();
    ASSERT_EQ(m_pExpert->Initialize(), S_OK);
    ComRef<qztest::RecordingNotificationSink> l_hostSink(
        qztest::RecordingNotificationSink::create());
    ASSERT_EQ(query<IkzSysExpertPlugPlay>(IID_IkzSysExpertPlugPlay)
                  ->SetNotificationSink(l_hostSink.get()),
              S_OK);
    // As a host does first: the enumeration brings the configuration library's items in.
    IkzSysEnumStringList* l_pNames = nullptr;
    ASSERT_EQ(m_pExpert->EnumerateItemNames(&l_pNames), S_OK);
    ComRef<IkzSysEnumStringList> l_names(l_pNames);

    // The expected values for one chassis: its link name, the identity read on refresh, and the
    // number in tag 0xB003000.
    struct tChassis {
        const char16_t* name;
        const char16_t* link;
        const char16_t* identity;
        ULONG buses;
    };
    // Two chassis that differ in every expected value, so an answer taken from the wrong one
    // cannot pass.
    for (const tChassis& l_chassis :
         {tChassis{u"Chassis 1", u"PXI1", u"B", 3}, tChassis{u"Chassis 3", u"PXI3", u"A", 2}}) {
        IkzSysPropertyBag4* l_pBag = nullptr;
        ASSERT_EQ(m_pExpert->GetItemProperties(l_chassis.name, &l_pBag), S_OK);
        ComRef<IkzSysPropertyBag4> l_bag(l_pBag);
        BSTR l_text = nullptr;
        ASSERT_EQ(l_bag->GetString(0x1027000, &l_text), S_OK);
        EXPECT_EQ(take(l_text), l_chassis.link);
        // The system module's identity is read live, on the host's refresh of the dynamic tag
        // (chassis 1, a Vantor chassis, has more of them).
        IkzSysEnumPropertyTag* l_pDynamic = nullptr;
        ASSERT_EQ(m_pExpert->GetDynamicPropertyTags(l_chassis.name, &l_pDynamic), S_OK);
        ComRef<IkzSysEnumPropertyTag> l_dynamic(l_pDynamic);
        ULONG l_tag = 0;
        // The search is done in the condition, so the body stays empty. The loop stops at the
        // wanted tag, or at the end of the list with some other tag in l_tag, which the check
        // below then reports.
        while (l_tag != 0x1075000u && l_dynamic->Next(1, &l_tag, nullptr) == S_OK) {
        }
        ASSERT_EQ(l_tag, 0x1075000u);
        IkzSysPropertyBag4* l_pRefreshed = nullptr;
        // The refreshed values come in a bag of their own. The identity is read from that one, not
        // from l_bag, which was fetched earlier.
        ASSERT_EQ(m_pExpert->RefreshItemProperties(l_chassis.name, 1, &l_tag, &l_pRefreshed), S_OK);
        ComRef<IkzSysPropertyBag4> l_refreshed(l_pRefreshed);
        ASSERT_EQ(l_refreshed->GetString(0x1075000, &l_text), S_OK);
        EXPECT_EQ(take(l_text), l_chassis.identity);
        ULONG l_value = 0;
        EXPECT_EQ(l_bag->GetULong(0xB007000, &l_value), S_OK);
        EXPECT_EQ(l_value, 2u);
        EXPECT_EQ(l_bag->GetULong(0xB003000, &l_value), S_OK);
        EXPECT_EQ(l_value, l_chassis.buses);
        BOOL l_flag = FALSE;
        EXPECT_EQ(l_bag->GetBool(0xB038000, &l_flag), S_OK);
        EXPECT_TRUE(l_flag);
    }

    // The journal may already hold calls from the steps above, so the test compares with this
    // number instead of expecting a fixed one.
    const uint32_t l_runsBefore = qzsim_journalCalls("kzs.dll", "RunExpert");
    ComRef<qztest::ForeignPropertyBag> l_written(qztest::ForeignPropertyBag::create());
    // The new number is 9, and the link name of the chassis is expected to turn from PXI3 into
    // PXI9.
    l_written->SetULong(0xB004000, 9);
    IkzSysEnumPropertyTag* l_pAccepted = nullptr;
    // This step only validates and returns the accepted tags. The change is made by
    // ApplyItemProperties() below, with the same bag.
    ASSERT_EQ(m_pExpert->SetItemProperties(u"Chassis 3", l_written.get(), &l_pAccepted, nullptr),
              S_OK);
    ComRef<IkzSysEnumPropertyTag> l_accepted(l_pAccepted);
    // Starts at 5, so the 0 afterwards was written by the apply.
    ULONG l_applyFlag = 5;
    ASSERT_EQ(m_pExpert->ApplyItemProperties(u"Chassis 3", l_written.get(), &l_applyFlag), S_OK);
    EXPECT_EQ(l_applyFlag, 0u);
    // The item's change (host code 3) and the re-run arrive on threads of their own.
    const auto l_changeTold = [&] {
        // The whole list is searched because other events may arrive before or after the one
        // wanted. The names have to be exactly this one item.
        for (const auto& l_event : l_hostSink->events()) {
            if (l_event.code == 3 && l_event.names == std::vector<std::u16string>{u"Chassis 3"}) {
                return true;
            }
        }
        return false;
    };
    // An upper limit only: the loop ends as soon as both effects have been seen. A steady clock is
    // not moved by changes of the system time.
    const auto l_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Goes on while either effect is missing and there is time left. Running out of time is not an
    // error here; the two checks after the loop repeat the conditions and fail then.
    while ((!l_changeTold() || qzsim_journalCalls("kzs.dll", "RunExpert") == l_runsBefore) &&
           std::chrono::steady_clock::now() < l_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(l_changeTold());
    EXPECT_GT(qzsim_journalCalls("kzs.dll", "RunExpert"), l_runsBefore);

    IkzSysPropertyBag4* l_pBag = nullptr;
    // The item is still found under its old name although its number is now 9. A new bag is
    // fetched because the one read in the loop dates from before the write.
    ASSERT_EQ(m_pExpert->GetItemProperties(u"Chassis 3", &l_pBag), S_OK);
    ComRef<IkzSysPropertyBag4> l_bag(l_pBag);
    BSTR l_text = nullptr;
    ASSERT_EQ(l_bag->GetString(0x1027000, &l_text), S_OK);
    EXPECT_EQ(take(l_text), u"PXI9");

    // Chassis 1's number is taken now by its own alias.
    ComRef<qztest::ForeignPropertyBag> l_taken(qztest::ForeignPropertyBag::create());
    // Chassis 1 holds this number, so validation already refuses the write and no apply is needed.
    l_taken->SetULong(0xB004000, 1);
    // The old list belongs to l_accepted. If the call left the pointer alone, l_none would
    // otherwise release that same list a second time.
    l_pAccepted = nullptr;
    EXPECT_EQ(m_pExpert->SetItemProperties(u"Chassis 3", l_taken.get(), &l_pAccepted, nullptr),
              KZ_E_INVALID_VALUE);
    // A refusal can hand out a list too, as it does for an unknown item, so whatever arrives is
    // released here.
    ComRef<IkzSysEnumPropertyTag> l_none(l_pAccepted);
}

// The PXISA selection tags of the local system.
constexpr ULONG kResourceMethod = 0xB00B000;
// The manager's name as a text. With method 1, the automatic choice, it reads "(None Selected)";
// with method 2 it is the name the user chose.
constexpr ULONG kResourceManager = 0xB00D000;
// The names to choose from, as one text separated by commas. It is read on a refresh, not from the
// item's bag.
constexpr ULONG kResourceChoices = 0xB00E000;
// The trigger tags mirror the three resource tags: a method number, the chosen name and the list
// of choices.
constexpr ULONG kTriggerMethod = 0xB00F000;
constexpr ULONG kTriggerManager = 0xB011000;
constexpr ULONG kTriggerChoices = 0xB012000;

// A missing tag is reported with its number in hex, but the test goes on with 0, so one missing
// value does not hide the checks after it.
ULONG ulongOf(IkzSysPropertyBag4* a_pBag, ULONG a_tag) {
    ULONG l_value = 0;
    EXPECT_EQ(a_pBag->GetULong(a_tag, &l_value), S_OK) << std::hex << a_tag;
    return l_value;
}

// Like ulongOf(), reports a missing tag and lets the test go on. take() frees the text the bag
// handed out.
std::u16string textOf(IkzSysPropertyBag4* a_pBag, ULONG a_tag) {
    BSTR l_text = nullptr;
    EXPECT_EQ(a_pBag->GetString(a_tag, &l_text), S_OK) << std::hex << a_tag;
    return take(l_text);
}

// The demo's controllers as the host sees them: every item of the demo an object, the embedded
// controller in its local-system form, the remote controllers' link and part-number tags on the
// host's refresh, their self-tests, and a catalogue update of the PXI Express remote controller.
// Every item of the demo is served by its own class: an item whose object fails to initialise
// would vanish silently. The category and a tag only that class publishes tell the class.
TEST_F(Plugin, EveryDemoItemIsServedByItsClass) {
    // The items come from the demo data, and the table below has to match it name by name.
    useDemoCopy();
    ASSERT_EQ(m_pExpert->Initialize(), S_OK);
    IkzSysEnumStringList* l_pNames = nullptr;
    ASSERT_EQ(m_pExpert->EnumerateItemNames(&l_pNames), S_OK);
    ComRef<IkzSysEnumStringList> l_names(l_pNames);

    constexpr ULONG kCoolingProfile = 0xB100000;  // Vantor
    constexpr ULONG kFirmwareVersion = 0x102F000; // every chassis-management chassis
    constexpr ULONG kModelChoice = 0xB018000;     // PXI-1 with its model list
    constexpr ULONG kHostName = 0x1025000;        // network-attached
    // One expected item. has and lacks name the tags that tell apart classes sharing a category,
    // so an item served by the wrong class fails even when its category is right.
    struct tItem {
        const char16_t* name;
        ULONG category;
        std::vector<ULONG> has;
        std::vector<ULONG> lacks;
        LONG controllers = 1; // 0x103B000: 2 for an integrated chassis
    };
    // Chassis 1, 2 and 3 show how the columns work together. All have category 2, but the first
    // publishes both the cooling and the firmware tag, the second only the firmware tag, and the
    // third neither. In the same way Chassis 4 and 7 share category 1 and differ in the model
    // choice.
    const tItem l_items[] = {
        {u"Chassis 1", 2, {kCoolingProfile, kFirmwareVersion}, {}},
        {u"Chassis 2", 2, {kFirmwareVersion}, {kCoolingProfile}},
        {u"Chassis 3", 2, {}, {kFirmwareVersion, kCoolingProfile}},
        {u"Chassis 4", 1, {kModelChoice}, {}},
        {u"Chassis 5", 0x100002, {kHostName, kFirmwareVersion}, {}},
        {u"Chassis 6", 2, {kFirmwareVersion}, {kCoolingProfile}, 2},
        {u"Chassis 7", 1, {}, {kModelChoice}, 2},
        {u"Controller", 0x40200, {}, {}},
        {u"{189A09B2-E07E-42CD-9551-7C577BCA8BC9}", 0x200000, {}, {}},
        {u"PXI2Slot1", 0x800, {}, {}},
        {u"PXI3Slot1", 0x10800, {}, {}},
        {u"PXI4Slot1", 0x400, {}, {}},
        {u"PXI1Slot2", 0x80000, {}, {}},
        {u"PXI1Slot5", 0x80000, {}, {}},
        {u"PXI2Slot4", 0x80000, {}, {}},
        {u"PXI3Slot3", 0x80000, {}, {}},
        {u"PXI4Slot8", 0x80000, {}, {}},
        {u"PXI5Slot2", 0x80000, {}, {}},
        {u"PXI1Slot7", 0x10000, {}, {}},
        {u"PXI1Slot4", 0x10000, {}, {}},
        {u"Chassis 1 REM", 0x400000, {}, {}},
        {u"Chassis 1 Trigger Buses", 0x800000, {}, {}},
        {u"HDTC##PXI3##PXI1", 0x1000000, {}, {}},
    };
    for (const tItem& l_item : l_items) {
        // Narrowing character by character is enough for these ASCII names. The trace puts the
        // name of the item into the message of each failing check.
        const std::u16string l_name = l_item.name;
        SCOPED_TRACE(std::string(l_name.begin(), l_name.end()));
        IkzSysPropertyBag4* l_pBag = nullptr;
        ASSERT_EQ(m_pExpert->GetItemProperties(l_item.name, &l_pBag), S_OK);
        ComRef<IkzSysPropertyBag4> l_bag(l_pBag);
        EXPECT_EQ(ulongOf(l_bag.get(), 0xB007000), l_item.category);
        // A tag the class publishes is in the bag, or among the live tags read on each refresh.
        std::set<ULONG> l_published;
        IkzSysEnumPropertyTag* l_pDynamic = nullptr;
        // A result other than S_OK is accepted and leaves the set empty. The item is then judged
        // by its bag alone.
        if (m_pExpert->GetDynamicPropertyTags(l_item.name, &l_pDynamic) == S_OK) {
            ComRef<IkzSysEnumPropertyTag> l_dynamic(l_pDynamic);
            ULONG l_tag = 0;
            while (l_dynamic->Next(1, &l_tag, nullptr) == S_OK) {
                l_published.insert(l_tag);
            }
        }
        // Looks in both places, because a live tag may be missing from the bag until it is
        // refreshed. Asking only the bag could make a lacks entry pass wrongly.
        const auto l_publishes = [&](ULONG a_tag) {
            return l_bag->HasProperty(a_tag) == S_OK || l_published.count(a_tag) != 0;
        };
        for (const ULONG l_tag : l_item.has) {
            EXPECT_TRUE(l_publishes(l_tag)) << std::hex << l_tag;
        }
        for (const ULONG l_tag : l_item.lacks) {
            EXPECT_FALSE(l_publishes(l_tag)) << std::hex << l_tag;
        }
        // The categories are compared as whole values, not bit by bit, so a new kind of chassis
        // has to be added here to have its controller count checked.
        if (l_item.category == 1 || l_item.category == 2 || l_item.category == 0x100002) {
            LONG l_controllers = 0;
            EXPECT_EQ(l_bag->GetLong(0x103B000, &l_controllers), S_OK);
            EXPECT_EQ(l_controllers, l_item.controllers);
        }
    }
    // The updatable Brel peripheral is told apart from the other Brel end point by its update.
    BSTR l_id = nullptr;
    auto l_firmware = query<IkzSysExpertFirmware2>(IID_IkzSysExpertFirmware2);
    // PXI1Slot7 and PXI1Slot4 share category 0x10000 and have no telling tags in the table, so the
    // two error codes are what separates them.
    EXPECT_EQ(l_firmware->RequestFirmwareUpdate(u"PXI1Slot7", 0, 1, u".bin", 0, nullptr, &l_id),
              E_NOTIMPL);
    // The 5617 takes update requests; this one, without an image, fails the image check.
    EXPECT_EQ(l_firmware->RequestFirmwareUpdate(u"PXI1Slot4", 0, 1, u".bin", 0, nullptr, &l_id),
              KZ_E_FW_CHECKSUM);
}

// Checks the complete list of names and then the three controllers in detail: category, links,
// self-test and part number. It ends with a firmware update that runs only with root rights.
TEST_F(Plugin, DemoControllers) {
    useDemoCopy();
    ASSERT_EQ(m_pExpert->Initialize(), S_OK);
    IkzSysEnumStringList* l_pNames = nullptr;
    ASSERT_EQ(m_pExpert->EnumerateItemNames(&l_pNames), S_OK);
    ComRef<IkzSysEnumStringList> l_names(l_pNames);
    std::vector<std::u16string> l_listed;
    BSTR l_name = nullptr;
    while (l_names->Next(1, &l_name, nullptr) == S_OK) {
        l_listed.push_back(take(l_name));
    }
    // The comparison is exact in content and order. The names come sorted by character code, so
    // "Chassis 1" stands before "Chassis 1 REM" and the name starting with a brace comes last.
    // These are the same 23 names as in the table of the test above, so a new demo item affects
    // both.
    EXPECT_EQ(l_listed, (std::vector<std::u16string>{u"Chassis 1",
                                                     u"Chassis 1 REM",
                                                     u"Chassis 1 Trigger Buses",
                                                     u"Chassis 2",
                                                     u"Chassis 3",
                                                     u"Chassis 4",
                                                     u"Chassis 5",
                                                     u"Chassis 6",
                                                     u"Chassis 7",
                                                     u"Controller",
                                                     u"HDTC##PXI3##PXI1",
                                                     u"PXI1Slot2",
                                                     u"PXI1Slot4",
                                                     u"PXI1Slot5",
                                                     u"PXI1Slot7",
                                                     u"PXI2Slot1",
                                                     u"PXI2Slot4",
                                                     u"PXI3Slot1",
                                                     u"PXI3Slot3",
                                                     u"PXI4Slot1",
                                                     u"PXI4Slot8",
                                                     u"PXI5Slot2",
                                                     u"{189A09B2-E07E-42CD-9551-7C577BCA8BC9}"}));

    // The expected values for one controller. linkCount is compared with tag 0xB248000 and also
    // gives the position of the last link tag.
    struct tController {
        const char16_t* name;
        ULONG category;
        LONG linkCount;
        const char16_t* linkName; // 0x1D001000, null: none
    };
    for (const tController& l_controller :
         {tController{kLocalSystem, 0x40200, 2, nullptr},
          tController{u"PXI2Slot1", 0x800, 4, u"Brel link to chassis 2"},
          // The Brel upstream remote controller.
          tController{u"PXI3Slot1", 0x10800, 2, u"BRELLINKB0bD00"}}) {
        // Nine characters is the length of the shortest names, so the range stays inside each
        // text. "Controller" is cut by one letter, which does no harm in a trace.
        SCOPED_TRACE(std::string(l_controller.name, l_controller.name + 9));
        IkzSysPropertyBag4* l_pBag = nullptr;
        ASSERT_EQ(m_pExpert->GetItemProperties(l_controller.name, &l_pBag), S_OK);
        ComRef<IkzSysPropertyBag4> l_bag(l_pBag);
        EXPECT_EQ(ulongOf(l_bag.get(), 0xB007000), l_controller.category);
        if (l_controller.linkName != nullptr) {
            EXPECT_EQ(textOf(l_bag.get(), 0x1D001000), l_controller.linkName);
        }
        // The link tags are read when the host asks for them.
        const ULONG l_links[] = {0xB248000, 0xB24B000};
        IkzSysPropertyBag4* l_pRefreshed = nullptr;
        ASSERT_EQ(m_pExpert->RefreshItemProperties(l_controller.name, 2, l_links, &l_pRefreshed),
                  S_OK);
        ComRef<IkzSysPropertyBag4> l_refreshed(l_pRefreshed);
        LONG l_count = 0;
        EXPECT_EQ(l_refreshed->GetLong(0xB248000, &l_count), S_OK);
        EXPECT_EQ(l_count, l_controller.linkCount);
        ULONG l_value = 0;
        // The link tags are numbered upwards from 0xB24B000, so the last one is the count less 1
        // above it. With 4 links that is 0xB24B003, with 2 links 0xB24B001. Only its presence is
        // checked, not its value.
        EXPECT_EQ(l_refreshed->GetULong(0xB24B000 + ULONG(l_count) - 1, &l_value), S_OK);

        auto l_diagnostic = query<IkzSysExpertDiagnostic2>(IID_IkzSysExpertDiagnostic2);
        BSTR l_message = nullptr;
        // A passed self-test returns S_OK, and its message is empty.
        EXPECT_EQ(l_diagnostic->RunSelfTest(l_controller.name, 0, &l_message), S_OK);
        EXPECT_EQ(take(l_message), u"");
    }
    IkzSysPropertyBag4* l_pPartNumber = nullptr;
    // Like the link tags, the part number is read on a refresh.
    const ULONG l_partNumber = 0x1074000;
    ASSERT_EQ(m_pExpert->RefreshItemProperties(u"PXI2Slot1", 1, &l_partNumber, &l_pPartNumber),
              S_OK);
    ComRef<IkzSysPropertyBag4> l_partNumberBag(l_pPartNumber);
    EXPECT_EQ(textOf(l_partNumberBag.get(), 0x1074000), u"154220A-01");

    // Only an elevated process may update.
    auto l_firmware = query<IkzSysExpertFirmware2>(IID_IkzSysExpertFirmware2);
    BSTR l_id = nullptr;
    // The outcome depends on who runs the test. Without root rights the request has to be refused
    // and the test ends here; the rest is exercised only by root.
    if (geteuid() != 0) {
        EXPECT_EQ(
            l_firmware->RequestFirmwareUpdate(u"PXI2Slot1", FALSE, 2, nullptr, 0, nullptr, &l_id),
            KZ_E_UPDATE_REFUSED);
        return;
    }
    ASSERT_EQ(l_firmware->RequestFirmwareUpdate(u"PXI2Slot1", FALSE, 2, nullptr, 0, nullptr, &l_id),
              S_OK);
    // The id from the request is what ties the start call to it. The copy is needed because take()
    // frees the original.
    const std::u16string l_updateId = take(l_id);
    ASSERT_EQ(l_firmware->StartCatalogueFirmwareUpdate(u"PXI2Slot1", l_updateId.c_str(), FALSE,
                                                       u"2.0.0f1"),
              S_OK);
    ULONG l_state = 0;
    BSTR l_message = nullptr;
    // A limit in case the update never finishes. The check of the state after the loop then fails.
    const auto l_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Frees the message of the previous round before the call overwrites the pointer. In the
        // first round it is still null, which take() accepts.
        take(l_message);
        ASSERT_EQ(l_firmware->GetFirmwareUpdateStatus(u"PXI2Slot1", nullptr, &l_state, &l_message),
                  S_OK);
    } while (l_state != 4 && l_state != 5 && std::chrono::steady_clock::now() < l_deadline);
    // States 4 and 5 both end the loop, but only 4 passes.
    EXPECT_EQ(l_state, 4u);
    // The expected beginning is 31 characters long, so whatever text follows it is left open.
    EXPECT_EQ(take(l_message).substr(0, 31), u"To complete the firmware update");
}

// Starts each test with an expert that is initialized and enumerated and has the host's sink set.
// The helpers then play the host: read the local system's bag, write to a clone of it, and have
// the write validated.
class Selection : public Plugin {
protected:
    // The order is essential. The base creates the expert, the environment has to be complete
    // before Initialize(), and the registry path has to be replaced after useDemoCopy(), which
    // sets it to the demo's own file.
    void SetUp() override {
        Plugin::SetUp();
        useDemoCopy();
        // A second resource manager to choose.
        setenv("QZ_REGISTRY",
               qztest::registryWithResourceManager(m_folder, kDemo, "Hollin").c_str(), 1);
        ASSERT_EQ(m_pExpert->Initialize(), S_OK);
        // The host enumerates first; the events of that are behind it once it has its sink.
        IkzSysEnumStringList* l_pNames = nullptr;
        ASSERT_EQ(m_pExpert->EnumerateItemNames(&l_pNames), S_OK);
        ComRef<IkzSysEnumStringList> l_names(l_pNames);
        ASSERT_EQ(query<IkzSysExpertPlugPlay>(IID_IkzSysExpertPlugPlay)
                      ->SetNotificationSink(m_hostSink.get()),
                  S_OK);
    }

    // Asks the expert anew on each call, so the result shows the current state and not an earlier
    // one.
    ComRef<IkzSysPropertyBag4> properties() {
        IkzSysPropertyBag4* l_pBag = nullptr;
        EXPECT_EQ(m_pExpert->GetItemProperties(kLocalSystem, &l_pBag), S_OK);
        return ComRef<IkzSysPropertyBag4>(l_pBag);
    }

    // What the host writes: a copy of the item's bag with nothing modified yet.
    ComRef<IkzSysPropertyBag4> writable() {
        // The clone is independent of the item, so writing to it changes nothing until the bag is
        // passed to the expert.
        IkzSysPropertyBag4* l_pCopy = nullptr;
        EXPECT_EQ(properties()->Clone(&l_pCopy), S_OK);
        // Leaves only the tags a test writes afterwards marked as modified, and those are what the
        // expert validates and applies. SUCCEEDED also lets S_FALSE pass.
        EXPECT_TRUE(SUCCEEDED(l_pCopy->ClearModifiedTags()));
        return ComRef<IkzSysPropertyBag4>(l_pCopy);
    }

    // The outcome of one validation in plain values, so that the tests need not release the tag
    // list and the message themselves.
    struct tValidation {
        // Starts as an error so that a result nobody filled in cannot pass for success.
        HRESULT result = E_UNEXPECTED;
        std::vector<ULONG> accepted;
        bool hasMessage = false; // the expert hands out null for none
        std::u16string message;
    };
    // Runs the validation step alone and stores nothing. A list of accepted tags is expected even
    // when the write is refused; it is empty then.
    tValidation validate(IkzSysPropertyBag4* a_pWritten) {
        tValidation l_validation;
        IkzSysEnumPropertyTag* l_pAccepted = nullptr;
        BSTR l_message = nullptr;
        l_validation.result =
            m_pExpert->SetItemProperties(kLocalSystem, a_pWritten, &l_pAccepted, &l_message);
        EXPECT_NE(l_pAccepted, nullptr);
        ComRef<IkzSysEnumPropertyTag> l_tags(l_pAccepted);
        ULONG l_tag = 0;
        // The check for null is needed because the EXPECT above reports a missing list but does
        // not stop the function.
        while (l_pAccepted != nullptr && l_tags->Next(1, &l_tag, nullptr) == S_OK) {
            l_validation.accepted.push_back(l_tag);
        }
        // Has to be noted before take(), which yields an empty text for null as well and so hides
        // the difference.
        l_validation.hasMessage = l_message != nullptr;
        l_validation.message = take(l_message);
        return l_validation;
    }

    // A running total, so the tests compare it with an earlier reading.
    uint32_t reenumerations() const {
        return qzsim_journalCalls("qzpxicfgapi.dll", "QzPxiCfgApi_ReenumerateSystem");
    }

    // Reads the file inside the copied data folder, the one QZ_COMMON_APPDATA points the expert
    // at.
    std::string configuration() const {
        return qztest::readTextFile(m_folder / "appdata/PXISA/configuration.ini");
    }

    // A member, so it still exists when TearDown() uninitializes the expert and the expert lets go
    // of it.
    ComRef<qztest::RecordingNotificationSink> m_hostSink{
        qztest::RecordingNotificationSink::create()};
};

// Tries three writes that validation has to refuse, and then checks that neither the stored file
// nor the item has changed.
TEST_F(Selection, RefusedWritesChangeNothing) {
    // Kept as raw text and compared in full at the end, so even a rewrite with different spacing
    // would be noticed.
    const std::string l_stored = configuration();
    const ComRef<IkzSysPropertyBag4> l_bag = properties();
    EXPECT_EQ(ulongOf(l_bag.get(), kResourceMethod), 2u);
    EXPECT_EQ(textOf(l_bag.get(), kResourceManager), u"Carvell");
    EXPECT_EQ(ulongOf(l_bag.get(), kTriggerMethod), 1u);
    EXPECT_EQ(textOf(l_bag.get(), kTriggerManager), u"Carvell");
    // The choices are read when the host asks for them.
    const ULONG l_lists[] = {kResourceChoices, kTriggerChoices};
    IkzSysPropertyBag4* l_pRefreshed = nullptr;
    ASSERT_EQ(m_pExpert->RefreshItemProperties(kLocalSystem, 2, l_lists, &l_pRefreshed), S_OK);
    ComRef<IkzSysPropertyBag4> l_refreshed(l_pRefreshed);
    // "Hollin" is there because of the registry set in SetUp(). The trigger list has no "(None
    // Selected)" entry, which fits the third case below.
    EXPECT_EQ(textOf(l_refreshed.get(), kResourceChoices), u"(None Selected),Carvell,Hollin");
    EXPECT_EQ(textOf(l_refreshed.get(), kTriggerChoices), u"Carvell");

    // One refused write. An empty message stands for no message at all, which validate() tells
    // apart from an empty text.
    struct tCase {
        ULONG tag;
        const char16_t* text; // null: the number is written
        ULONG number;
        HRESULT result;
        const char16_t* message;
    };
    // A name that is not among the choices and a method number that is not accepted are refused
    // without a message. The third case also explains itself to the user.
    const tCase l_cases[] = {
        {kResourceManager, u"Nobody", 0, KZ_E_INVALID_VALUE, u""},
        {kResourceMethod, nullptr, 3, KZ_E_INVALID_VALUE, u""},
        // A trigger manager is registered, so one must be chosen.
        {kTriggerManager, u"(None Selected)", 0, KZ_E_NOT_ALLOWED,
         u"The Default Trigger Manager cannot be set while the selection method is set to "
         u"Automatic."},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.tag);
        // A new bag for each case, so that the refused value of one case is not written again with
        // the next.
        ComRef<IkzSysPropertyBag4> l_written = writable();
        if (l_case.text != nullptr) {
            ASSERT_EQ(l_written->SetString(l_case.tag, l_case.text), S_OK);
        } else {
            ASSERT_EQ(l_written->SetULong(l_case.tag, l_case.number), S_OK);
        }
        const tValidation l_validation = validate(l_written.get());
        EXPECT_EQ(l_validation.result, l_case.result);
        EXPECT_TRUE(l_validation.accepted.empty());
        // Compares whether a message was handed out at all. The text comparison below could not
        // tell null from an empty message.
        EXPECT_EQ(l_validation.hasMessage, *l_case.message != u'\0');
        EXPECT_EQ(l_validation.message, l_case.message);
    }
    EXPECT_EQ(configuration(), l_stored);
    // Read anew from the expert, so this covers the item it holds as well as the file checked
    // above.
    EXPECT_EQ(textOf(properties().get(), kResourceManager), u"Carvell");
}

// Takes a selection through its stages: choose a manager, apply the same choice again, and go back
// to automatic. Each stage is checked in the stored file, in the host's bag and in the item, and
// at the end the events are checked.
TEST_F(Selection, ChoosesAnotherResourceManager) {
    ComRef<IkzSysPropertyBag4> l_written = writable();
    ASSERT_EQ(l_written->SetString(kResourceManager, u"Hollin"), S_OK);
    const tValidation l_validation = validate(l_written.get());
    EXPECT_EQ(l_validation.result, S_OK);
    // Exactly the one written tag. A clone with its modified marks still set could bring in
    // others.
    EXPECT_EQ(l_validation.accepted, std::vector<ULONG>{kResourceManager});
    EXPECT_FALSE(l_validation.hasMessage);

    // Read after the validation, so the increase by 1 below belongs to the apply alone.
    const uint32_t l_before = reenumerations();
    ULONG l_flag = 7;
    ASSERT_EQ(m_pExpert->ApplyItemProperties(kLocalSystem, l_written.get(), &l_flag), S_OK);
    EXPECT_EQ(l_flag, 0u);
    EXPECT_EQ(reenumerations(), l_before + 1);
    // The whole file is compared, including the line ends. The trigger section keeps "Carvell"
    // although the resource manager is now "Hollin", so the two choices are stored separately.
    EXPECT_EQ(configuration(), "[ResourceManager]\r\nName = \"Hollin\"\r\nMethod = \"User\"\r\n\r\n"
                               "[TriggerManager]\r\nVendor = \"Carvell\"\r\nMethod = \"Resource "
                               "Manager\"\r\n");
    // What was stored is what the host's bag and the item show.
    const ComRef<IkzSysPropertyBag4> l_after = properties();
    // The bag the host wrote and a freshly read one have to agree, since the host may go on using
    // its own bag without reading again.
    for (IkzSysPropertyBag4* l_pBag : {l_written.get(), l_after.get()}) {
        EXPECT_EQ(ulongOf(l_pBag, kResourceMethod), 2u);
        EXPECT_EQ(textOf(l_pBag, kResourceManager), u"Hollin");
        EXPECT_EQ(textOf(l_pBag, kTriggerManager), u"Carvell");
    }

    // The same choice again writes nothing and enumerates nothing.
    const std::string l_stored = configuration();
    // An apply that changes nothing still returns S_OK, so the host cannot tell it from a real
    // change by the result. The count stays at one above l_before.
    EXPECT_EQ(m_pExpert->ApplyItemProperties(kLocalSystem, l_written.get(), &l_flag), S_OK);
    EXPECT_EQ(reenumerations(), l_before + 1);
    EXPECT_EQ(configuration(), l_stored);

    // Back to automatic: the section goes, and the host's bag learns the name it implies.
    const ComRef<IkzSysPropertyBag4> l_automatic = writable();
    // The clone still holds "Hollin" at this point. When it reads "(None Selected)" further down,
    // the apply has put that name there.
    ASSERT_EQ(l_automatic->SetULong(kResourceMethod, 1), S_OK);
    EXPECT_EQ(validate(l_automatic.get()).accepted, std::vector<ULONG>{kResourceMethod});
    ASSERT_EQ(m_pExpert->ApplyItemProperties(kLocalSystem, l_automatic.get(), &l_flag), S_OK);
    // In automatic mode the section is absent from the file altogether. The file's text is printed
    // if the check fails.
    EXPECT_EQ(configuration().find("[ResourceManager]"), std::string::npos) << configuration();
    EXPECT_EQ(textOf(l_automatic.get(), kResourceManager), u"(None Selected)");
    EXPECT_EQ(textOf(properties().get(), kResourceManager), u"(None Selected)");

    // The host learns of its own writes from its bags, not from events. An enumeration has
    // the configuration library's notifications handled before it returns, so what they would
    // tell the host is queued by then and follows within moments.
    IkzSysEnumStringList* l_pNames = nullptr;
    ASSERT_EQ(m_pExpert->EnumerateItemNames(&l_pNames), S_OK);
    ComRef<IkzSysEnumStringList> l_names(l_pNames);
    // Waits the full 300 milliseconds when all is well, since only the passing of time can show
    // that no event comes.
    EXPECT_FALSE(m_hostSink->waitForEvents(1, std::chrono::milliseconds(300)));
    // A change of the configuration made elsewhere is told.
    ASSERT_EQ(qzsim_notify("qzpxicfgapi.dll", 8, 0), 0);
    ASSERT_TRUE(m_hostSink->waitForEvents(1));
    const auto l_events = m_hostSink->events();
    // An ASSERT, because the lines below read the first element. A size of exactly 1 also means
    // that no late event of the earlier writes has slipped in.
    ASSERT_EQ(l_events.size(), 1u);
    EXPECT_EQ(l_events[0].code, ULONG{kKzSysEventItemChanged});
    EXPECT_EQ(l_events[0].names, std::vector<std::u16string>{kLocalSystem});
}

} // namespace
