/*
 * Reads resolv.conf as raw text, rewrites its nameserver and search lines while leaving every
 * other line where it was, and writes the result back. Edits split the whole text into lines,
 * rebuild the line list through replaceLines and join it again. Writing first follows a symbolic
 * link, then tries a temporary file renamed over the target, and falls back to truncating and
 * rewriting the target itself when the rename route is refused, as on a mount point. Nothing is
 * kept between calls; every function works only on its arguments.
 */
#include "dns/resolv_conf_file.h"

#include "linux/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tavo::daemon {
namespace {

// getline drops each line's '\n' and still returns a last line that has none, so joinLines puts a
// newline after every line: "a\nb" comes back as "a\nb\n", and empty content gives no lines at
// all.
std::vector<std::string> splitLines(const std::string& content) {
    std::vector<std::string> lines;
    std::istringstream stream(content);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string content;
    for (const auto& line : lines)
        content += line + '\n';
    return content;
}

// The first word of a configuration line, empty for blank and comment lines.
std::string keyword(const std::string& line) {
    std::istringstream stream(line);
    std::string word;
    stream >> word;
    if (word.empty() || word[0] == '#' || word[0] == ';')
        return {};
    return word;
}

// Replaces every line whose keyword is in keywords by replacement (at the first such line, or
// appended when there is none).
std::string replaceLines(const std::string& content, const std::vector<std::string>& keywords,
                         const std::vector<std::string>& replacement) {
    std::vector<std::string> result;
    bool inserted = false;
    // Example with keywords {"search", "domain"}: "domain a", "nameserver x", "search b" becomes
    // the replacement, then "nameserver x"; the later "search b" is dropped because only the first
    // match is replaced.
    for (const auto& line : splitLines(content)) {
        const std::string word = keyword(line);
        bool matches = false;
        for (const auto& candidate : keywords)
            matches = matches || word == candidate;
        if (!matches) {
            result.push_back(line);
            continue;
        }
        if (!inserted)
            result.insert(result.end(), replacement.begin(), replacement.end());
        inserted = true;
    }
    // No matching line: the replacement goes at the end, and an empty replacement changes nothing.
    if (!inserted)
        result.insert(result.end(), replacement.begin(), replacement.end());
    return joinLines(result);
}

bool writeAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        // An interrupted write is retried; a write of zero bytes counts as failure so the loop
        // cannot spin forever.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    // fsync puts the bytes on disk before the caller renames the file into place.
    return ::fsync(fd) == 0;
}

// The file the path names, following a symbolic link (resolvconf and friends link it elsewhere).
std::string resolvedTarget(const std::string& path) {
    char buffer[PATH_MAX];
    // When realpath fails (file missing or a dangling link) the path is used as given, so the
    // rename then replaces that path itself.
    if (::realpath(path.c_str(), buffer) != nullptr)
        return buffer;
    return path;
}

std::string directoryOf(const std::string& path) {
    // "/etc/resolv.conf" gives "/etc", "/resolv.conf" gives "/" and "resolv.conf" gives ".".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

enum class RenameResult { Done, TargetIsMountPoint, Failed };

// The replacement keeps the file's mode and owner (0644 root for a file that is not there yet).
// The owner is changed only when it differs: the installed unit's system call filter refuses chown,
// and the usual root-owned file needs none.
bool takeOverAttributes(int fd, const std::string& target) {
    struct stat existing {};
    // mkostemp creates the file 0600, so it always needs a fchmod; a target that does not exist
    // yet gets 0644.
    if (::stat(target.c_str(), &existing) != 0)
        return ::fchmod(fd, 0644) == 0;
    struct stat replacement {};
    // The mask keeps the permission bits, including set-id and sticky, and drops the file type
    // bits.
    if (::fstat(fd, &replacement) != 0 || ::fchmod(fd, existing.st_mode & 07777) != 0)
        return false;
    if (replacement.st_uid == existing.st_uid && replacement.st_gid == existing.st_gid)
        return true;
    return ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
}

RenameResult writeByRename(const std::string& target, const std::string& content) {
    // The temporary file lives in the target's own directory so the rename stays on one
    // filesystem; mkostemp fills in the X's within this string, which is why the later unlink
    // calls use it.
    std::string temporary = directoryOf(target) + "/.resolv.conf.tavo-XXXXXX";
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        return errno == EROFS || errno == EACCES ? RenameResult::TargetIsMountPoint : RenameResult::Failed;
    if (!takeOverAttributes(fd.get(), target) || !writeAll(fd.get(), content)) {
        ::unlink(temporary.c_str());
        return RenameResult::Failed;
    }
    // Closed before the rename so every byte is written and the descriptor is released.
    fd.reset();
    if (::rename(temporary.c_str(), target.c_str()) == 0)
        return RenameResult::Done;
    const int error = errno;
    ::unlink(temporary.c_str());
    // EBUSY and EXDEV are what rename reports for a bind-mounted target; the temporary file is
    // removed whatever the error.
    return error == EBUSY || error == EXDEV ? RenameResult::TargetIsMountPoint : RenameResult::Failed;
}

bool writeInPlace(const std::string& target, const std::string& content) {
    // Without O_CREAT a missing file makes this fail; readers can see the file half written while
    // this runs.
    UniqueFd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    return fd && writeAll(fd.get(), content);
}

} // namespace

std::optional<std::string> ResolvConfFile::read(const std::string& path) {
    // Binary mode returns the bytes unchanged; a file that cannot be opened or read gives nullopt,
    // an empty one gives "".
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return content.str();
}

bool ResolvConfFile::write(const std::string& path, const std::string& content) {
    const std::string target = resolvedTarget(path);
    switch (writeByRename(target, content)) {
    case RenameResult::Done:
        return true;
    case RenameResult::TargetIsMountPoint:
        return writeInPlace(target, content);
    case RenameResult::Failed:
        return false;
    }
    // Only reached for a value outside the three enumerators.
    return false;
}

std::vector<std::string> ResolvConfFile::nameservers(const std::string& content) {
    std::vector<std::string> servers;
    for (const auto& line : splitLines(content)) {
        std::istringstream stream(line);
        std::string word;
        std::string server;
        // Only lines with at least two words count: a lone "nameserver" is skipped and words after
        // the address are ignored.
        if (stream >> word >> server && word == "nameserver")
            servers.push_back(server);
    }
    return servers;
}

std::string ResolvConfFile::withNameservers(const std::string& content, const std::vector<std::string>& servers) {
    std::vector<std::string> lines;
    for (const auto& server : servers)
        lines.push_back("nameserver " + server);
    // An empty servers list removes every nameserver line.
    return replaceLines(content, {"nameserver"}, lines);
}

std::string ResolvConfFile::withSearchDomains(const std::string& content, const std::vector<std::string>& domains) {
    if (domains.empty())
        return content;
    std::string line = "search";
    for (const auto& domain : domains)
        line += ' ' + domain;
    // Domain lines go too, so the single new search line is the one left to take effect.
    return replaceLines(content, {"search", "domain"}, {line});
}

} // namespace tavo::daemon
