// Fuzzes the firmware version texts: a text the parser accepts prints to one that parses back
// to the same version (in either separator form) and lies within the version's ranges; a text
// it refuses changes nothing; the order is a strict order over the five numbers; the version
// word prints as four hexadecimal pairs that read back to it; and the firmware catalogue finds
// every image file by the printed version of its name, lists a model's versions newest first,
// and keeps the first file listed for each model and version.
//
// Input: lines; the first two are compared as versions, every line is also an image file name,
// and the first four bytes are a version word.
#include "source/features/firmware/cDatecodeVersion.h"
#include "source/features/firmware/cFirmwareManager.h"
#include "source/features/firmware/cVersion.h"

#include "foundation/pxidrivertools/stringutil.h"
#include "fuzz/fuzzCheck.h"
#include "fuzz/fuzzSeeds.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using qzfuzz::check;

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;

const char* const kSeeds[] = {
    "18.0.0f0\n18_0_0f1\nQZ PXIe-7682_fw_18.0.0f0.bin\nqz pxie7682_fw_19_1_2b3.bin\n",
    "255.15.15F16383\n256.0.0f0\nQZ A_fw_0.0.0d0\nQZ A_fw_0.0.0d0.bin\nQZ-A_fw_1.2.3a4\n",
    " +1.2.3d4\n-1.2.3f4\n1.2.3x4\n1.2.3f\n4294967296.0.0f0\n1..2.3f4\n1.2.3f4tail\n",
    "\x01\x02\x03\x04 _fw_1.1.1f1\n_fw_\nX_fw_1_2_3f4_fw_5.6.7f8\nY_fw_9.9.9f9\\Z_fw_1.1.1f1\n",
};

using tNumbers = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;

tNumbers numbersOf(const sys::cVersion& a_version) {
    return {a_version.getMajor(), a_version.getMinor(), a_version.getFix(), a_version.getStage(),
            a_version.getBuild()};
}

// What set answers and leaves, from a version that held another one before.
void checkVersionText(const std::string& a_text) {
    sys::cVersion l_version;
    check(l_version.set("7.6.5b4"));
    const tNumbers l_before = numbersOf(l_version);
    const bool l_parsed = l_version.set(a_text);
    check(l_version.getText() == std::string(a_text.c_str()));
    if (!l_parsed) {
        check(numbersOf(l_version) == l_before);
        return;
    }
    check(l_version.getMajor() <= 255 && l_version.getMinor() <= 15 && l_version.getFix() <= 15 &&
          l_version.getStage() <= sys::cVersion::kStageFinal && l_version.getBuild() <= 16383);
    const std::string l_printed = l_version.toString();
    for (const char l_separator : {'.', '_'}) {
        std::string l_form = l_printed;
        for (char& l_char : l_form) {
            l_char = l_char == '.' ? l_separator : l_char;
        }
        sys::cVersion l_again;
        check(l_again.set(l_form) && numbersOf(l_again) == numbersOf(l_version));
        check(l_again.toString() == l_printed);
    }
}

void checkOrder(const std::string& a_left, const std::string& a_right) {
    sys::cVersion l_left;
    sys::cVersion l_right;
    l_left.set(a_left);
    l_right.set(a_right);
    const bool l_greater = l_left > l_right;
    const bool l_less = l_right > l_left;
    check(!(l_greater && l_less) && !(l_left > l_left));
    check(l_greater == (numbersOf(l_left) > numbersOf(l_right)));
    check(l_greater || l_less || numbersOf(l_left) == numbersOf(l_right));
}

void checkDatecode(uint32_t a_value) {
    std::u16string l_text;
    tStatus l_status;
    sys::cDatecodeVersion().toString(a_value, l_text, &l_status);
    check(!l_status.isError() && l_text.size() == 11 && l_text[2] == u'.' && l_text[5] == u'.' &&
          l_text[8] == u'f');
    uint32_t l_read = 0;
    for (const size_t l_at : {0, 3, 6, 9}) {
        for (size_t l_i = l_at; l_i < l_at + 2; ++l_i) {
            const char16_t l_digit = l_text[l_i];
            check((l_digit >= u'0' && l_digit <= u'9') || (l_digit >= u'a' && l_digit <= u'f'));
            l_read = l_read * 16 + (l_digit <= u'9' ? l_digit - u'0' : l_digit - u'a' + 10);
        }
    }
    check(l_read == a_value);
}

// The image files the catalogue lists; loading one only notes which.
class tListedFiles : public sys::iFileSystem {
public:
    explicit tListedFiles(std::vector<std::string> a_paths) : m_Paths(std::move(a_paths)) {}

    void listFirmwareFiles(std::vector<std::string>& a_rPaths, tStatus*) override {
        a_rPaths.insert(a_rPaths.end(), m_Paths.begin(), m_Paths.end());
    }
    void loadImage(IkzSysBinaryImage** a_ppImage, const std::string& a_Path, tStatus*) override {
        *a_ppImage = nullptr;
        m_Loaded = a_Path;
    }

    std::string m_Loaded;

private:
    std::vector<std::string> m_Paths;
};

void checkCatalogue(const std::vector<std::string>& a_lines) {
    std::vector<std::string> l_paths;
    // The first file of each (normalised model, printed version), and the models' versions.
    std::map<std::pair<std::string, std::string>, std::string> l_expected;
    std::map<std::string, std::set<std::string>> l_versionsOf;
    std::vector<std::string> l_models;
    for (const std::string& l_line : a_lines) {
        const std::string l_path = "C:\\Data\\Firmware\\" + l_line;
        l_paths.push_back(l_path);
        const std::string l_name = nQzPxiDriverTools_1_0::getFileName(l_path);
        const size_t l_marker = l_name.find("_fw_");
        sys::cVersion l_version;
        if (l_marker == std::string::npos || !l_version.set(l_name.substr(l_marker + 4))) {
            continue;
        }
        const std::string l_model = l_name.substr(0, l_marker);
        const std::string l_normal = sys::cFirmwareManager::normaliseModel(l_model);
        l_expected.emplace(std::make_pair(l_normal, l_version.toString()), l_path);
        l_versionsOf[l_normal].insert(l_version.toString());
        l_models.push_back(l_model);
    }

    auto l_pFiles = std::make_shared<tListedFiles>(l_paths);
    sys::cFirmwareManager l_manager(l_pFiles);
    for (const std::string& l_model : l_models) {
        const std::string l_normal = sys::cFirmwareManager::normaliseModel(l_model);
        tStatus l_status;
        std::vector<sys::cVersion> l_versions;
        l_manager.getVersions(l_model, l_versions, &l_status);
        check(!l_status.isError() && l_versions.size() == l_versionsOf[l_normal].size());
        for (size_t l_i = 0; l_i < l_versions.size(); ++l_i) {
            check(l_i == 0 || !(l_versions[l_i] > l_versions[l_i - 1]));
            const std::string l_printed = l_versions[l_i].toString();
            check(l_versionsOf[l_normal].count(l_printed) == 1);
            IkzSysBinaryImage* l_pImage = nullptr;
            l_pFiles->m_Loaded.clear();
            l_manager.openImage(&l_pImage, l_model, l_printed, &l_status);
            check(!l_status.isError() &&
                  l_pFiles->m_Loaded == l_expected.at(std::make_pair(l_normal, l_printed)));
            // The version is looked up as the text it is.
            l_manager.openImage(&l_pImage, l_model, l_printed + " ", &l_status);
            check(l_status.code == kQUOBEStatusInvalidParameter);
            l_status.clear();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(kSeeds, ".txt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    if (a_size > 4096) {
        return 0;
    }
    const std::string_view l_input(reinterpret_cast<const char*>(a_data), a_size);
    std::vector<std::string> l_lines;
    for (size_t l_start = 0; l_start <= l_input.size() && l_lines.size() < 64;) {
        size_t l_end = l_input.find('\n', l_start);
        if (l_end == std::string_view::npos) {
            l_end = l_input.size();
        }
        l_lines.emplace_back(l_input.substr(l_start, l_end - l_start));
        l_start = l_end + 1;
    }
    for (const std::string& l_line : l_lines) {
        checkVersionText(l_line);
    }
    checkOrder(l_lines[0], l_lines.size() > 1 ? l_lines[1] : std::string());

    uint32_t l_word = 0;
    std::memcpy(&l_word, a_data, std::min<size_t>(a_size, sizeof l_word));
    checkDatecode(l_word);

    checkCatalogue(l_lines);
    return 0;
}
