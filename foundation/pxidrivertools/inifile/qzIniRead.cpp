/*
 * Fills a document from INI text in a stream. qzIniReadFromStream checks the byte-order mark,
 * empties the document, then reads fixed-size chunks and cuts them into lines; a line that spans
 * chunks is gathered in tLineBuffer. Finished lines go to tReader, which remembers the current
 * section and adds or updates tags there, so lines must arrive in file order. Once the stream has
 * ended, joinContinuations merges values that were split over numbered tags. Results are 0 or a
 * nonzero code, and an error after the clearing leaves the document with what was read so far.
 */
#include "foundation/pxidrivertools/inifile/iniInternal.h"
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"
#include "foundation/quobe/memoryallocation.h"

#include <cstdint>
#include <cstring>

namespace quobe = nQZPXISYSEXPERT_4_0_1::nQZQUOBE000;
using qzini::trim;

namespace {

constexpr size_t kChunkSize = 2084;
constexpr size_t kFirstLineCapacity = 256;

constexpr char kContinuation[] = " Line";
// The array size counts the closing NUL, so one is taken off: " Line" gives 5.
constexpr size_t kContinuationLength = sizeof kContinuation - 1;

// Most bytes are above CR, so one comparison settles them.
bool isLineEnd(char a_char) {
    const unsigned char l_byte = static_cast<unsigned char>(a_char);
    // A NUL ends a line as well. CR LF counts as two ends, and tReader::line drops the empty line
    // between them.
    return l_byte <= '\r' && (l_byte == '\n' || l_byte == '\r' || l_byte == '\0');
}

// The part of a line that a chunk ended in the middle of.
class tLineBuffer {
public:
    tLineBuffer() = default;
    tLineBuffer(const tLineBuffer&) = delete;
    tLineBuffer& operator=(const tLineBuffer&) = delete;
    ~tLineBuffer() { quobe::deallocate(m_pData); }

    const char* begin() const { return m_pData; }
    const char* end() const { return m_pData + m_size; }
    bool empty() const { return m_size == 0; }
    // Keeps the block, so the next long line can reuse it.
    void clear() { m_size = 0; }

    // Doubles the buffer until the text fits.
    bool append(const char* a_pText, size_t a_count) {
        if (m_size + a_count > m_capacity) {
            size_t l_capacity = m_capacity != 0 ? m_capacity : kFirstLineCapacity;
            // With chunks of 2084 bytes, the first append takes the capacity from 256 to 4096, and
            // a second one needs 4168 and takes it to 8192.
            while (l_capacity < m_size + a_count) {
                // One more doubling would wrap around.
                if (l_capacity > SIZE_MAX / 2) {
                    return false;
                }
                l_capacity *= 2;
            }
            // The old block stays untouched until the new one is there, so a failure loses no
            // text.
            char* const l_pData = static_cast<char*>(quobe::allocateArray(l_capacity, nullptr));
            if (l_pData == nullptr) {
                return false;
            }
            if (m_size != 0) {
                std::memcpy(l_pData, m_pData, m_size);
            }
            quobe::deallocate(m_pData);
            m_pData = l_pData;
            m_capacity = l_capacity;
        }
        if (a_count != 0) {
            std::memcpy(m_pData + m_size, a_pText, a_count);
        }
        m_size += a_count;
        return true;
    }

private:
    char* m_pData = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Turns single lines into sections and tags. The text given to line has to last only for the call,
// because newSection, newTag and setTagValue copy it; the caller overwrites its chunk soon after.
class tReader {
public:
    explicit tReader(tQzIniDocument* a_pDocument)
        : m_pDocument(a_pDocument), m_caseSensitive(qzini::caseSensitive(a_pDocument)) {}

    // 0, or -12.
    int32_t line(const char* a_pBegin, const char* a_pEnd) {
        while (a_pBegin != a_pEnd && qzini::isSpace(*a_pBegin)) {
            ++a_pBegin;
        }
        // Blank lines and comments are no error, nor are the malformed lines below: 0 means that
        // reading goes on.
        if (a_pBegin == a_pEnd || *a_pBegin == ';') {
            return 0;
        }
        const size_t l_length = static_cast<size_t>(a_pEnd - a_pBegin);
        // The first ']' closes the name and text after it is ignored. A line that opens with '['
        // is not tried as a tag, so "[a=1" is dropped.
        if (*a_pBegin == '[') {
            const void* const l_pClose = std::memchr(a_pBegin + 1, ']', l_length - 1);
            if (l_pClose == nullptr) {
                return 0;
            }
            const std::string_view l_name = trim(std::string_view(
                a_pBegin + 1,
                static_cast<size_t>(static_cast<const char*>(l_pClose) - a_pBegin - 1)));
            return l_name.empty() ? 0 : section(l_name);
        }
        // Tags before the first section header have no owner and are dropped.
        if (m_pSection == nullptr) {
            return 0;
        }
        // The first '=' splits the line, so a value may contain others: "a = b=c" gives the name
        // "a" and the value "b=c".
        const void* const l_pEquals = std::memchr(a_pBegin, '=', l_length);
        if (l_pEquals == nullptr) {
            return 0;
        }
        const size_t l_nameLength =
            static_cast<size_t>(static_cast<const char*>(l_pEquals) - a_pBegin);
        const std::string_view l_name = trim(std::string_view(a_pBegin, l_nameLength));
        std::string_view l_value =
            trim(std::string_view(a_pBegin + l_nameLength + 1, l_length - l_nameLength - 1));
        // Tested before quotes are taken off: a= is dropped, but a="" gives a tag with an empty
        // value.
        if (l_name.empty() || l_value.empty()) {
            return 0;
        }
        int32_t l_quote = 0;
        // Blanks around the quotes are gone already, while those inside stay. The size test keeps
        // a lone quote from serving as both ends, which would make size() - 2 wrap.
        if (l_value.size() >= 2 && l_value.front() == '"' && l_value.back() == '"') {
            l_value = l_value.substr(1, l_value.size() - 2);
            l_quote = '"';
        }
        return tag(l_name, l_value, l_quote);
    }

private:
    // A header that occurs again reopens its section, so the tags below it join the earlier ones.
    int32_t section(std::string_view a_name) {
        m_pSection = m_pDocument->sectionIndex.find(m_pDocument->sections, a_name, m_caseSensitive);
        if (m_pSection == nullptr) {
            m_pSection = qzini::appendSection(m_pDocument, a_name);
            if (m_pSection == nullptr) {
                return kQzIniNoMemory;
            }
        }
        return 0;
    }

    // A repeated key keeps its place and takes the later value.
    int32_t tag(std::string_view a_name, std::string_view a_value, int32_t a_quote) {
        tQzIniTag* l_pTag = m_pSection->tagIndex.find(m_pSection->tags, a_name, m_caseSensitive);
        if (l_pTag != nullptr) {
            if (!qzini::setTagValue(l_pTag, a_value)) {
                return kQzIniNoMemory;
            }
            // The quote goes with the value, so the later line decides it too.
            l_pTag->quote = a_quote;
            return 0;
        }
        l_pTag = qzini::newTag(a_name, a_value, a_quote);
        if (l_pTag == nullptr) {
            return kQzIniNoMemory;
        }
        // The section owns the tag only once pushBack has succeeded; until then it must be freed
        // here.
        if (!m_pSection->tags.pushBack(l_pTag, nullptr)) {
            qzini::freeTag(l_pTag);
            return kQzIniNoMemory;
        }
        m_pSection->tagIndex.added(m_pSection->tags, m_caseSensitive);
        return 0;
    }

    tQzIniDocument* const m_pDocument;
    const bool m_caseSensitive;
    // Where the next tag goes; null until the first header with a name.
    tQzIniSection* m_pSection = nullptr;
};

// Whether a tag is part of a continued value: " Line" and only decimal digits after it, with a
// number that fits. Gives the length of the name before " Line" and the number.
bool continuation(const tQzIniTag* a_pTag, size_t& a_rBaseLength, int32_t& a_rNumber) {
    // "Path Line0002" gives the length 4 and the number 2, while "Path Line" and "Path Line2b" are
    // ordinary names. The outputs are set only on success.
    const std::string_view l_name = qzini::nameOf(a_pTag);
    const size_t l_at = l_name.find(kContinuation);
    if (l_at == std::string_view::npos || l_at + kContinuationLength == l_name.size()) {
        return false;
    }
    int32_t l_number = 0;
    for (size_t l_i = l_at + kContinuationLength; l_i < l_name.size(); ++l_i) {
        const char l_char = l_name[l_i];
        if (l_char < '0' || l_char > '9') {
            return false;
        }
        const int32_t l_digit = l_char - '0';
        // Tested before multiplying: 214748364 may take a 7 but not an 8, since 2147483648 does
        // not fit.
        if (l_number > (INT32_MAX - l_digit) / 10) {
            return false;
        }
        l_number = l_number * 10 + l_digit;
    }
    a_rBaseLength = l_at;
    a_rNumber = l_number;
    return true;
}

// a_length must not exceed the present length. The section's index still goes by the old name, so
// the caller has to rebuild it.
void shortenName(tQzIniTag* a_pTag, size_t a_length) {
    // The name lies in the tag's own block, so the shorter name fits in place.
    a_pTag->name[a_length] = '\0';
    a_pTag->nameLength = a_length;
}

// Joins each run of continuation tags that starts with number 1 into its first tag, named by
// the text before " Line". 0, or -12 with the section still whole.
int32_t joinContinuations(tQzIniSection* a_pSection, bool a_caseSensitive) {
    auto& l_tags = a_pSection->tags;
    const size_t l_count = l_tags.size();
    // The vector is compacted in place. l_kept never passes l_i, so no tag is overwritten before
    // it has been looked at.
    size_t l_kept = 0;
    bool l_changed = false;
    int32_t l_result = 0;
    size_t l_i = 0;
    while (l_i < l_count) {
        tQzIniTag* const l_pFirst = l_tags[l_i];
        size_t l_baseLength = 0;
        int32_t l_number = 0;
        // A numbered tag that no run has taken and that is not number 1 keeps its full name.
        if (!continuation(l_pFirst, l_baseLength, l_number) || l_number != 1) {
            l_tags[l_kept++] = l_pFirst;
            ++l_i;
            continue;
        }
        size_t l_end = l_i + 1;
        size_t l_total = l_pFirst->valueLength;
        // Takes the name lengths of the later tags, so that l_baseLength keeps that of the first.
        size_t l_ignored = 0;
        // Another number 1 opens a run of its own. Values are joined in stored order, not sorted
        // by number.
        while (l_end < l_count && continuation(l_tags[l_end], l_ignored, l_number) &&
               l_number != 1) {
            l_total += l_tags[l_end]->valueLength;
            ++l_end;
        }
        if (l_end > l_i + 1) {
            // Allocated before the run is touched, so a failure leaves its tags intact. "Path
            // Line0001" with "abc" and "Path Line0002" with "de" need 5 + 1 bytes and become
            // "Path" with "abcde".
            char* const l_pJoined = static_cast<char*>(quobe::allocateArray(l_total + 1, nullptr));
            if (l_pJoined == nullptr) {
                l_result = kQzIniNoMemory;
                break;
            }
            char* l_pOut = l_pJoined;
            for (size_t l_j = l_i; l_j < l_end; ++l_j) {
                std::memcpy(l_pOut, l_tags[l_j]->value, l_tags[l_j]->valueLength);
                l_pOut += l_tags[l_j]->valueLength;
                // The first tag lives on with the joined value. The slots of the others dangle
                // until they are overwritten or erased below.
                if (l_j != l_i) {
                    qzini::freeTag(l_tags[l_j]);
                }
            }
            *l_pOut = '\0';
            qzini::adoptTagValue(l_pFirst, l_pJoined, l_total);
        }
        // A run of one tag needs no joining but still loses its suffix.
        shortenName(l_pFirst, l_baseLength);
        l_tags[l_kept++] = l_pFirst;
        l_changed = true;
        l_i = l_end;
    }
    // On failure the tags not yet looked at close the gap.
    while (l_i < l_count) {
        l_tags[l_kept++] = l_tags[l_i++];
    }
    // These pointers were freed or moved down above, so only the slots go.
    while (l_tags.size() > l_kept) {
        l_tags.erase(l_tags.size() - 1);
    }
    // The index was made from the old names and may refer to freed tags. This holds after a
    // failure too, when earlier runs are already joined.
    if (l_changed) {
        a_pSection->tagIndex.rebuild(l_tags, a_caseSensitive);
    }
    return l_result;
}

// Refuses UTF-16 and UTF-32 text and steps over a UTF-8 byte-order mark.
int32_t skipByteOrderMark(FILE* a_pStream) {
    unsigned char l_head[4] = {};
    const size_t l_count = std::fread(l_head, 1, sizeof l_head, a_pStream);
    // A short count is normal for a tiny file; ferror tells it from a failed read.
    if (l_count < sizeof l_head && std::ferror(a_pStream)) {
        return kQzIniReadFailed;
    }
    long l_start = 0;
    if (l_count == 4 &&
        ((l_head[0] == 0xFF && l_head[1] == 0xFE && l_head[2] == 0 && l_head[3] == 0) ||
         (l_head[0] == 0 && l_head[1] == 0 && l_head[2] == 0xFE && l_head[3] == 0xFF))) {
        return kQzIniUnicodeFile;
    }
    if (l_count >= 3 && l_head[0] == 0xEF && l_head[1] == 0xBB && l_head[2] == 0xBF) {
        l_start = 3;
    }
    if (l_count >= 2 &&
        ((l_head[0] == 0xFF && l_head[1] == 0xFE) || (l_head[0] == 0xFE && l_head[1] == 0xFF))) {
        return kQzIniUnicodeFile;
    }
    // Gives back the probed bytes by an absolute seek to 0, or to 3 behind a UTF-8 mark, so the
    // stream must be seekable. The seek also clears the end-of-file state that a file under four
    // bytes has set.
    return std::fseek(a_pStream, l_start, SEEK_SET);
}

} // namespace

int32_t qzIniReadFromStream(tQzIniDocument* a_pDocument, FILE* a_pStream) {
    if (a_pDocument == nullptr || a_pStream == nullptr) {
        return kQzIniBadPath;
    }
    const int32_t l_start = skipByteOrderMark(a_pStream);
    if (l_start != 0) {
        return l_start;
    }
    // Cleared only after the mark was accepted, so a refused file leaves the document as it was.
    qzini::clearSections(a_pDocument);

    tReader l_reader(a_pDocument);
    tLineBuffer l_partial;
    char l_chunk[kChunkSize];
    for (;;) {
        const size_t l_count = std::fread(l_chunk, 1, sizeof l_chunk, a_pStream);
        if (l_count == 0) {
            if (std::ferror(a_pStream)) {
                return kQzIniReadFailed;
            }
            break;
        }
        const char* l_pLine = l_chunk;
        const char* const l_pEnd = l_chunk + l_count;
        while (l_pLine != l_pEnd) {
            const char* l_pStop = l_pLine;
            while (l_pStop != l_pEnd && !isLineEnd(*l_pStop)) {
                ++l_pStop;
            }
            const size_t l_length = static_cast<size_t>(l_pStop - l_pLine);
            if (l_pStop == l_pEnd) {
                // The line goes on in the next chunk.
                if (!l_partial.append(l_pLine, l_length)) {
                    return kQzIniNoMemory;
                }
                break;
            }
            int32_t l_result;
            // A line that lies whole in the chunk is parsed in place, without a copy.
            if (l_partial.empty()) {
                l_result = l_reader.line(l_pLine, l_pStop);
            } else {
                // The rest of a line begun in an earlier chunk. l_length is 0 when its line end is
                // the first byte of this one.
                if (!l_partial.append(l_pLine, l_length)) {
                    return kQzIniNoMemory;
                }
                l_result = l_reader.line(l_partial.begin(), l_partial.end());
                l_partial.clear();
            }
            if (l_result != 0) {
                return l_result;
            }
            l_pLine = l_pStop + 1;
        }
    }
    // The last line need not have a line end.
    if (!l_partial.empty()) {
        const int32_t l_result = l_reader.line(l_partial.begin(), l_partial.end());
        if (l_result != 0) {
            return l_result;
        }
    }
    const bool l_caseSensitive = qzini::caseSensitive(a_pDocument);
    // Joined last, because a repeated key can still change the value of a part and a repeated
    // header can add further parts.
    for (tQzIniSection* const l_pSection : a_pDocument->sections) {
        const int32_t l_result = joinContinuations(l_pSection, l_caseSensitive);
        if (l_result != 0) {
            return l_result;
        }
    }
    return 0;
}
