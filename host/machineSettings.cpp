/*
 * Reads a text file of NAME=value lines and puts each pair into the environment of this process.
 * The file is loaded whole, then parsed whole, and only then applied, so an unreadable file or a
 * malformed line changes no variable. Each step returns false on failure and leaves the reason in
 * the caller's error string.
 */
#include "host/machineSettings.h"

#include "platform/fileio.h"
#include "platform/utf.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qzhost {
namespace {

// A digit is refused only in first place: A1 passes, 1A does not.
bool isNameCharacter(char a_c, bool a_first) {
    return a_c == '_' || (a_c >= 'A' && a_c <= 'Z') || (a_c >= 'a' && a_c <= 'z') ||
           (!a_first && a_c >= '0' && a_c <= '9');
}

std::string_view trim(std::string_view a_text) {
    while (!a_text.empty() && (a_text.front() == ' ' || a_text.front() == '\t')) {
        a_text.remove_prefix(1);
    }
    while (!a_text.empty() &&
           (a_text.back() == ' ' || a_text.back() == '\t' || a_text.back() == '\r')) {
        a_text.remove_suffix(1);
    }
    return a_text;
}

} // namespace

// The result is built in a local list and moved out at the end, so a_rSettings is untouched on
// failure. Empty text succeeds with no settings.
bool parseSettings(std::string_view a_text, tSettings& a_rSettings, std::string& a_rError) {
    tSettings l_settings;
    size_t l_lineNumber = 0;
    while (!a_text.empty()) {
        const size_t l_end = a_text.find('\n');
        std::string_view l_line = trim(a_text.substr(0, l_end));
        // The last line may lack a newline. Adding 1 to npos would wrap to 0, remove nothing and
        // loop forever.
        a_text.remove_prefix(l_end == std::string_view::npos ? a_text.size() : l_end + 1);
        ++l_lineNumber;
        if (l_line.empty() || l_line.front() == '#') {
            continue;
        }
        if (l_line.substr(0, 7) == "export ") {
            l_line = trim(l_line.substr(7));
        }
        // The first equals sign splits the line, so A=b=c gives A the value b=c. A space before it
        // becomes part of the name and fails the check below.
        const size_t l_equals = l_line.find('=');
        const std::string_view l_name = l_line.substr(0, l_equals);
        bool l_valid = l_equals != std::string_view::npos && !l_name.empty();
        for (size_t l_i = 0; l_valid && l_i < l_name.size(); ++l_i) {
            l_valid = isNameCharacter(l_name[l_i], l_i == 0);
        }
        std::string_view l_value = l_valid ? l_line.substr(l_equals + 1) : std::string_view();
        // Quotes must enclose the whole value and not recur inside: 'a b' gives a b, while a lone
        // quote or 'a'b' is refused. There are no escapes.
        if (l_valid && !l_value.empty() && (l_value.front() == '\'' || l_value.front() == '"')) {
            l_valid = l_value.size() >= 2 && l_value.back() == l_value.front() &&
                      l_value.substr(1, l_value.size() - 2).find(l_value.front()) ==
                          std::string_view::npos;
            l_value = l_valid ? l_value.substr(1, l_value.size() - 2) : l_value;
        }
        if (!l_valid) {
            a_rError = "line " + std::to_string(l_lineNumber) + " is not NAME=value";
            return false;
        }
        l_settings.emplace_back(std::string(l_name), std::string(l_value));
    }
    a_rSettings = std::move(l_settings);
    return true;
}

bool readFile(const std::string& a_path, std::string& a_rContent, std::string& a_rError) {
    const std::u16string l_path = qzplat::toUtf16(a_path);
    int64_t l_size = 0;
    const int l_fd =
        qzplat::fileOpen(l_path.c_str(), qzplat::kOpenReadOnly | qzplat::kOpenBinary, 0);
    if (l_fd < 0 || qzplat::fileSize(l_path.c_str(), &l_size) != 0) {
        a_rError = "cannot read " + a_path + ": " + std::strerror(errno);
        if (l_fd >= 0) {
            qzplat::fileClose(l_fd);
        }
        return false;
    }
    if (l_size > std::numeric_limits<uint32_t>::max()) {
        qzplat::fileClose(l_fd);
        a_rError = a_path + " is larger than 4 GiB";
        return false;
    }
    std::string l_content(static_cast<size_t>(l_size), '\0');
    const int64_t l_read = qzplat::fileRead(l_fd, l_content.data(), static_cast<uint32_t>(l_size));
    // Saved before the close, which may overwrite errno.
    const int l_error = errno;
    qzplat::fileClose(l_fd);
    // A short count is an error too, as the buffer would keep zero bytes at its end.
    if (l_read != l_size) {
        a_rError = "cannot read " + a_path + ": " +
                   (l_read < 0 ? std::strerror(l_error) : "the file changed while it was read");
        return false;
    }
    a_rContent = std::move(l_content);
    return true;
}

bool applySettingsFile(const std::string& a_path, std::string& a_rError) {
    std::string l_text;
    tSettings l_settings;
    if (!readFile(a_path, l_text, a_rError)) {
        return false;
    }
    if (!parseSettings(l_text, l_settings, a_rError)) {
        a_rError = a_path + ": " + a_rError;
        return false;
    }
    // Applied in file order with overwriting on, so the last duplicate wins. Names set before a
    // failure stay set.
    for (const auto& [l_name, l_value] : l_settings) {
        // The host stands in for the machine's own set-up: it sets what the plug-in reads.
        if (setenv(l_name.c_str(), l_value.c_str(), 1) != 0) {
            a_rError = "cannot set " + l_name + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

} // namespace qzhost
