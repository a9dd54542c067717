/*
 * Supplies scripted objects for tests that go through the real object hierarchy. kMachine
 * describes three items, and makeObject, registered with the object factory, turns each into a
 * plain, diagnostic or updatable object according to its flags. The objects take their property
 * values and test results from a script found by object name, and write the self-test and reset
 * types they receive back into it. Tests call resetScripts to restore the starting scripts.
 */
#include "tests/source/routedObjects.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/features/firmware/cFirmwareUpdate.h"
#include "source/object_hierarchy/iDiagnostic.h"
#include "source/object_hierarchy/iObject.h"
#include "source/object_hierarchy/tObjectFactoryEntry.h"

#include "tests/source/features/firmware/tStateReportingUpdate.h"
#include "tests/support/ComRef.h"
#include "tests/support/DataFolder.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>

#include <mutex>

namespace qztest::routed {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;

// The flags choose the class in makeObject: 512 gives tDiagnosticObject, 1024 tUpdatableObject and
// 256 falls to tPlainObject. The names matter too, since resetScripts fills its scripts under
// "Plain" and "Diag".
const char* const kMachine = R"({"sections": {"qzpxicfgapi.dll": {"items": [
  {"name": "plain", "flags": 256, "attributes": {"282": "Plain"}},
  {"name": "diag", "flags": 512, "attributes": {"282": "Diag"}},
  {"name": "update", "flags": 1024, "attributes": {"282": "Update"}}
]}, "qzbrelmgr.dll": {}, "qzpcibrd.dll": {}, "qzyandle.dll": {}}})";

namespace {

// Guards lookup, insertion and clearing in g_scripts, not the use of a script after scriptOf has
// returned it.
std::mutex g_scriptLock;
std::map<std::u16string, tScript> g_scripts;

} // namespace

tScript& scriptOf(const std::u16string& a_rName) {
    std::lock_guard l_guard(g_scriptLock);
    // An unknown name gets an empty script, which is how "Update" works without an entry in
    // resetScripts. The reference stays valid while other scripts are added, but not after
    // resetScripts clears the map.
    return g_scripts[a_rName];
}

namespace {

class tPlainObject : public sys::iObject {
public:
    using iObject::iObject;
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override {
        const auto& l_tags = scriptOf(m_Name).tags;
        // Leaves both the bag and the status untouched, so the tag yields neither a value nor an
        // error. The test comes before the lookup, so a scripted value would not change that.
        if (a_Tag == kVanishingTag) {
            return;
        }
        // The script comes first, so it can replace the default of 0 for kTagSubclassRefresh; a
        // tag known to neither goes to the base class.
        if (const auto l_value = l_tags.find(a_Tag); l_value != l_tags.end()) {
            sys::setHostULongProperty(m_pBag, a_Tag, l_value->second, a_pStatus);
        } else if (a_Tag == sys::kTagSubclassRefresh) {
            sys::setHostULongProperty(m_pBag, a_Tag, 0, a_pStatus);
        } else {
            iObject::refreshProperty(a_Tag, a_pStatus);
        }
    }
    void addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) override {
        const auto& l_dynamic = scriptOf(m_Name).dynamicTags;
        a_rTags.insert(l_dynamic.begin(), l_dynamic.end());
        iObject::addDynamicPropertyTags(a_rTags, a_pStatus);
    }
    // Copies the values the script holds at this moment. A tag scripted later reaches the bag only
    // through refreshProperty.
    void initializeCategory(tStatus* a_pStatus) override {
        for (const auto& [l_tag, l_value] : scriptOf(m_Name).tags) {
            sys::setHostULongProperty(m_pBag, l_tag, l_value, a_pStatus);
        }
    }
};

class tDiagnosticObject : public tPlainObject, public sys::iDiagnostic {
public:
    using tPlainObject::tPlainObject;
    void selfTest(uint32_t a_Type, std::u16string& a_rMessage,
                  nQZQUOBES100::tStatus* a_pStatus) override {
        tScript& l_script = scriptOf(m_Name);
        l_script.testTypes.push_back(a_Type);
        a_rMessage = u"tested";
        // The scripted code goes into the status after the message is set, so a test that scripts
        // an error still gets the text "tested".
        a_pStatus->setCode(l_script.testResult, "vorbex", "test", 1);
    }
    void reset(uint32_t a_Type, bool& a_rFlag, std::u16string& a_rMessage,
               nQZQUOBES100::tStatus*) override {
        scriptOf(m_Name).resetTypes.push_back(a_Type);
        a_rFlag = true;
        a_rMessage = u"reset";
    }
};

class tUpdatableObject : public tPlainObject, public tStateReportingUpdate {
public:
    // Both bases report through the same status, which makeObject checks once after construction.
    tUpdatableObject(sys::cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
        : tPlainObject(a_pParent, a_Item, a_pStatus), tStateReportingUpdate(a_pStatus) {}
    void updateTarget(const uint8_t*, uint32_t, bool, const std::string&, const std::string&,
                      tStatus*) override {}
    void onUpdateComplete(const std::string&, tStatus*) override {}
    void checkVersion(bool, const std::string&, tStatus*) override {}
};

// Returns null if the status already holds an error or the constructor sets one. The flags are
// compared whole, so a combination such as 768 gives a plain object.
sys::iObject* makeObject(sys::cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                         tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return nullptr;
    }
    sys::iObject* l_pObject = nullptr;
    if (a_Flags == 512) {
        l_pObject = new tDiagnosticObject(a_pParent, a_Item, a_pStatus);
    } else if (a_Flags == 1024) {
        l_pObject = new tUpdatableObject(a_pParent, a_Item, a_pStatus);
    } else {
        l_pObject = new tPlainObject(a_pParent, a_Item, a_pStatus);
    }
    // A constructor can report failure only through the status, so the half-made object is deleted
    // here and not handed out.
    if (a_pStatus->isError()) {
        delete l_pObject;
        return nullptr;
    }
    return l_pObject;
}
const sys::tObjectFactoryRegistrar s_Registration(&makeObject, 1);

} // namespace

void resetScripts() {
    // The map is used directly below because scriptOf takes the same lock, and a std::mutex must
    // not be locked twice by one thread.
    std::lock_guard l_guard(g_scriptLock);
    g_scripts.clear();
    // The family has a gap: kFamily + 3 gets no value, while its neighbours hold 12 and 14.
    g_scripts[u"Plain"].tags = {{kFamily, 10},     {kFamily + 1, 11}, {kFamily + 2, 12},
                                {kFamily + 4, 14}, {0xB038001, 21},   {0xB038002, 22}};
    g_scripts[u"Diag"].tags = {{kSelfTestTag, 1}, {kResetTag, 1}};
    g_scripts[u"Diag"].dynamicTags = {0xB040000, 0xB041000};
}

void useAppDataFolder() {
    static_cast<void>(appDataFolder());
}

// Lists the tags in the order of the enumerator. A failed GetPropertyTags gives an empty list,
// which looks the same as a bag without tags.
std::vector<uint32_t> tagsOf(IkzSysPropertyBag4* a_pBag) {
    std::vector<uint32_t> l_tags;
    IkzSysEnumPropertyTag* l_pRaw = nullptr;
    if (a_pBag->GetPropertyTags(&l_pRaw) != S_OK) {
        return l_tags;
    }
    qztest::ComRef<IkzSysEnumPropertyTag> l_pTags(l_pRaw);
    ULONG l_tag = 0;
    // COM allows a null count only when one element is asked for at a time. At the end Next
    // returns S_FALSE, which stops the loop.
    while (l_pTags->Next(1, &l_tag, nullptr) == S_OK) {
        l_tags.push_back(l_tag);
    }
    return l_tags;
}

} // namespace qztest::routed
