// The texts the host shows: HRESULTs with their meaning, GUIDs, value kinds, tags, timestamps;
// and the reverse for what the user types.
#pragma once

#include "platform/guid.h"
#include "platform/kzsys/propertybag.h"
#include "platform/wintypes.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace qzhost {

// "0x80040375".
std::string hresultHex(HRESULT a_code);
// "0x80040375 KZ_E_NO_SUCH_ITEM: no such item"; a code the table does not name gives
// "0x80041234: unknown code".
std::string hresultText(HRESULT a_code);

// "{A6121C52-7CCB-432C-A42F-E67276699731}".
using qzplat::guidText;
// The braced or bare form, either case.
std::optional<GUID> parseGuid(std::string_view a_text);

// "bool", "i32", "u32", "double", "guid", "string", "timestamp"; "kind N" for others.
std::string kindName(ULONG a_kind);
// The kind of one of those names, or 0.
ULONG kindFromName(std::string_view a_name);

// Decimal, or hexadecimal after "0x"; the whole text is the number.
template <class T> std::optional<T> parseInteger(std::string_view a_text) {
    int l_base = 10;
    if (a_text.size() > 2 && a_text[0] == '0' && (a_text[1] == 'x' || a_text[1] == 'X')) {
        a_text.remove_prefix(2);
        l_base = 16;
    }
    T l_value{};
    const auto [l_end, l_error] =
        std::from_chars(a_text.data(), a_text.data() + a_text.size(), l_value, l_base);
    if (a_text.empty() || l_error != std::errc() || l_end != a_text.data() + a_text.size()) {
        return std::nullopt;
    }
    return l_value;
}

// "0x101D000".
std::string tagText(ULONG a_tag);
// As parseInteger.
std::optional<ULONG> parseTag(std::string_view a_text);

// "2024-05-01T12:00:00Z" (UTC, whole seconds); empty for the all-zero "no time".
std::string timestampText(const kzSysAttrTimestampUTC& a_time);

// "item added", "item removed", "item properties changed"; "event N" for others.
std::string eventName(ULONG a_code);

} // namespace qzhost
