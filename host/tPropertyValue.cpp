/*
 * Moves property values between a bag, the tPropertyValue variant and text or JSON. readProperties
 * lists the tags first and then has readProperty ask each one for its kind, which picks the
 * getter; writeProperty goes the other way and picks the setter from the variant's index. For user
 * input, parseAssignment splits tag, kind and text, and parseValue turns the text into a value
 * once the kind is known. Timestamps take an extra step in both directions, because their exact
 * accessors are on IkzSysPropertyBag2.
 */
#include "host/tPropertyValue.h"

#include "host/hostText.h"
#include "host/tBstr.h"
#include "host/tComRef.h"

#include "platform/utf.h"

#include <charconv>
#include <chrono>
#include <cjson/cJSON.h>
#include <cstdio>

namespace qzhost {
namespace {

// The 66 years between the two epochs hold 17 leap days: 66 * 365 + 17 = 24107 days, times 86400
// seconds.
constexpr int64_t kSeconds1904To1970 = 2082844800;

// Gives seconds since 1904 with a zero fraction, so 1970-01-01T00:00:00Z has a Unix time of 0 and
// becomes 2082844800.
std::optional<kzSysAttrTimestampUTC> parseTimestamp(std::string_view a_text) {
    int l_year = 0;
    unsigned l_month = 0, l_day = 0, l_hour = 0, l_minute = 0, l_second = 0;
    char l_z = 0;
    const std::string l_copy(a_text);
    // Seven conversions must succeed, the last being the Z. sscanf stops there without looking at
    // what follows, so the length of 20 is what turns away trailing text. Second 60 is refused, so
    // a leap second cannot be given.
    if (std::sscanf(l_copy.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u%c", &l_year, &l_month, &l_day, &l_hour,
                    &l_minute, &l_second, &l_z) != 7 ||
        l_z != 'Z' || l_copy.size() != 20 || l_hour > 23 || l_minute > 59 || l_second > 59) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day l_date{year(l_year), month(l_month), day(l_day)};
    // Catches dates the scan lets through, such as 2023-02-29 or month 13.
    if (!l_date.ok()) {
        return std::nullopt;
    }
    const int64_t l_unix = sys_days(l_date).time_since_epoch().count() * 86400 + l_hour * 3600 +
                           l_minute * 60 + l_second;
    return kzSysAttrTimestampUTC{0, l_unix + kSeconds1904To1970};
}

} // namespace

// Keeps a failure in the returned property instead of raising it, so one unreadable value does not
// stop readProperties.
tProperty readProperty(IkzSysPropertyBag* a_pBag, ULONG a_tag) {
    tProperty l_property;
    l_property.tag = a_tag;
    l_property.result = a_pBag->GetPropertyType(a_tag, &l_property.kind);
    if (FAILED(l_property.result)) {
        return l_property;
    }
    HRESULT& l_rResult = l_property.result;
    switch (l_property.kind) {
    case kKzSysKindBool: {
        BOOL l_value = FALSE;
        l_rResult = a_pBag->GetBool(a_tag, &l_value);
        // The comparison makes a bool, so the variant takes its bool alternative and kindOf gives
        // the bool kind; the BOOL itself is an integer type.
        l_property.value = l_value != FALSE;
        break;
    }
    case kKzSysKindLong: {
        LONG l_value = 0;
        l_rResult = a_pBag->GetLong(a_tag, &l_value);
        l_property.value = l_value;
        break;
    }
    case kKzSysKindULong: {
        ULONG l_value = 0;
        l_rResult = a_pBag->GetULong(a_tag, &l_value);
        l_property.value = l_value;
        break;
    }
    case kKzSysKindDouble: {
        double l_value = 0;
        l_rResult = a_pBag->GetDouble(a_tag, &l_value);
        l_property.value = l_value;
        break;
    }
    case kKzSysKindGuid: {
        GUID l_value{};
        l_rResult = a_pBag->GetGuid(a_tag, &l_value);
        l_property.value = l_value;
        break;
    }
    case kKzSysKindString: {
        tBstr l_value;
        l_rResult = a_pBag->GetString(a_tag, l_value.out());
        // The inner optional is spelled out because a bare nullopt would clear the outer one and
        // turn a null string into an absent value.
        l_property.value = l_value.isNull() ? std::optional<std::u16string>()
                                            : std::optional<std::u16string>(l_value.text());
        break;
    }
    case kKzSysKindTimestamp: {
        kzSysAttrTimestampUTC l_value{};
        tComRef<IkzSysPropertyBag2> l_bag2;
        l_rResult =
            a_pBag->QueryInterface(IID_IkzSysPropertyBag2, reinterpret_cast<void**>(l_bag2.out()));
        if (SUCCEEDED(l_rResult)) {
            l_rResult = l_bag2->GetTimestamp(a_tag, &l_value);
        }
        l_property.value = l_value;
        break;
    }
    // An unknown kind keeps the success of GetPropertyType and has no value.
    default:
        return l_property;
    }
    // The cases above store their variable even when the getter failed, so the default left in it
    // is dropped here.
    if (FAILED(l_rResult)) {
        l_property.value.reset();
    }
    return l_property;
}

std::vector<ULONG> drainTags(IkzSysEnumPropertyTag* a_pTags) {
    std::vector<ULONG> l_tags;
    ULONG l_tag = 0;
    ULONG l_fetched = 0;
    // A null enumerator gives an empty list. One tag is asked for at a time, so S_OK comes with
    // exactly one; S_FALSE marks the end.
    while (a_pTags != nullptr && a_pTags->Next(1, &l_tag, &l_fetched) == S_OK && l_fetched == 1) {
        l_tags.push_back(l_tag);
    }
    return l_tags;
}

std::vector<tProperty> readProperties(IkzSysPropertyBag* a_pBag, HRESULT& a_rResult) {
    std::vector<tProperty> l_properties;
    tComRef<IkzSysEnumPropertyTag> l_tags;
    a_rResult = a_pBag->GetPropertyTags(l_tags.out());
    if (a_rResult != S_OK) {
        return l_properties;
    }
    // The tags are drained in full before the first value is read, so no read falls inside the
    // enumeration.
    for (ULONG l_tag : drainTags(l_tags.get())) {
        l_properties.push_back(readProperty(a_pBag, l_tag));
    }
    return l_properties;
}

HRESULT writeProperty(IkzSysPropertyBag* a_pBag, ULONG a_tag, const tPropertyValue& a_value) {
    switch (kindOf(a_value)) {
    case kKzSysKindBool:
        return a_pBag->SetBool(a_tag, std::get<bool>(a_value) ? TRUE : FALSE);
    case kKzSysKindLong:
        return a_pBag->SetLong(a_tag, std::get<LONG>(a_value));
    case kKzSysKindULong:
        return a_pBag->SetULong(a_tag, std::get<ULONG>(a_value));
    case kKzSysKindDouble:
        return a_pBag->SetDouble(a_tag, std::get<double>(a_value));
    case kKzSysKindGuid:
        return a_pBag->SetGuid(a_tag, &std::get<GUID>(a_value));
    case kKzSysKindString: {
        const auto& l_rText = std::get<std::optional<std::u16string>>(a_value);
        // A null pointer keeps a null string apart from an empty one.
        return a_pBag->SetString(a_tag, l_rText ? l_rText->c_str() : nullptr);
    }
    default: {
        tComRef<IkzSysPropertyBag2> l_bag2;
        const HRESULT l_result =
            a_pBag->QueryInterface(IID_IkzSysPropertyBag2, reinterpret_cast<void**>(l_bag2.out()));
        if (FAILED(l_result)) {
            return l_result;
        }
        return l_bag2->SetTimestamp(a_tag, &std::get<kzSysAttrTimestampUTC>(a_value));
    }
    }
}

std::string valueText(const tPropertyValue& a_value) {
    switch (kindOf(a_value)) {
    case kKzSysKindBool:
        return std::get<bool>(a_value) ? "true" : "false";
    case kKzSysKindLong:
        return std::to_string(std::get<LONG>(a_value));
    case kKzSysKindULong:
        return std::to_string(std::get<ULONG>(a_value));
    case kKzSysKindDouble: {
        // The shortest text that reads back as the same value.
        char l_text[32];
        // The longest shortest form has 24 characters, such as -2.2250738585072014e-308, so 32 are
        // enough. to_chars writes no terminator, so the string ends at the returned pointer.
        const auto l_result =
            std::to_chars(l_text, l_text + sizeof l_text, std::get<double>(a_value));
        return std::string(l_text, l_result.ptr);
    }
    case kKzSysKindGuid:
        return guidText(std::get<GUID>(a_value));
    case kKzSysKindString: {
        const auto& l_rText = std::get<std::optional<std::u16string>>(a_value);
        return l_rText ? "\"" + qzplat::toUtf8(*l_rText) + "\"" : "null";
    }
    default: {
        const std::string l_text = timestampText(std::get<kzSysAttrTimestampUTC>(a_value));
        return l_text.empty() ? "none" : l_text;
    }
    }
}

// The caller owns the returned item until it is added to a JSON tree or deleted.
cJSON* valueJson(const tPropertyValue& a_value) {
    switch (kindOf(a_value)) {
    case kKzSysKindBool:
        return cJSON_CreateBool(std::get<bool>(a_value));
    case kKzSysKindLong:
        return cJSON_CreateNumber(std::get<LONG>(a_value));
    case kKzSysKindULong:
        return cJSON_CreateNumber(std::get<ULONG>(a_value));
    case kKzSysKindDouble:
        return cJSON_CreateNumber(std::get<double>(a_value));
    case kKzSysKindGuid:
        return cJSON_CreateString(guidText(std::get<GUID>(a_value)).c_str());
    case kKzSysKindString: {
        const auto& l_rText = std::get<std::optional<std::u16string>>(a_value);
        return l_rText ? cJSON_CreateString(qzplat::toUtf8(*l_rText).c_str()) : cJSON_CreateNull();
    }
    default: {
        const std::string l_text = timestampText(std::get<kzSysAttrTimestampUTC>(a_value));
        return l_text.empty() ? cJSON_CreateNull() : cJSON_CreateString(l_text.c_str());
    }
    }
}

// Each known kind leaves l_value empty on bad input, and the check at the end words the error for
// all of them; a_rError is not touched on success.
std::optional<tPropertyValue> parseValue(ULONG a_kind, std::string_view a_text,
                                         std::string& a_rError) {
    std::optional<tPropertyValue> l_value;
    switch (a_kind) {
    case kKzSysKindBool:
        if (a_text == "true" || a_text == "1") {
            l_value = true;
        } else if (a_text == "false" || a_text == "0") {
            l_value = false;
        }
        break;
    case kKzSysKindLong:
        if (const auto l_number = parseInteger<LONG>(a_text)) {
            l_value = *l_number;
        }
        break;
    case kKzSysKindULong:
        if (const auto l_number = parseInteger<ULONG>(a_text)) {
            l_value = *l_number;
        }
        break;
    case kKzSysKindDouble: {
        double l_number = 0;
        const auto [l_end, l_error] =
            std::from_chars(a_text.data(), a_text.data() + a_text.size(), l_number);
        // The whole text must be consumed: for 1.5x the conversion stops at the x and the value is
        // refused, as is one out of range.
        if (!a_text.empty() && l_error == std::errc() && l_end == a_text.data() + a_text.size()) {
            l_value = l_number;
        }
        break;
    }
    case kKzSysKindGuid:
        if (const auto l_guid = parseGuid(a_text)) {
            l_value = *l_guid;
        }
        break;
    case kKzSysKindString: {
        std::u16string l_text;
        if (qzplat::utf8ToUtf16(a_text, l_text, qzplat::tConversion::kStrict)) {
            l_value = std::optional<std::u16string>(std::move(l_text));
        }
        break;
    }
    case kKzSysKindTimestamp:
        if (const auto l_time = parseTimestamp(a_text)) {
            l_value = *l_time;
        }
        break;
    default:
        a_rError = "unknown kind " + std::to_string(a_kind);
        return std::nullopt;
    }
    if (!l_value) {
        a_rError = "\"" + std::string(a_text) + "\" is not a " + kindName(a_kind) + " value";
    }
    return l_value;
}

// The value text is not parsed here, since a kind of 0 has to be resolved first; after that both
// are ready for parseValue.
std::optional<tAssignment> parseAssignment(std::string_view a_text, std::string& a_rError) {
    const size_t l_equals = a_text.find('=');
    if (l_equals == std::string_view::npos) {
        a_rError = "\"" + std::string(a_text) + "\" is not TAG=VALUE";
        return std::nullopt;
    }
    tAssignment l_assignment;
    const auto l_tag = parseTag(a_text.substr(0, l_equals));
    if (!l_tag) {
        a_rError = "\"" + std::string(a_text.substr(0, l_equals)) + "\" is not a tag";
        return std::nullopt;
    }
    l_assignment.tag = *l_tag;
    std::string_view l_value = a_text.substr(l_equals + 1);
    const size_t l_colon = l_value.find(':');
    if (l_colon != std::string_view::npos) {
        // The part before the first colon counts as a kind only if it names one. A time such as
        // 2024-01-02T03:04:05Z stays whole, because 2024-01-02T03 is no kind name.
        l_assignment.kind = kindFromName(l_value.substr(0, l_colon));
        if (l_assignment.kind != 0) {
            l_value.remove_prefix(l_colon + 1);
        }
    }
    l_assignment.text = std::string(l_value);
    return l_assignment;
}

} // namespace qzhost
