/*
 * Reads and writes the daemon's state as a DaemonState message. save writes the whole state to a
 * temporary file, renames it over the path, and keeps its descriptor open, so that append can add
 * later route changes as further DaemonState fields at the end. Protobuf merges the repeated
 * fields of concatenated messages, so load parses the whole file as one message; replayChanges
 * then applies the appended changes to the owners and drops them. A tail cut short is trimmed back
 * to whole fields before parsing. append works only after a successful save, which also resets the
 * counters of appended bytes.
 */
#include "recovery/state_file.h"

#include "daemon_log.h"
#include "linux/unique_fd.h"
#include "recovery/route_record.h"

#include <fcntl.h>
#include <google/protobuf/io/coded_stream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace tavo::daemon {
namespace {

void logFailure(const std::string& what, const std::string& path) {
    logError(LogCategory::Daemon, what + " " + path + " 失败: " + std::strerror(errno));
}

bool ensurePrivateDirectory(const std::string& directory) {
    // The parent (/run/tavo) exists when systemd made the socket there; a stand-alone daemon makes it.
    std::error_code ignored;
    // Its error is ignored: the mkdir and lstat checks below report whatever matters.
    std::filesystem::create_directories(std::filesystem::path(directory).parent_path(), ignored);
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (lstat(directory.c_str(), &info) != 0)
        return false;
    // lstat does not follow links, so a symlink in the directory's place, or a directory owned by
    // another user, is refused as EPERM.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        errno = EPERM;
        return false;
    }
    // An existing directory with group or other bits set is cut back to 0700; one already private
    // needs no chmod.
    return (info.st_mode & 077) == 0 || chmod(directory.c_str(), 0700) == 0;
}

bool writeAll(int fd, const std::string& data) {
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        // An interrupted write is retried; a write of zero bytes counts as failure, so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Appended changes beyond this size (and beyond the whole write's) make the next change a whole
// write: reading the file stays proportional to what it records.
constexpr size_t kAppendLimit = 64 * 1024;

// The longest prefix of whole top-level fields (all of which are length-delimited).
std::string_view wholeFields(std::string_view data) {
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(data.data()),
                                                 static_cast<int>(data.size()));
    size_t whole = 0;
    // Stops at the end of the input (tag 0), at a tag that is not length-delimited, or at a field
    // whose length runs past the data. whole moves only after a field is skipped in full: 100
    // bytes whose last whole field ends at 90 give a 90-byte prefix.
    for (uint32_t tag = input.ReadTag(); tag != 0 && (tag & 7) == 2; tag = input.ReadTag()) {
        uint32_t length = 0;
        if (!input.ReadVarint32(&length) || !input.Skip(static_cast<int>(length)))
            break;
        whole = static_cast<size_t>(input.CurrentPosition());
    }
    return data.substr(0, whole);
}

state::OwnerRecord& ownerIn(state::DaemonState& state, const state::RouteChange& change) {
    for (state::OwnerRecord& owner : *state.mutable_owners()) {
        // An owner is matched by pid and start time together, so a process that reuses the pid
        // gets an owner of its own.
        if (owner.pid() == change.pid() && owner.start_time() == change.start_time())
            return owner;
    }
    // A change for an owner not yet in the state creates its record, as the first ADD of a client
    // does.
    state::OwnerRecord& owner = *state.add_owners();
    owner.set_pid(change.pid());
    owner.set_start_time(change.start_time());
    return owner;
}

// The appended changes, applied in order as the ledger applied them.
void replayChanges(state::DaemonState& state) {
    for (const state::RouteChange& change : state.changes()) {
        switch (change.action()) {
        case state::RouteChange::ADD:
            *ownerIn(state, change).add_routes() = change.route();
            break;
        case state::RouteChange::FORGET:
            // A FORGET removes the route from every owner, not only from the owner named by the
            // change.
            for (state::OwnerRecord& owner : *state.mutable_owners())
                forgetRoute(owner, change.route());
            break;
        case state::RouteChange::WITHDRAW:
            withdrawRoute(ownerIn(state, change), change.route());
            break;
        default:
            break;
        }
    }
    // Without changes the owners stay as saved, empty ones included; after a replay, owners left
    // with nothing recorded are dropped.
    if (state.changes().empty())
        return;
    state.clear_changes();
    auto* owners = state.mutable_owners();
    owners->erase(std::remove_if(owners->begin(), owners->end(), [](const auto& owner) { return isEmpty(owner); }),
                  owners->end());
}

} // namespace

std::optional<state::DaemonState> StateFile::load() const {
    std::ifstream file(path_, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream stream;
    stream << file.rdbuf();
    const std::string content = stream.str();
    state::DaemonState result;
    if (!result.ParseFromString(content)) {
        const std::string_view whole = wholeFields(content);
        result.Clear();
        // A prefix as long as the content means the damage is not a cut-off tail: these are the
        // same bytes that already failed, so the file is read as unreadable.
        if (whole.size() == content.size() || !result.ParseFromArray(whole.data(), static_cast<int>(whole.size()))) {
            logError(LogCategory::Daemon, "状态文件无法解析，已忽略: " + path_);
            // An unreadable file gives an empty state rather than nothing, so the caller sees a
            // file with nothing in it to resume.
            return state::DaemonState();
        }
        logError(LogCategory::Daemon, "状态文件末尾的记录不完整，已忽略: " + path_);
    }
    replayChanges(result);
    return result;
}

bool StateFile::save(const state::DaemonState& state) {
    // The old descriptor is closed first: if anything below fails, append has no file, and the
    // next change goes through a whole write again.
    file_.reset();
    const std::string directory = std::filesystem::path(path_).parent_path().string();
    if (!ensurePrivateDirectory(directory)) {
        logFailure("创建目录", directory);
        return false;
    }
    const std::string temporary = path_ + ".tmp";
    // O_APPEND makes the later appends through this same descriptor land at the end; O_NOFOLLOW
    // refuses a symlink at the temporary path; O_TRUNC clears a leftover temporary file.
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    const std::string content = state.SerializeAsString();
    if (!fd || !writeAll(fd.get(), content)) {
        logFailure("写入状态文件", temporary);
        unlink(temporary.c_str());
        return false;
    }
    // The descriptor stays bound to the renamed file, so later appends reach the file now at
    // path_.
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        logFailure("写入状态文件", path_);
        unlink(temporary.c_str());
        return false;
    }
    file_ = std::move(fd);
    wholeSize_ = content.size();
    appended_ = 0;
    return true;
}

bool StateFile::append(const std::vector<state::RouteChange>& changes) {
    // Refuses once appended bytes exceed both bounds: after a 10 KB whole write appends stop past
    // 64 KB, after a 200 KB one past 200 KB. The test comes before the write, so the last append
    // may push past the bound.
    if (!file_ || (appended_ > kAppendLimit && appended_ > wholeSize_))
        return false;
    // Each change is a field of its own: a write cut short by a crash loses only the changes at its
    // end, which had not taken effect yet.
    state::DaemonState entry;
    // The changes go into one message and one write, yet each stays a length-delimited field of
    // its own, which is where wholeFields can cut.
    for (const state::RouteChange& change : changes)
        *entry.add_changes() = change;
    const std::string content = entry.SerializeAsString();
    if (!writeAll(file_.get(), content)) {
        // The caller writes the whole state next, which replaces the file and what part of these
        // changes reached it.
        logFailure("写入状态文件", path_);
        // Without the descriptor, every later append returns false until a save succeeds.
        file_.reset();
        return false;
    }
    appended_ += content.size();
    return true;
}

void StateFile::remove() {
    file_.reset();
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
        logFailure("删除状态文件", path_);
}

void StateFile::removeWithDirectory() {
    remove();
    const std::string directory = std::filesystem::path(path_).parent_path().string();
    // ENOTEMPTY means something else still lives in the directory; it stays, and nothing is
    // logged.
    if (::rmdir(directory.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY)
        logFailure("删除目录", directory);
}

} // namespace tavo::daemon
