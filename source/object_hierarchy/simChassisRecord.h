// One record of the simulated-chassis file's "devices" object: the members a simulated chassis
// is made from and written with. Pure functions over cJSON, without the cache.
#pragma once

#include <string>

struct cJSON;

namespace nQZPXISYSEXPERT_4_0_1 {

struct tSimChassisRecord {
    std::string itemName;
    std::string modelName;
    std::string alias;
    std::string providesLinkName;
    bool isSimulated = false;

    bool operator==(const tSimChassisRecord&) const = default;
};

// A record that cannot be read, and why.
struct tBadSimChassisRecord {
    std::string m_Reason;
};

// The record's "itemName". Throws tBadSimChassisRecord when the record is no object or the
// member is missing or no string (members are looked up in any letter case, as cJSON does).
const char* simChassisItemName(const cJSON* a_pRecord);

// Every member of the record, with the failures of simChassisItemName for each.
tSimChassisRecord readSimChassisRecord(const cJSON* a_pRecord);

// A new record object of those members, in the file's order; std::bad_alloc when it cannot be
// made (nothing is left then).
cJSON* makeSimChassisRecord(const tSimChassisRecord& a_rRecord);

} // namespace nQZPXISYSEXPERT_4_0_1
