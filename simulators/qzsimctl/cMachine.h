// The simulated machine as read from its JSON file (format: qzsimctl.h). Not thread-safe: the
// core guards it.
#pragma once

#include "simulators/qzsimctl/qzsimcore.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct cJSON;

namespace qzsim {

// A stored value: concrete, or a reference to an identity, resolved on reading.
struct tStoredValue {
    tValue value;
    std::string identity;
};

using tValueMap = std::map<std::string, tStoredValue, std::less<>>;

struct tMachineItem {
    std::string name;
    uint64_t handle = 0;
    uint32_t flags = 0;
    std::string parent;
    uint64_t revision = 0;
    tValueMap attributes;
};

struct tSection {
    tValueMap attributes;
    std::vector<tMachineItem> items;
};

// Where new handles and revisions come from; both are never reused.
struct tCounters {
    uint64_t nextHandle = 0x10000;
    uint64_t nextRevision = 1;
};

// The canonical form of a key: numbers in decimal ("0x104" is "260", "0xF000:2" is "61440:2"),
// names unchanged. Empty for an empty key.
std::string canonicalKey(std::string_view a_key);

class cMachine {
public:
    // Parses a whole machine file; on failure a_rError says why and the machine is unchanged.
    bool parse(std::string_view a_json, tCounters& a_rCounters, std::string& a_rError);

    // Appends an item in the file's item form.
    int32_t addItem(std::string_view a_section, std::string_view a_json, tCounters& a_rCounters,
                    uint64_t* a_pHandle, std::string& a_rError);
    // Removes the item and everything inside it.
    int32_t removeItem(std::string_view a_section, std::string_view a_name);

    tSection* section(std::string_view a_name);
    tMachineItem* item(std::string_view a_section, uint64_t a_handle);
    tMachineItem* item(std::string_view a_section, std::string_view a_name);

    // The value of a stored one, with identities resolved.
    const tValue& resolve(const tStoredValue& a_stored) const;
    tItem copy(const tMachineItem& a_item) const;

    // Sets an identity and gives every item that names it a new revision.
    void setIdentity(std::string_view a_name, const tValue& a_value, tCounters& a_rCounters);

private:
    bool parseItem(const cJSON* a_pJson, tSection& a_rSection, tCounters& a_rCounters,
                   tMachineItem& a_rItem, std::string& a_rError) const;
    bool parseValues(const cJSON* a_pJson, bool a_allowIdentity, tValueMap& a_rOut,
                     std::string& a_rError) const;

    std::map<std::string, tSection, std::less<>> m_sections;
    std::map<std::string, tValue, std::less<>> m_identities;
};

} // namespace qzsim
