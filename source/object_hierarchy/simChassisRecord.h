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

// The record's "itemName". Throws qzerr::Exception: -52004 when the record is no object or the
// member no string, -52006 when it is missing (members are named as cJSON names them, without
// regard to case).
const char* simChassisItemName(const cJSON* a_pRecord);

// Every member of the record, with the failures of simChassisItemName for each.
tSimChassisRecord readSimChassisRecord(const cJSON* a_pRecord);

// A new record object of those members, in the file's order; std::bad_alloc when it cannot be
// made (nothing is left then).
cJSON* makeSimChassisRecord(const tSimChassisRecord& a_rRecord);

} // namespace nQZPXISYSEXPERT_4_0_1
