/*
 * Turns the platform's codes and values into the text that the host prints, and parses GUIDs, kind
 * names and tags typed by the user. Formatting gives a fallback with the number for values it does
 * not know, while parsing reports bad input as nullopt or 0. The functions share no state beyond
 * the constant name table.
 */
#include "host/hostText.h"

#include "platform/guid.h"
#include "platform/hresult.h"
#include "platform/kzsys/sinks.h"

#include <chrono>
#include <cstdio>

namespace qzhost {
namespace {

// Indexed by kind - 1, so the order must follow the kind numbers: kind 3 is entry 2, "u32".
const char* const kKindNames[] = {"bool", "i32", "u32", "double", "guid", "string", "timestamp"};

// Seconds from 1904-01-01 to 1970-01-01.
constexpr int64_t kSeconds1904To1970 = 2082844800;

} // namespace

std::string hresultHex(HRESULT a_code) {
    char l_text[16];
    // The cast shows a negative HRESULT as its bit pattern: -2147467259 gives 0x80004005.
    std::snprintf(l_text, sizeof l_text, "0x%08X", static_cast<uint32_t>(a_code));
    return l_text;
}

std::string hresultText(HRESULT a_code) {
    const char* l_pName = qzplat::hresultName(a_code);
    const char* l_pMeaning = qzplat::hresultMeaning(a_code);
    if (l_pName == nullptr) {
        return hresultHex(a_code) + ": unknown code";
    }
    return hresultHex(a_code) + " " + l_pName + ": " + l_pMeaning;
}

std::optional<GUID> parseGuid(std::string_view a_text) {
    if (a_text.size() == 38 && a_text.front() == '{' && a_text.back() == '}') {
        a_text = a_text.substr(1, 36);
    }
    if (a_text.size() != 36 || a_text[8] != '-' || a_text[13] != '-' || a_text[18] != '-' ||
        a_text[23] != '-') {
        return std::nullopt;
    }
    // The "0x" prefix makes parseInteger read base 16, and since it must consume the whole group,
    // a stray character or dash inside one gives nullopt.
    const auto l_hex = [&](size_t a_pos, size_t a_count) {
        return parseInteger<uint32_t>("0x" + std::string(a_text.substr(a_pos, a_count)));
    };
    GUID l_guid{};
    const auto l_data1 = l_hex(0, 8);
    const auto l_data2 = l_hex(9, 4);
    const auto l_data3 = l_hex(14, 4);
    if (!l_data1 || !l_data2 || !l_data3) {
        return std::nullopt;
    }
    l_guid.Data1 = *l_data1;
    l_guid.Data2 = static_cast<uint16_t>(*l_data2);
    l_guid.Data3 = static_cast<uint16_t>(*l_data3);
    // Starts of the last eight bytes' digit pairs, stepping over the dashes at 18 and 23: for
    // "...-A42F-E67276699731" position 19 gives A4 and 24 gives E6.
    const size_t kBytePos[] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (size_t l_i = 0; l_i < 8; ++l_i) {
        const auto l_byte = l_hex(kBytePos[l_i], 2);
        if (!l_byte) {
            return std::nullopt;
        }
        l_guid.Data4[l_i] = static_cast<uint8_t>(*l_byte);
    }
    return l_guid;
}

std::string kindName(ULONG a_kind) {
    if (a_kind >= kKzSysKindBool && a_kind <= kKzSysKindTimestamp) {
        return kKindNames[a_kind - 1];
    }
    return "kind " + std::to_string(a_kind);
}

ULONG kindFromName(std::string_view a_name) {
    for (ULONG l_kind = kKzSysKindBool; l_kind <= kKzSysKindTimestamp; ++l_kind) {
        if (a_name == kKindNames[l_kind - 1]) {
            return l_kind;
        }
    }
    // 0 is free to mean "not found" because kindName takes the table's kinds as starting at 1.
    return 0;
}

std::string tagText(ULONG a_tag) {
    char l_text[16];
    std::snprintf(l_text, sizeof l_text, "0x%X", a_tag);
    return l_text;
}

std::optional<ULONG> parseTag(std::string_view a_text) {
    return parseInteger<ULONG>(a_text);
}

std::string timestampText(const kzSysAttrTimestampUTC& a_time) {
    if (a_time.seconds == 0 && a_time.fraction == 0) {
        return {};
    }
    using namespace std::chrono;
    const int64_t l_unix = a_time.seconds - kSeconds1904To1970;
    const sys_seconds l_point{seconds(l_unix)};
    // floor, not truncation, keeps the clock part from going negative before 1970: a_time.seconds
    // 2082844799 gives l_unix -1, day 1969-12-31 and clock 23:59:59.
    const sys_days l_day = floor<days>(l_point);
    const year_month_day l_date{l_day};
    const hh_mm_ss<seconds> l_clock{l_point - l_day};
    char l_text[48];
    std::snprintf(l_text, sizeof l_text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(l_date.year()), static_cast<unsigned>(l_date.month()),
                  static_cast<unsigned>(l_date.day()), static_cast<int>(l_clock.hours().count()),
                  static_cast<int>(l_clock.minutes().count()),
                  static_cast<int>(l_clock.seconds().count()));
    return l_text;
}

std::string eventName(ULONG a_code) {
    switch (a_code) {
    case kKzSysEventItemAdded:
        return "item added";
    case kKzSysEventItemRemoved:
        return "item removed";
    case kKzSysEventItemChanged:
        return "item properties changed";
    default:
        return "event " + std::to_string(a_code);
    }
}

} // namespace qzhost
