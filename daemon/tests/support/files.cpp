/*
 * Reads a whole file and rewrites a file in place through standard streams; a failed open gives an
 * empty read or a write that silently does nothing.
 */
#include "tests/support/files.h"

#include <fstream>
#include <sstream>

namespace tavo::daemon::testing {

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::trunc) << content;
}

} // namespace tavo::daemon::testing
