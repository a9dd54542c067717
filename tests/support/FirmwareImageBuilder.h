// Builds firmware image files: the "FileCRC::" line, header lines, the empty line, then the
// sections, each "HardwareTarget::", its own lines, "ByteCount::n", an empty line and n bytes.
// Every line ends in CR LF. The CRC is computed over the range the format covers unless a
// text is forced in its place.
//
//   std::string l_image = qztest::FirmwareImageBuilder()
//                             .models("QZ PXIe-1095,QZ PXIe-1092")
//                             .section("PXIeChassisMicro", l_payload)
//                             .build();
#pragma once

#include "deps/firmwareimage/firmwareImageUtils.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qztest {

class FirmwareImageBuilder {
public:
    // Format 2, model list "QZ PXIe-1095", package version "1.0.0f0", no sections.
    FirmwareImageBuilder() = default;

    // The format: its "FileFormat::" text and the CRC coverage (1: behind the empty line,
    // else behind the first line).
    FirmwareImageBuilder& format(int a_format) {
        m_formatText = std::to_string(a_format);
        m_coverage = a_format;
        return *this;
    }
    // A "FileFormat::" text of any form; the coverage stays.
    FirmwareImageBuilder& formatText(std::string a_text) {
        m_formatText = std::move(a_text);
        return *this;
    }
    FirmwareImageBuilder& models(std::string a_list) {
        m_models = std::move(a_list);
        return *this;
    }
    FirmwareImageBuilder& packageVersion(std::string a_version) {
        m_packageVersion = std::move(a_version);
        return *this;
    }
    // Leaves out one of the standard header lines: "FileFormat::", "SupportedModelList::" or
    // "PackageVersion::".
    FirmwareImageBuilder& omit(const std::string& a_key) {
        if (a_key == nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::kFileFormatKey) {
            m_formatText.reset();
        } else if (a_key == nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::kSupportedModelListKey) {
            m_models.reset();
        } else if (a_key == nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::kPackageVersionKey) {
            m_packageVersion.reset();
        }
        return *this;
    }
    // A further header line "key" + "value" (the key includes its "::").
    FirmwareImageBuilder& header(std::string a_key, std::string a_value) {
        m_headers.emplace_back(std::move(a_key), std::move(a_value));
        return *this;
    }
    // A section; a_lines are further "key" + "value" lines between target and count, and the
    // count is the payload's size unless given.
    FirmwareImageBuilder& section(std::string a_target, std::string a_payload,
                                  std::vector<std::pair<std::string, std::string>> a_lines = {},
                                  std::optional<std::string> a_count = std::nullopt) {
        m_sections.push_back(
            {std::move(a_target), std::move(a_payload), std::move(a_lines), std::move(a_count)});
        return *this;
    }
    // Raw bytes behind the sections, instead of the closing line end.
    FirmwareImageBuilder& trailer(std::string a_bytes) {
        m_trailer = std::move(a_bytes);
        return *this;
    }
    // The "FileCRC::" value as written, instead of the computed CRC.
    FirmwareImageBuilder& crcText(std::string a_text) {
        m_crcText = std::move(a_text);
        return *this;
    }

    // The CRC of the covered bytes of an image made by this builder.
    static uint32_t crcOf(const std::string& a_covered) {
        return nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::imageCrc(
            reinterpret_cast<const uint8_t*>(a_covered.data()),
            static_cast<uint32_t>(a_covered.size()));
    }

    std::string build() const {
        std::string l_header;
        if (m_formatText) {
            l_header +=
                line(nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::kFileFormatKey, *m_formatText);
        }
        if (m_models) {
            l_header +=
                line(nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::kSupportedModelListKey, *m_models);
        }
        if (m_packageVersion) {
            l_header += line(nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::kPackageVersionKey,
                             *m_packageVersion);
        }
        for (const auto& [l_key, l_value] : m_headers) {
            l_header += line(l_key, l_value);
        }
        std::string l_body;
        for (const tSection& l_section : m_sections) {
            l_body += line(nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::kHardwareTargetKey,
                           l_section.target);
            for (const auto& [l_key, l_value] : l_section.lines) {
                l_body += line(l_key, l_value);
            }
            l_body +=
                line(nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::kByteCountKey,
                     l_section.count ? *l_section.count : std::to_string(l_section.payload.size()));
            l_body += "\r\n";
            l_body += l_section.payload;
        }
        l_body += m_trailer;
        // The empty line ends the header.
        const std::string l_afterCrcLine = l_header + "\r\n" + l_body;
        const std::string l_crc =
            m_crcText ? *m_crcText
                      : std::to_string(crcOf(m_coverage == 1 ? l_body : l_afterCrcLine));
        return line(nQZPXISYSEXPERT_4_0_1::firmwareImageUtils::kFileCrcKey, l_crc) + l_afterCrcLine;
    }

private:
    struct tSection {
        std::string target;
        std::string payload;
        std::vector<std::pair<std::string, std::string>> lines;
        std::optional<std::string> count;
    };

    static std::string line(const std::string& a_key, const std::string& a_value) {
        return a_key + a_value + "\r\n";
    }

    std::optional<std::string> m_formatText = "2";
    std::optional<std::string> m_models = "QZ PXIe-1095";
    std::optional<std::string> m_packageVersion = "1.0.0f0";
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::vector<tSection> m_sections;
    std::string m_trailer = "\r\n";
    std::optional<std::string> m_crcText;
    int m_coverage = 2;
};

} // namespace qztest
