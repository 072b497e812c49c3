#pragma once

#include <string>

namespace tavo::daemon::testing {

// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

// Replaces the file's content (writes in place, as a DHCP client does).
void writeFile(const std::string& path, const std::string& content);

} // namespace tavo::daemon::testing
