// The settings that point the plug-in and the simulators at a machine (QZ_REGISTRY,
// QZ_COMMON_APPDATA, QZ_LIBRARY_PATH, QZSIM_MACHINE), read from a file in the form of the
// staged demo's demo.env, and the whole-file read the host uses for it and for images.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qzhost {

using tSettings = std::vector<std::pair<std::string, std::string>>;

// Lines "NAME=value" or "export NAME=value", the value bare or in single or double quotes (no
// escapes); blank lines and lines starting with '#' are skipped. False with a_rError naming the
// line on anything else.
bool parseSettings(std::string_view a_text, tSettings& a_rSettings, std::string& a_rError);

// The whole file; false with a_rError.
bool readFile(const std::string& a_path, std::string& a_rContent, std::string& a_rError);

// Reads the file and sets each variable in this process's environment, before the plug-in is
// loaded. False with a_rError.
bool applySettingsFile(const std::string& a_path, std::string& a_rError);

} // namespace qzhost
