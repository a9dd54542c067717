// Fuzzes the simulated-chassis document ("simChassis.config"): its parse and the walk over the
// records of "devices" that the reload makes.
//
// A text either parses, replacing the tree held before, or is refused with the tree kept. Each
// record reads whole or fails with the member rule's code (-52004 or -52006), and a record read
// writes as a record that reads back the same. The rewrite of create and delete prints the tree
// and parses it again: that gives the same members, keys and texts (numbers aside), and the walk
// meets the same records with the same outcomes.
#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/simChassisRecord.h"

#include "foundation/jsonutils/qzjsonlh.h"
#include "foundation/qzerr/Exception.h"
#include "foundation/status/statusCodes.h"
#include "fuzz/fuzzCheck.h"
#include "fuzz/fuzzSeeds.h"

#include <cJSON.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using namespace std::string_view_literals;
using qzfuzz::check;

const std::string_view kSeeds[] = {
    R"({
  "devices": {
    "{5A1E0C3B-6F7D-4E21-9B8A-0C1D2E3F4A5B}": {
      "modelName": "QZ PXIe-1092", "alias": "PXIChassis2",
      "itemName": "{5A1E0C3B-6F7D-4E21-9B8A-0C1D2E3F4A5B}", "providesLinkName": "PXI2",
      "isSimulated": true, "extra": [1, 2.5, 1e400, null, "\u00e9"]
    },
    "second": {"modelName": 7, "alias": "", "itemName": "s", "providesLinkName": "", "isSimulated": false},
    "third": {"ITEMNAME": "t", "isSimulated": "yes"},
    "fourth": [],
    "fifth": {"itemName": "\u0000cut", "modelName": "", "alias": "", "providesLinkName": "",
              "isSimulated": false}
  },
  "other": 12345678901234567890
})"sv,
    R"({"devices": {}})"sv,
    R"({"devices": []})"sv,
    R"({"Devices": {"x": {}}})"sv,
    R"({})"sv,
    R"([])"sv,
    R"({"devices": {"a": {"itemName": "a"}}} tail)"sv,
    "\xEF\xBB\xBF{\"devices\": {}}"sv,
    ""sv,
};

// What reading a record gave: the record, or the code it failed with.
struct tOutcome {
    std::optional<sys::tSimChassisRecord> record;
    int32_t code = 0;
    bool operator==(const tOutcome&) const = default;
};

int32_t codeOf(const qzerr::Exception& a_rError) {
    return a_rError.status().code;
}

// The walk of the reload over "devices"; none when there is no "devices" object.
std::optional<std::vector<tOutcome>> walk(const cJSON* a_pTree) {
    const cJSON* l_pDevices = nullptr;
    try {
        l_pDevices = qzjsonlh::getObjectItem(a_pTree, "devices");
        qzjsonlh::requireObject(l_pDevices);
    } catch (const qzerr::Exception& l_rError) {
        check(codeOf(l_rError) == jsonErrorsTypeMismatch ||
              codeOf(l_rError) == jsonErrorsObjectItemNotFound);
        return std::nullopt;
    }
    std::vector<tOutcome> l_outcomes;
    for (const cJSON* l_pRecord = l_pDevices->child; l_pRecord != nullptr;
         l_pRecord = l_pRecord->next) {
        tOutcome l_outcome;
        try {
            const std::string l_name = sys::simChassisItemName(l_pRecord);
            l_outcome.record = sys::readSimChassisRecord(l_pRecord);
            check(l_outcome.record->itemName == l_name);
        } catch (const qzerr::Exception& l_rError) {
            l_outcome.code = codeOf(l_rError);
            check(l_outcome.code == jsonErrorsTypeMismatch ||
                  l_outcome.code == jsonErrorsObjectItemNotFound);
        }
        if (l_outcome.record) {
            cJSON* const l_pMade = sys::makeSimChassisRecord(*l_outcome.record);
            check(sys::readSimChassisRecord(l_pMade) == *l_outcome.record);
            cJSON_Delete(l_pMade);
        }
        l_outcomes.push_back(std::move(l_outcome));
    }
    return l_outcomes;
}

// The same tree, member for member in order (cJSON_Compare would pair a repeated key with its
// first occurrence). Numbers are compared by kind only: cJSON prints them with 15 digits where
// that reads back within its tolerance, which loses the last digits of some, and prints an
// infinite one as null.
bool sameTree(const cJSON* a_pLeft, const cJSON* a_pRight) {
    for (; a_pLeft != nullptr && a_pRight != nullptr;
         a_pLeft = a_pLeft->next, a_pRight = a_pRight->next) {
        // A number beyond double range reads as infinite and prints as null.
        const bool l_infinite = cJSON_IsNumber(a_pLeft) && !std::isfinite(a_pLeft->valuedouble);
        if ((l_infinite ? !cJSON_IsNull(a_pRight)
                        : (a_pLeft->type & 0xFF) != (a_pRight->type & 0xFF)) ||
            (a_pLeft->string == nullptr) != (a_pRight->string == nullptr) ||
            (a_pLeft->string != nullptr && std::strcmp(a_pLeft->string, a_pRight->string) != 0) ||
            (cJSON_IsString(a_pLeft) &&
             std::strcmp(a_pLeft->valuestring, a_pRight->valuestring) != 0) ||
            !sameTree(a_pLeft->child, a_pRight->child)) {
            return false;
        }
    }
    return a_pLeft == nullptr && a_pRight == nullptr;
}

struct tTree {
    cJSON* m_p = nullptr;
    tTree() = default;
    tTree(const tTree&) = delete;
    tTree& operator=(const tTree&) = delete;
    ~tTree() { qzjsonlh::deleteTree(m_p); }
};

// Parses into a_rTree, which holds a tree already; false when the text is refused, which must
// leave that tree.
bool parse(const std::string& a_text, tTree& a_rTree) {
    cJSON* const l_pBefore = a_rTree.m_p;
    try {
        sys::cPxiSystemCache::parseSimChassisConfig(a_text, a_rTree.m_p);
    } catch (const qzerr::Exception& l_rError) {
        check(codeOf(l_rError) < 0 && a_rTree.m_p == l_pBefore);
        // Still a tree that can be used.
        check(cJSON_IsObject(a_rTree.m_p));
        return false;
    }
    check(a_rTree.m_p != nullptr);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(kSeeds, ".json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    if (a_size > 1 << 16) {
        return 0;
    }
    const std::string l_text(reinterpret_cast<const char*>(a_data), a_size);
    tTree l_tree;
    l_tree.m_p = cJSON_CreateObject();
    if (!parse(l_text, l_tree)) {
        return 0;
    }
    if (l_text.empty()) {
        // The default document has no simulated chassis.
        const std::optional<std::vector<tOutcome>> l_none = walk(l_tree.m_p);
        check(l_none && l_none->empty());
    }
    const std::optional<std::vector<tOutcome>> l_outcomes = walk(l_tree.m_p);

    std::string l_printed;
    try {
        l_printed = qzjsonlh::printFormatted(l_tree.m_p);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    tTree l_again;
    l_again.m_p = cJSON_CreateObject();
    check(parse(l_printed, l_again));
    check(sameTree(l_tree.m_p, l_again.m_p));
    check(walk(l_again.m_p) == l_outcomes);
    return 0;
}
