#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavo::daemon {

// Reads, edits and writes resolv.conf text. Edits keep every line they do not replace (search,
// options, comments) in its place.
class ResolvConfFile {
public:
    static std::optional<std::string> read(const std::string& path);

    // Writes content atomically (temporary file + rename in the directory of the file the path
    // resolves to), keeping the file's mode and owner. A path that is a mount point, as resolv.conf is in containers,
    // cannot be renamed over; it is rewritten in place instead. False when neither works.
    static bool write(const std::string& path, const std::string& content);

    static std::vector<std::string> nameservers(const std::string& content);

    // content with its nameserver lines replaced by servers (at the place of the first one).
    static std::string withNameservers(const std::string& content, const std::vector<std::string>& servers);

    // content with its search/domain lines replaced by one search line (unchanged when domains is empty).
    static std::string withSearchDomains(const std::string& content, const std::vector<std::string>& domains);
};

} // namespace tavo::daemon
