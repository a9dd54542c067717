// The standard detail blocks of a status text: the operating-system error and the translator
// block with its ordered comment and usage entries.
#pragma once

#include "foundation/status/qzJsonWriter.h"

#include <cstdint>

namespace qzerr {

// The thread's last error, taken at construction, and its message text (null when none).
class Win32ErrorText {
public:
    Win32ErrorText();

    uint32_t code() const { return m_Code; }
    const char* message() const { return m_pMessage; }

private:
    uint32_t m_Code;
    const char* m_pMessage;
};

// A usage entry: the usage name (for example "kUsageTypeFilePath") and the value's text.
struct tUsageValue {
    const char* usage;
    const char* value;
};

// Writes "internal_error" {"api", "code", "string" when there is a message} at the cursor and
// returns the cursor past the new object.
qzjson::Writer AddWin32Error(const qzjson::Writer& a_rCursor, const Win32ErrorText& a_rError);

// A cursor inside the status's "translator_info" object, creating the translator mark when
// needed; null when the status carries another translator.
qzjson::Writer GetTranslatorInfo(tQzJsonStatus* a_pStatus);

// A cursor inside the "ordered_data" array of the translator information, created when needed.
qzjson::Writer AddOrderedData(tQzJsonStatus* a_pStatus);

// Append an entry to "ordered_data"; each returns the cursor behind the entry.
qzjson::Writer AddComment(const qzjson::Writer& a_rCursor, const char* a_text);
qzjson::Writer AddUsageValue(const qzjson::Writer& a_rCursor, const tUsageValue& a_usage);

} // namespace qzerr
