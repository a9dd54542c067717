// The objects of the routing tests: a plain object ("Plain"), one with diagnostics ("Diag") and
// one that can be updated ("Update"), made by the test's factory for the items of kMachine, and
// what each publishes and answers (its script, looked up by name).
#pragma once

#include "platform/kzsys/propertybag.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qztest::routed {

extern const char* const kMachine;

inline constexpr uint32_t kFamily = 0xB037000;
inline constexpr uint32_t kSelfTestTag = 0x1086000;
inline constexpr uint32_t kResetTag = 0x1085000;
// Refreshed without a value: the object does not hold it afterwards.
inline constexpr uint32_t kVanishingTag = 0xB039005;

struct tScript {
    std::map<uint32_t, uint32_t> tags;
    std::set<uint32_t> dynamicTags;
    int32_t testResult = 0;
    std::vector<uint32_t> testTypes;
    std::vector<uint32_t> resetTypes;
};

// The script of the object of that name; set it before the object is made.
tScript& scriptOf(const std::u16string& a_rName);
// The scripts every test starts from: a family and two single tags for "Plain", the enabling
// tags and two dynamic tags for "Diag".
void resetScripts();

// Points QZ_COMMON_APPDATA at a folder of the process with the data folder in it, which the
// cache watches. Once per process: the data folder's path is looked up once.
void useAppDataFolder();

// The tags of a bag, ascending.
std::vector<uint32_t> tagsOf(IkzSysPropertyBag4* a_pBag);

} // namespace qztest::routed
