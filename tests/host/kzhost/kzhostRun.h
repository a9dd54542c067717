// Runs kzhost as the user runs it: a child process with a plug-in and a machine, its output and
// exit status collected.
#pragma once

#include "tests/support/TempFolder.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>

namespace qztest {

struct tKzhostRun {
    int exit = -1;
    std::string out;
    std::string err;
};

class KzhostRunner {
public:
    // a_machine: the settings file, or "none". Standard error goes to files in a_rFolder.
    KzhostRunner(const TempFolder& a_rFolder, std::string a_plugin, std::string a_machine)
        : m_rFolder(a_rFolder), m_plugin(std::move(a_plugin)), m_machine(std::move(a_machine)) {}

    // The command line: kzhost with the plug-in and machine, then a_arguments (already quoted).
    std::string command(const std::string& a_arguments, int a_settleMs,
                        const std::string& a_errFile) const {
        return std::string("'") + KZHOST_PATH + "' --plugin '" + m_plugin + "' --machine '" +
               m_machine + "' --settle " + std::to_string(a_settleMs) + " " + a_arguments + " 2>'" +
               a_errFile + "'";
    }

    tKzhostRun run(const std::string& a_arguments, int a_settleMs = 0) const {
        const std::string l_err = m_rFolder / "stderr";
        const std::string l_command = command(a_arguments, a_settleMs, l_err);
        tKzhostRun l_run;
        FILE* l_pPipe = ::popen(l_command.c_str(), "r");
        if (l_pPipe == nullptr) {
            ADD_FAILURE() << "cannot run " << l_command;
            return l_run;
        }
        l_run.out = readOutput(l_pPipe);
        const int l_status = ::pclose(l_pPipe);
        l_run.exit = WIFEXITED(l_status) ? WEXITSTATUS(l_status) : -1;
        l_run.err = readFile(l_err);
        return l_run;
    }

    // Standard output up to the end or up to the first line that starts with a_until.
    static std::string readOutput(FILE* a_pPipe, const std::string& a_until = {}) {
        std::string l_out;
        char l_line[4096];
        while (std::fgets(l_line, sizeof l_line, a_pPipe) != nullptr) {
            l_out += l_line;
            if (!a_until.empty() && std::string_view(l_line).starts_with(a_until)) {
                break;
            }
        }
        return l_out;
    }

    static std::string readFile(const std::string& a_path) {
        std::ifstream l_file(a_path);
        std::stringstream l_text;
        l_text << l_file.rdbuf();
        return l_text.str();
    }

private:
    const TempFolder& m_rFolder;
    std::string m_plugin;
    std::string m_machine;
};

} // namespace qztest
