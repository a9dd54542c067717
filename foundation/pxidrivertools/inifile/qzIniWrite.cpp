#include "foundation/pxidrivertools/inifile/iniInternal.h"
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"
#include "platform/fileio.h"
#include "platform/files.h"
#include "platform/lasterror.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr int32_t kLastTemporaryNumber = 999;

// Lines go to the stream through a buffer of its own, each ending in CR LF; a line feed inside
// a text is written as CR LF too.
class tLineWriter {
public:
    explicit tLineWriter(FILE* a_pStream) : m_pStream(a_pStream) {}

    void text(std::string_view a_text) {
        for (;;) {
            const size_t l_feed = a_text.find('\n');
            if (l_feed == std::string_view::npos) {
                raw(a_text);
                return;
            }
            raw(a_text.substr(0, l_feed));
            raw("\r\n");
            a_text.remove_prefix(l_feed + 1);
        }
    }
    void character(char a_char) { raw(std::string_view(&a_char, 1)); }
    void endLine() { raw("\r\n"); }

    // Hands what is buffered to the stream; false when any write came up short.
    bool drain() {
        if (m_used != 0 && !m_failed && std::fwrite(m_buffer, 1, m_used, m_pStream) != m_used) {
            m_failed = true;
        }
        m_used = 0;
        return !m_failed;
    }

private:
    void raw(std::string_view a_bytes) {
        while (!a_bytes.empty()) {
            if (m_used == sizeof m_buffer) {
                drain();
            }
            const size_t l_count = std::min(a_bytes.size(), sizeof m_buffer - m_used);
            std::memcpy(m_buffer + m_used, a_bytes.data(), l_count);
            m_used += l_count;
            a_bytes.remove_prefix(l_count);
        }
    }

    FILE* const m_pStream;
    char m_buffer[8192];
    size_t m_used = 0;
    bool m_failed = false;
};

// How long the next chunk of a bare value from a_offset may be, at most a_limit: the reader
// trims each chunk by its white space and takes a chunk enclosed in double quotes for a quoted
// one, so a chunk neither begins nor ends with white space, is not so enclosed, and leaves no
// white space at the start of the next chunk. 0 when there is no such chunk.
size_t bareChunkLength(std::string_view a_value, size_t a_offset, size_t a_limit) {
    if (qzini::isSpace(a_value[a_offset])) {
        return 0;
    }
    for (size_t l_length = std::min(a_limit, a_value.size() - a_offset); l_length > 0; --l_length) {
        const size_t l_end = a_offset + l_length;
        const std::string_view l_chunk = a_value.substr(a_offset, l_length);
        if (!qzini::isSpace(l_chunk.back()) &&
            (l_end == a_value.size() || !qzini::isSpace(a_value[l_end])) &&
            !(l_length >= 2 && l_chunk.front() == '"' && l_chunk.back() == '"')) {
            return l_length;
        }
    }
    return 0;
}

// Whether a bare value can be cut into chunks of at most a_limit that read back as it is.
bool splitsBare(std::string_view a_value, size_t a_limit) {
    for (size_t l_offset = 0; l_offset < a_value.size();) {
        const size_t l_length = bareChunkLength(a_value, l_offset, a_limit);
        if (l_length == 0) {
            return false;
        }
        l_offset += l_length;
    }
    return true;
}

// Whether a bare value reads back as it is: the reader drops an empty value, trims white space
// and takes a value between double quotes for a quoted one.
bool readsBackBare(std::string_view a_value) {
    return !a_value.empty() && bareChunkLength(a_value, 0, a_value.size()) == a_value.size();
}

// 0, or -2 when the name leaves no room for a value under the line limit. A bare value that
// would not read back as it is, in one line or in the chunks of a split, goes between double
// quotes, which the reader takes off again.
int32_t writeTag(tLineWriter& a_rOut, const tQzIniDocument* a_pDocument, const tQzIniTag* a_pTag) {
    const std::string_view l_separator =
        (a_pDocument->writeOptions & kQzIniSpacedSeparator) != 0 ? " = " : "=";
    const std::string_view l_name = qzini::nameOf(a_pTag);
    const std::string_view l_value(a_pTag->value, a_pTag->valueLength);
    const int32_t l_wholeQuote =
        a_pTag->quote == 0 && !readsBackBare(l_value) ? '"' : a_pTag->quote;
    const int64_t l_full =
        static_cast<int64_t>(l_name.size() + l_separator.size() + l_value.size()) +
        (l_wholeQuote != 0 ? 2 : 0);
    const int64_t l_limit = a_pDocument->lineLimit;
    if (l_limit == kQzIniNoLineLimit || l_full <= l_limit) {
        const char l_quoteChar = static_cast<char>(l_wholeQuote);
        const std::string_view l_quoteText(&l_quoteChar, l_wholeQuote != 0 ? 1 : 0);
        a_rOut.text(l_name);
        a_rOut.text(l_separator);
        a_rOut.text(l_quoteText);
        a_rOut.text(l_value);
        a_rOut.text(l_quoteText);
        a_rOut.endLine();
        return 0;
    }
    // Room for " LineNNNN" and " = " beside the name.
    int64_t l_chunk = l_limit - 12 - static_cast<int64_t>(l_name.size());
    int32_t l_quote = a_pTag->quote;
    if (l_quote == 0 && (l_chunk <= 0 || !splitsBare(l_value, static_cast<size_t>(l_chunk)))) {
        l_quote = '"';
    }
    l_chunk -= l_quote != 0 ? 2 : 0;
    if (l_chunk <= 0) {
        return kQzIniNameTooLong;
    }
    const char l_quoteChar = static_cast<char>(l_quote);
    const std::string_view l_quoteText(&l_quoteChar, l_quote != 0 ? 1 : 0);
    char l_number[16];
    size_t l_offset = 0;
    for (int32_t l_line = 1; l_offset < l_value.size(); ++l_line) {
        const size_t l_length =
            l_quote != 0 ? static_cast<size_t>(l_chunk)
                         : bareChunkLength(l_value, l_offset, static_cast<size_t>(l_chunk));
        a_rOut.text(l_name);
        std::snprintf(l_number, sizeof l_number, " Line%04d", l_line);
        a_rOut.text(l_number);
        a_rOut.text(l_separator);
        a_rOut.text(l_quoteText);
        a_rOut.text(l_value.substr(l_offset, l_length));
        a_rOut.text(l_quoteText);
        a_rOut.endLine();
        l_offset += l_length;
    }
    return 0;
}

// Drive and folder of a path, its last separator included.
std::string folderPrefix(std::string_view a_path) {
    const size_t l_separator = a_path.find_last_of("\\/");
    if (l_separator != std::string_view::npos) {
        return std::string(a_path.substr(0, l_separator + 1));
    }
    return std::string(a_path.size() >= 2 && a_path[1] == ':' ? a_path.substr(0, 2) : "");
}

// The path with its extension replaced by TMP.
std::string extensionSwapped(std::string_view a_path) {
    const size_t l_separator = a_path.find_last_of("\\/");
    const size_t l_dot = a_path.rfind('.');
    if (l_separator == std::string_view::npos || l_dot == std::string_view::npos ||
        l_dot < l_separator || a_path.substr(l_dot + 1) == "TMP") {
        return std::string(a_path) + ".TMP";
    }
    return std::string(a_path.substr(0, l_dot + 1)) + "TMP";
}

// Creates a file that did not exist, open for writing. Null with the last error 80 when the
// name is taken.
FILE* createExclusive(const std::string& a_path, std::u16string& a_rWide) {
    if (!qzini::widePath(a_path.c_str(), a_rWide)) {
        qzplat::setLastError(qzplat::kErrorInvalidParameter);
        return nullptr;
    }
    return qzplat::streamOpen(a_rWide.c_str(), "wbx");
}

// The temporary file beside the target, created exclusively so that it never overwrites a file
// of someone else's. 0 with the stream and its name, or -5, -5003, -12.
int32_t createTemporary(const tQzIniDocument* a_pDocument, std::string_view a_target,
                        FILE*& a_rpStream, std::u16string& a_rName) {
    if ((a_pDocument->writeOptions & kQzIniNumberedTemporary) == 0) {
        a_rpStream = createExclusive(extensionSwapped(a_target), a_rName);
        if (a_rpStream != nullptr) {
            return 0;
        }
        return qzplat::getLastError() == qzplat::kErrorFileExists ? kQzIniNoTemporaryName
                                                                  : kQzIniTemporaryFailed;
    }
    const std::string l_prefix = folderPrefix(a_target);
    for (int32_t l_number = 0; l_number <= kLastTemporaryNumber; ++l_number) {
        a_rpStream =
            createExclusive(l_prefix + "ini$$" + std::to_string(l_number) + ".TMP", a_rName);
        if (a_rpStream != nullptr) {
            return 0;
        }
        if (qzplat::getLastError() != qzplat::kErrorFileExists) {
            return kQzIniTemporaryFailed;
        }
    }
    return kQzIniNoTemporaryName;
}

// Whether the target could be written in place: an existing file opens for update, a missing
// one can be created (the probe is removed at once).
bool targetWritable(const std::u16string& a_target) {
    if (FILE* const l_pExisting = qzplat::streamOpen(a_target.c_str(), "r+b")) {
        std::fclose(l_pExisting);
        return true;
    }
    if (qzplat::getLastError() != qzplat::kErrorFileNotFound) {
        return false;
    }
    FILE* const l_pProbe = qzplat::streamOpen(a_target.c_str(), "wbx");
    if (l_pProbe == nullptr) {
        return false;
    }
    std::fclose(l_pProbe);
    qzplat::fileRemove(a_target.c_str());
    return true;
}

int32_t writeToFile(tQzIniDocument* a_pDocument, const char* a_pPath) {
    std::u16string l_target;
    if (!qzini::widePath(a_pPath, l_target)) {
        return kQzIniBadPath;
    }
    const bool l_replaceOption = (a_pDocument->writeOptions & kQzIniWriteThroughTemporary) != 0;
    if (!targetWritable(l_target)) {
        return l_replaceOption ? kQzIniTargetRefused : kQzIniOpenFailed;
    }
    // Even a direct write goes through a temporary file: a failure must not cost the target.
    FILE* l_pStream = nullptr;
    std::u16string l_temporary;
    const int32_t l_created = createTemporary(a_pDocument, a_pPath, l_pStream, l_temporary);
    if (l_created != 0) {
        return l_created;
    }
    int32_t l_result = qzIniWriteToStream(a_pDocument, l_pStream);
    if (std::fclose(l_pStream) != 0 && l_result == 0) {
        l_result = kQzIniWriteFailed;
    }
    if (l_result == 0 && qzplat::fileReplace(l_temporary.c_str(), l_target.c_str()) != 0) {
        l_result = kQzIniTargetRefused;
    }
    if (l_result != 0) {
        qzplat::fileRemove(l_temporary.c_str());
        return l_result;
    }
    if (!a_pDocument->fileName.assign(std::string_view(a_pPath), nullptr)) {
        a_pDocument->fileName.clear();
        a_pDocument->fileTime = {0, 0};
        return kQzIniNoMemory;
    }
    if (qzIniGetFileTime(a_pPath, &a_pDocument->fileTime) != 0) {
        a_pDocument->fileTime = {0, 0};
    }
    return 0;
}

} // namespace

int32_t qzIniWriteToStream(tQzIniDocument* a_pDocument, FILE* a_pStream) {
    if (a_pDocument == nullptr || a_pStream == nullptr) {
        return kQzIniWriteFailed;
    }
    tLineWriter l_out(a_pStream);
    const size_t l_count = a_pDocument->sections.size();
    for (size_t l_index = 0; l_index < l_count; ++l_index) {
        const tQzIniSection* const l_pSection = a_pDocument->sections[l_index];
        // Every section, one named "(null)" too, has its header: the reader keeps no tags before
        // the first header, and without it they would join the section before.
        l_out.character('[');
        l_out.text(qzini::nameOf(l_pSection));
        l_out.character(']');
        l_out.endLine();
        for (const tQzIniTag* const l_pTag : l_pSection->tags) {
            const int32_t l_result = writeTag(l_out, a_pDocument, l_pTag);
            if (l_result != 0) {
                l_out.drain();
                return l_result;
            }
        }
        if (l_index + 1 != l_count) {
            l_out.endLine();
        }
    }
    if (!l_out.drain() || std::fflush(a_pStream) != 0) {
        return kQzIniWriteFailed;
    }
    return 0;
}

int32_t qzIniWriteToFile(tQzIniDocument* a_pDocument, const char* a_pPath) {
    if (a_pDocument == nullptr || a_pPath == nullptr || *a_pPath == '\0') {
        return kQzIniBadPath;
    }
    try {
        return writeToFile(a_pDocument, a_pPath);
    } catch (const std::bad_alloc&) {
        return kQzIniNoMemory;
    }
}

int32_t qzIniGetFileTime(const char* a_pPath, FILETIME* a_pTime) {
    if (a_pPath == nullptr || *a_pPath == '\0' || a_pTime == nullptr) {
        return kQzIniEmptyTimePath;
    }
    std::u16string l_path;
    uint64_t l_time = 0;
    if (!qzini::widePath(a_pPath, l_path) || !qzplat::getLastWriteTime(l_path, l_time)) {
        return kQzIniBadPath;
    }
    a_pTime->dwLowDateTime = static_cast<DWORD>(l_time);
    a_pTime->dwHighDateTime = static_cast<DWORD>(l_time >> 32);
    return 0;
}
