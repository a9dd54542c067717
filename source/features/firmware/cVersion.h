// Firmware versions as they appear in image headers, file names and device attributes.
#pragma once

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

// Five numbers read from a text such as "18.0.0f0" or, in file names, "18_0_0f0". Stages:
// 0 "d", 1 "a", 2 "b", 3 "f"; a version made without text has stage 4 and prints as 0.0.0d0.
class cVersion {
public:
    static constexpr uint32_t kStageDevelopment = 0;
    static constexpr uint32_t kStageAlpha = 1;
    static constexpr uint32_t kStageBeta = 2;
    static constexpr uint32_t kStageFinal = 3;
    static constexpr uint32_t kStageNone = 4;

    cVersion() = default;
    cVersion(const cVersion&) = default;
    cVersion& operator=(const cVersion&) = default;
    virtual ~cVersion() = default;

    virtual bool set(const std::string& a_text);
    // Null changes nothing and answers false; otherwise the text is kept, parsed or not.
    virtual bool set(const char* a_pText);
    // "%u.%u.%u%c%u" of the five numbers.
    virtual std::string toString() const;
    // True when the kept text is a version; only then the numbers change.
    virtual bool parse();

    // Major, then minor, fix, stage and build; the first difference decides.
    bool operator>(const cVersion& a_other) const;

    const std::string& getText() const { return m_Text; }
    uint32_t getMajor() const { return m_Major; }
    uint32_t getMinor() const { return m_Minor; }
    uint32_t getFix() const { return m_Fix; }
    uint32_t getStage() const { return m_Stage; }
    uint32_t getBuild() const { return m_Build; }

private:
    std::string m_Text;
    uint32_t m_Major = 0;
    uint32_t m_Minor = 0;
    uint32_t m_Fix = 0;
    uint32_t m_Stage = kStageNone;
    uint32_t m_Build = 0;
};

} // namespace nQZPXISYSEXPERT_4_0_1
