/*
 * Runs shell command lines: commandOutput collects everything the command writes to stdout, and
 * run discards all output and reports whether the exit status was zero.
 */
#include "tests/support/shell_commands.h"

#include <cstdio>
#include <cstdlib>

namespace tavo::daemon::testing {

std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace tavo::daemon::testing
