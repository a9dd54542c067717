/*
 * Converts a PCI path between text and a root byte with a list of device-function bytes, and edits
 * the front of that list by short text steps. Parsing and stepping share one number scanner, which
 * hands back values too large for a byte so that each caller checks its own range before
 * narrowing. applySteps cuts its text at commas and applyStep recognises each piece by its form,
 * inserting through pushFront. Changes are made in place without rollback: after a failure, the
 * elements already read or the steps already applied remain.
 */
#include "foundation/pxidrivertools/slotpath/cSlotPath.h"

#include <cstdio>
#include <iterator>
#include <new>
#include <string_view>

namespace nQzPxiDriverTools_1_0 {
namespace {

using nQZQUOBES100::tStatus;

constexpr char kFile[] = "pxidrivertools\\slotpath\\cslotpath";
// Recorded with the code to tell failures apart: -313325 can come with 456, 903, 934 or 944.
constexpr uint32_t kBadElementLine = 456;
constexpr uint32_t kEmptyFrontLine = 513;
constexpr uint32_t kRemoveFromEmptyLine = 903;
constexpr uint32_t kFunctionOfEmptyLine = 934;
constexpr uint32_t kBadStepLine = 944;

// Device takes five bits and function three, so the largest pair gives 31 * 8 + 7 = 255 and fills
// the byte.
constexpr int64_t kLargestDevice = 31;
constexpr int64_t kLargestFunction = 7;
// Larger magnitudes read as this, which every check refuses.
constexpr int64_t kSaturated = int64_t{1} << 40;

void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    a_pStatus->setCode(a_code, QZ_STATUS_COMPONENT, kFile, a_line);
}

void recordNoMemory(tStatus* a_pStatus) {
    a_pStatus->setCode(kQUOBEStatusMemoryFull, QZ_STATUS_COMPONENT, "memoryallocation", 272);
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed,
// whatever the locale.
bool isSpace(char a_char) {
    return a_char == ' ' || (a_char >= '\t' && a_char <= '\r');
}

// The start value 99 lies above both bases in use, so a character that is no digit ends as -1, and
// so does a letter in base 10.
int digitValue(char a_char, int a_base) {
    int l_value = 99;
    if (a_char >= '0' && a_char <= '9') {
        l_value = a_char - '0';
    } else if (a_char >= 'a' && a_char <= 'f') {
        l_value = a_char - 'a' + 10;
    } else if (a_char >= 'A' && a_char <= 'F') {
        l_value = a_char - 'A' + 10;
    }
    return l_value < a_base ? l_value : -1;
}

// Reads a number at a_rPos the way the scanf conversions do: white space skipped, an optional
// sign, then digits of a_base; a_width (0: none) limits the sign and the digits together. The
// whole value is kept, so that a caller can refuse what does not fit its field. False when no
// digit comes; nothing past the end of the text is read.
bool scanNumber(std::string_view a_text, size_t& a_rPos, int a_base, size_t a_width,
                int64_t& a_rValue) {
    // Works on a copy of the position; a_rPos and a_rValue change only on success, so a caller can
    // try another reading from the same place.
    size_t l_pos = a_rPos;
    while (l_pos < a_text.size() && isSpace(a_text[l_pos])) {
        ++l_pos;
    }
    // The width counts from the first character after the white space. Comparing it with what
    // remains keeps the end inside the text.
    const size_t l_end =
        a_width == 0 || a_text.size() - l_pos < a_width ? a_text.size() : l_pos + a_width;
    bool l_negative = false;
    if (l_pos < l_end && (a_text[l_pos] == '+' || a_text[l_pos] == '-')) {
        l_negative = a_text[l_pos] == '-';
        ++l_pos;
    }
    int64_t l_value = 0;
    const size_t l_first = l_pos;
    for (int l_digit = 0; l_pos < l_end && (l_digit = digitValue(a_text[l_pos], a_base)) >= 0;
         ++l_pos) {
        // Digits are still consumed after saturation. The value before each step is below 2^40, so
        // even in base 16 the result stays below 2^44 and cannot overflow.
        l_value = l_value >= kSaturated ? kSaturated : l_value * a_base + l_digit;
    }
    // A sign alone is no number.
    if (l_pos == l_first) {
        return false;
    }
    a_rValue = l_negative ? -l_value : l_value;
    a_rPos = l_pos;
    return true;
}

bool isHexDigit(char a_char) {
    return digitValue(a_char, 16) >= 0;
}

// "d<device>f<function>" with nothing after it.
bool readPushStep(std::string_view a_step, int64_t& a_rDevice, int64_t& a_rFunction) {
    // Starts behind the letter. Base 10 is essential here: in base 16 the separating "f" would be
    // read as a digit of the device. "d3f1" gives device 3 and function 1.
    size_t l_pos = 1;
    return a_step.size() > 1 && a_step[0] == 'd' && scanNumber(a_step, l_pos, 10, 0, a_rDevice) &&
           l_pos < a_step.size() && a_step[l_pos++] == 'f' &&
           scanNumber(a_step, l_pos, 10, 0, a_rFunction) && l_pos == a_step.size();
}

// "f<function>" with nothing after it.
bool readFunctionStep(std::string_view a_step, int64_t& a_rFunction) {
    size_t l_pos = 1;
    return a_step.size() > 1 && a_step[0] == 'f' && scanNumber(a_step, l_pos, 10, 0, a_rFunction) &&
           l_pos == a_step.size();
}

// Appends a byte as two upper-case hexadecimal digits and a_suffix.
bool appendHex(tString& a_rText, uint8_t a_value, const char* a_suffix, tStatus* a_pStatus) {
    // Two digits, the one-character suffixes passed here and the NUL take four bytes.
    char l_text[8];
    const int l_length = std::snprintf(l_text, sizeof l_text, "%02X%s", a_value, a_suffix);
    return a_rText.append(l_text, static_cast<size_t>(l_length), a_pStatus);
}

} // namespace

cSlotPath::~cSlotPath() = default;

// Looks only at the path's own status, so getRoot and getFront still answer when the caller's
// status already holds an error.
bool cSlotPath::isBlocked(tStatus* a_pStatus) const {
    if (m_OwnStatus.isError()) {
        a_pStatus->merge(m_OwnStatus);
        return true;
    }
    return false;
}

void cSlotPath::parse(const char* a_pText, tStatus* a_pStatus) {
    if (isBlocked(a_pStatus) || a_pStatus->isError()) {
        return;
    }
    // The old elements go before the text is checked, so a refused text does not bring them back;
    // a refused decimal root leaves the old root in place.
    m_Elements.clear();
    // Null reads as empty text, which gives root 0 and no elements.
    const std::string_view l_text = a_pText != nullptr ? a_pText : "";
    size_t l_pos = 0;
    int64_t l_value = 0;
    if (l_text.size() >= 5 && l_text.substr(0, 2) == "MR" && isHexDigit(l_text[2]) &&
        isHexDigit(l_text[3]) && l_text[4] == ':') {
        // "MR1F:" gives 1 * 16 + 15 = 31.
        m_Root = static_cast<uint8_t>(digitValue(l_text[2], 16) * 16 + digitValue(l_text[3], 16));
        l_pos = 5;
    } else if (size_t l_end = 0; scanNumber(l_text, l_end, 10, 0, l_value) &&
                                 l_end < l_text.size() && l_text[l_end] == ':') {
        // Reached only when a colon follows the number. "10:08" has root 10, while "10,08" fails
        // that test and is read again from its start as the hexadecimal elements 16 and 8.
        if (l_value < 0 || l_value > 255) {
            record(a_pStatus, kStatusBadSlotPath, kBadElementLine);
            return;
        }
        m_Root = static_cast<uint8_t>(l_value);
        l_pos = l_end + 1;
    } else {
        m_Root = 0;
    }
    while (l_pos < l_text.size()) {
        size_t l_end = l_pos;
        // Two characters hold at most FF, so only a negative value has to be refused before the
        // cast to a byte.
        if (!scanNumber(l_text, l_end, 16, 2, l_value) || l_value < 0) {
            record(a_pStatus, kStatusBadSlotPath, kBadElementLine);
            return;
        }
        try {
            m_Elements.push_back(static_cast<uint8_t>(l_value));
        } catch (const std::bad_alloc&) {
            recordNoMemory(a_pStatus);
            return;
        }
        // The next element starts three characters on, after a comma that does not end the text.
        if (l_pos + 3 >= l_text.size() || l_text[l_pos + 2] != ',') {
            break;
        }
        // Steps from the element's start, not from where the scan ended: "08,00,1C" is read at
        // positions 0, 3 and 6.
        l_pos += 3;
    }
}

void cSlotPath::toString(tString& a_rText, tStatus* a_pStatus) const {
    if (isBlocked(a_pStatus) || a_pStatus->isError()) {
        return;
    }
    a_rText.clear();
    // A separate text is needed because formatElements empties its target, which would wipe out
    // the root already written.
    tString l_elements;
    if (a_rText.append("MR", a_pStatus) && appendHex(a_rText, m_Root, ":", a_pStatus)) {
        formatElements(l_elements, a_pStatus);
        a_rText.append(l_elements.view(), a_pStatus);
    }
}

void cSlotPath::formatElements(tString& a_rText, tStatus* a_pStatus) const {
    if (isBlocked(a_pStatus) || a_pStatus->isError()) {
        return;
    }
    a_rText.clear();
    for (const uint8_t l_element : m_Elements) {
        if (!appendHex(a_rText, l_element, ",", a_pStatus)) {
            return;
        }
    }
    // Removes the comma that the loop put after the last element.
    a_rText.pop_back();
}

uint8_t cSlotPath::getRoot(tStatus* a_pStatus) const {
    return isBlocked(a_pStatus) ? kInvalid : m_Root;
}

uint8_t cSlotPath::getFront(tStatus* a_pStatus) const {
    if (isBlocked(a_pStatus)) {
        return kInvalid;
    }
    if (m_Elements.empty()) {
        record(a_pStatus, kStatusEmptySlotPath, kEmptyFrontLine);
        return kInvalid;
    }
    // 255 is also a possible element (device 31, function 7), so the value alone does not show a
    // failure.
    return m_Elements.front();
}

void cSlotPath::pushFront(uint8_t a_device, uint8_t a_function, tStatus* a_pStatus) {
    if (isBlocked(a_pStatus) || a_pStatus->isError()) {
        return;
    }
    try {
        // Ranges are not checked here; applyStep does that first. A function above 7 would spill
        // into the device bits. Device 3 with function 1 gives 25.
        m_Elements.push_front(static_cast<uint8_t>((a_device << 3) | a_function));
    } catch (const std::bad_alloc&) {
        recordNoMemory(a_pStatus);
    }
}

void cSlotPath::applySteps(const tString& a_steps, tStatus* a_pStatus) {
    if (isBlocked(a_pStatus) || a_pStatus->isError()) {
        return;
    }
    tString l_step;
    // "-,d2f0" removes the front and then inserts 16. A final comma adds no empty step, because
    // the position then equals the length.
    for (size_t l_pos = 0; l_pos < a_steps.length() && !a_pStatus->isError();) {
        const size_t l_comma = a_steps.find(',', l_pos);
        const size_t l_end = l_comma == tString::npos ? a_steps.length() : l_comma;
        if (!a_steps.substr(l_pos, l_end - l_pos, l_step, a_pStatus)) {
            return;
        }
        applyStep(l_step.view(), a_pStatus);
        if (l_comma == tString::npos) {
            break;
        }
        l_pos = l_comma + 1;
    }
}

void cSlotPath::applyStep(std::string_view a_step, tStatus* a_pStatus) {
    int64_t l_device = 0;
    int64_t l_function = 0;
    if (readPushStep(a_step, l_device, l_function)) {
        // Checked before the casts, which would otherwise wrap a device of 256 to 0.
        if (l_device < 0 || l_device > kLargestDevice || l_function < 0 ||
            l_function > kLargestFunction) {
            record(a_pStatus, kStatusBadSlotPath, kBadStepLine);
            return;
        }
        pushFront(static_cast<uint8_t>(l_device), static_cast<uint8_t>(l_function), a_pStatus);
    } else if (a_step == "-") {
        if (m_Elements.empty()) {
            record(a_pStatus, kStatusBadSlotPath, kRemoveFromEmptyLine);
            return;
        }
        m_Elements.pop_front();
    } else if (readFunctionStep(a_step, l_function)) {
        if (l_function < 0 || l_function > kLargestFunction) {
            record(a_pStatus, kStatusBadSlotPath, kBadStepLine);
            return;
        }
        const uint8_t l_front = getFront(a_pStatus);
        // Asks the list itself, since the 255 from getFront could be a real element.
        if (m_Elements.empty()) {
            record(a_pStatus, kStatusBadSlotPath, kFunctionOfEmptyLine);
            return;
        }
        // The new front goes in before the old one goes, so that exhaustion loses nothing.
        const size_t l_count = m_Elements.size();
        // The shift recovers the device: a front of 28 is device 3, function 4, and "f1" turns it
        // into 3 * 8 + 1 = 25.
        pushFront(static_cast<uint8_t>(l_front >> 3), static_cast<uint8_t>(l_function), a_pStatus);
        // pushFront returns nothing, so the grown size is the sign that it inserted; the old front
        // is then the second element.
        if (m_Elements.size() > l_count) {
            m_Elements.erase(std::next(m_Elements.begin()));
        }
    } else {
        record(a_pStatus, kStatusBadSlotPath, kBadStepLine);
    }
}

// The root and the path's own status stay as they are.
void cSlotPath::clear() {
    m_Elements.clear();
}

} // namespace nQzPxiDriverTools_1_0
