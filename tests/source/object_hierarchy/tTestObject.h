// A small hardware class of the tests: its category, scripted answers to tags it refreshes and
// commits, and a record of what the base asked of it.
#pragma once

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/iObject.h"

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace qztest {

namespace sys = nQZPXISYSEXPERT_4_0_1;

inline constexpr uint32_t kTestCategory = 42;

class tTestObject : public sys::iObject {
public:
    tTestObject(sys::cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
        : iObject(a_pParent, a_Item, a_pStatus) {}

    // The code each listed tag's refresh records; a refreshed tag (0 or a warning other than 1)
    // gets the value 7. Tags not listed go to the base. Set before the object is shared.
    std::map<uint32_t, int32_t> refreshAnswers;
    // The link name the refresh of 0x1D009000 writes.
    std::string linkName;
    // Tags this class commits, with the flag set; the others go to the base.
    std::set<uint32_t> committed;
    // Whether the test had set the built event when the base collected tags for a notification.
    std::atomic<bool>* pBuiltSet = nullptr;
    std::atomic<bool> builtSeenAtCollect{false};
    std::atomic<int> notificationsCollected{0};
    // The code the test's factory built it under.
    uint32_t builtBy = 0;

    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override {
        if (a_pStatus->isError()) {
            return;
        }
        if (a_Tag == sys::kTagBrelLinkName) {
            sys::setHostStringProperty(m_pBag, a_Tag, linkName.c_str(), a_pStatus);
            return;
        }
        const auto l_answer = refreshAnswers.find(a_Tag);
        if (l_answer == refreshAnswers.end()) {
            iObject::refreshProperty(a_Tag, a_pStatus);
            return;
        }
        a_pStatus->setCode(l_answer->second, "vorbex", "test", 1);
        if (l_answer->second >= 0 && l_answer->second != 1) {
            sys::setHostULongProperty(m_pBag, a_Tag, 7, a_pStatus);
        }
    }

    void commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, bool& a_rFlag,
                        tStatus* a_pStatus) override {
        if (committed.count(a_Tag) != 0) {
            a_rFlag = true;
            return;
        }
        iObject::commitProperty(a_pWritten, a_Tag, a_rFlag, a_pStatus);
    }

    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override {
        if (a_pRecord != nullptr) {
            builtSeenAtCollect = pBuiltSet != nullptr && pBuiltSet->load();
            ++notificationsCollected;
        }
        iObject::collectPropertyTags(a_rTags, a_pRecord, a_pStatus);
    }

    void initializeCategory(tStatus* a_pStatus) override {
        sys::setHostULongProperty(m_pBag, sys::kTagCategory, kTestCategory, a_pStatus);
    }
};

} // namespace qztest
