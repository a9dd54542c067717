// A property value as the host holds it, its text and JSON forms, and reading and writing the
// values of a bag of any origin through the bag interface.
#pragma once

#include "platform/kzsys/propertybag.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct cJSON;

namespace qzhost {

// The alternatives in kind order: the kind is the index plus one. A null string is nullopt.
using tPropertyValue = std::variant<bool, LONG, ULONG, double, GUID, std::optional<std::u16string>,
                                    kzSysAttrTimestampUTC>;

inline ULONG kindOf(const tPropertyValue& a_value) {
    return static_cast<ULONG>(a_value.index() + 1);
}

struct tProperty {
    ULONG tag = 0;
    ULONG kind = 0;
    // Absent when the kind is unknown or the read failed (result then says why).
    std::optional<tPropertyValue> value;
    HRESULT result = S_OK;
};

// Every property of the bag in the bag's tag order. a_rResult: S_OK, S_FALSE for an empty bag,
// or the failure of listing the tags (the list then holds what was read before it).
std::vector<tProperty> readProperties(IkzSysPropertyBag* a_pBag, HRESULT& a_rResult);
// One property: the kind, then the value of that kind.
tProperty readProperty(IkzSysPropertyBag* a_pBag, ULONG a_tag);
// The setter of the value's kind.
HRESULT writeProperty(IkzSysPropertyBag* a_pBag, ULONG a_tag, const tPropertyValue& a_value);

// Plain text: true/false, decimal numbers, the braced GUID, the string in quotes (null without),
// the UTC time (or "none").
std::string valueText(const tPropertyValue& a_value);
// JSON: true/false, numbers, texts; null for a null string or the "no time" timestamp.
cJSON* valueJson(const tPropertyValue& a_value);

// The value of a kind from what the user typed: bool true/false/1/0, decimal or 0x numbers,
// a GUID, any text, a UTC time "YYYY-MM-DDTHH:MM:SSZ". Null and a_rError set on bad input.
std::optional<tPropertyValue> parseValue(ULONG a_kind, std::string_view a_text,
                                         std::string& a_rError);

// One write the user asked for: "TAG=VALUE" or "TAG=KIND:VALUE" (KIND a kind name; 0 when not
// given, so that the kind the item holds for the tag applies).
struct tAssignment {
    ULONG tag = 0;
    ULONG kind = 0;
    std::string text;
};
std::optional<tAssignment> parseAssignment(std::string_view a_text, std::string& a_rError);

// The tags of an enumerator, taken one by one until it answers anything but S_OK.
std::vector<ULONG> drainTags(IkzSysEnumPropertyTag* a_pTags);

} // namespace qzhost
