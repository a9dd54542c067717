/*
 * Turns version texts into five comparable numbers and back. Both set overloads end in parse,
 * which scans the kept text with "." and then with "_" as separator and takes the numbers over
 * only when the stage letter and all ranges fit. After a failed parse the object therefore holds
 * the new text beside the previous numbers. Printing and comparing use the numbers alone.
 */
#include "source/features/firmware/cVersion.h"

#include "deps/firmwareimage/decimalText.h"

#include <cstdio>
#include <tuple>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

// The limits are inclusive: "1.15.0f0" is accepted and "1.16.0f0" refused.
constexpr uint32_t kMaxMajor = 255;
constexpr uint32_t kMaxMinor = 15;
constexpr uint32_t kMaxFix = 15;
constexpr uint32_t kMaxBuild = 16383;

struct tFields {
    uint32_t major, minor, fix, build;
    char stage;
};

// A "%u" field of sscanf; a value beyond 32 bits is refused, since sscanf leaves it undefined.
bool scanNumber(const char*& a_rp, const char* a_pEnd, uint32_t& a_rValue) {
    const firmwareImageUtils::tDecimalText l_number = firmwareImageUtils::readDecimal(a_rp, a_pEnd);
    if (!l_number.found || l_number.overflow) {
        return false;
    }
    a_rValue = firmwareImageUtils::toUnsigned32(l_number);
    a_rp = l_number.end;
    return true;
}

bool scanLiteral(const char*& a_rp, const char* a_pEnd, char a_literal) {
    if (a_rp == a_pEnd || *a_rp != a_literal) {
        return false;
    }
    ++a_rp;
    return true;
}

// sscanf(text, "%u<sep>%u<sep>%u%c%u") reading all five items; what follows is ignored.
bool scanFields(const std::string& a_text, char a_separator, tFields& a_rFields) {
    const char* l_p = a_text.data();
    const char* const l_pEnd = l_p + a_text.size();
    if (!scanNumber(l_p, l_pEnd, a_rFields.major) || !scanLiteral(l_p, l_pEnd, a_separator) ||
        !scanNumber(l_p, l_pEnd, a_rFields.minor) || !scanLiteral(l_p, l_pEnd, a_separator) ||
        !scanNumber(l_p, l_pEnd, a_rFields.fix) || l_p == l_pEnd) {
        return false;
    }
    a_rFields.stage = *l_p++;
    return scanNumber(l_p, l_pEnd, a_rFields.build);
}

bool stageOf(char a_letter, uint32_t& a_rStage) {
    switch (a_letter) {
    case 'd':
    case 'D':
        a_rStage = cVersion::kStageDevelopment;
        return true;
    case 'a':
    case 'A':
        a_rStage = cVersion::kStageAlpha;
        return true;
    case 'b':
    case 'B':
        a_rStage = cVersion::kStageBeta;
        return true;
    case 'f':
    case 'F':
        a_rStage = cVersion::kStageFinal;
        return true;
    default:
        return false;
    }
}

char letterOf(uint32_t a_stage) {
    switch (a_stage) {
    case cVersion::kStageAlpha:
        return 'a';
    case cVersion::kStageBeta:
        return 'b';
    case cVersion::kStageFinal:
        return 'f';
    // Also covers kStageNone, so a version that was never parsed prints with "d" although its
    // stage is not development.
    default:
        return 'd';
    }
}

} // namespace

bool cVersion::set(const std::string& a_text) {
    // Passing the C string cuts the text at an embedded zero character.
    return set(a_text.c_str());
}

bool cVersion::set(const char* a_pText) {
    if (a_pText == nullptr) {
        return false;
    }
    m_Text = a_pText;
    return parse();
}

std::string cVersion::toString() const {
    // Four ten-digit numbers, two dots and the letter make 43 characters, so the buffer holds any
    // values with the terminator.
    char l_text[64];
    std::snprintf(l_text, sizeof l_text, "%u.%u.%u%c%u", m_Major, m_Minor, m_Fix, letterOf(m_Stage),
                  m_Build);
    return l_text;
}

bool cVersion::parse() {
    tFields l_fields{};
    // What a failed first scan left in l_fields does no harm, as a successful second scan writes
    // all five. Mixed separators such as "18.0_0f0" fail both.
    if (!scanFields(m_Text, '.', l_fields) && !scanFields(m_Text, '_', l_fields)) {
        return false;
    }
    uint32_t l_stage = 0;
    if (!stageOf(l_fields.stage, l_stage) || l_fields.major > kMaxMajor ||
        l_fields.minor > kMaxMinor || l_fields.fix > kMaxFix || l_fields.build > kMaxBuild) {
        return false;
    }
    m_Major = l_fields.major;
    m_Minor = l_fields.minor;
    m_Fix = l_fields.fix;
    m_Stage = l_stage;
    m_Build = l_fields.build;
    return true;
}

bool cVersion::operator>(const cVersion& a_other) const {
    // Stage outranks build, so 1.0.0f0 is greater than 1.0.0b9. A default-made version has stage 4
    // and so compares greater than 0.0.0f5.
    return std::tie(m_Major, m_Minor, m_Fix, m_Stage, m_Build) >
           std::tie(a_other.m_Major, a_other.m_Minor, a_other.m_Fix, a_other.m_Stage,
                    a_other.m_Build);
}

} // namespace nQZPXISYSEXPERT_4_0_1
