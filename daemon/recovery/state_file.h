#pragma once

#include "daemon_state.pb.h"
#include "linux/unique_fd.h"

#include <optional>
#include <string>
#include <vector>

namespace tavo::daemon {

// The daemon's state file: root only (file 0600 in a directory 0700 that it creates). A whole write
// replaces it atomically (temporary file, rename), so a reader sees the previous state or the new
// one; a route change after that is appended to it, so the cost of recording one does not grow
// with the number recorded. Either is complete when the call returns: a daemon that crashes right
// after finds it in the next start. Nothing is synced to disk, as the file lives in /run, which
// does not outlive the machine's power anyway.
class StateFile {
public:
    static constexpr const char* kDefaultPath = "/run/tavo/state/daemon.state";

    explicit StateFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The saved state, appended changes applied; nothing when there is no file. An unreadable file
    // is logged and read as empty (nothing can be resumed from it); a change cut short at the end
    // (a crash during its write, before it took effect) is left out.
    std::optional<state::DaemonState> load() const;
    // Writes the whole state (its changes are ignored). False (logged) when it could not be written.
    bool save(const state::DaemonState& state);
    // Appends the changes (one write, however many) to the file of the last whole write. False
    // when there is none, or when appended changes have outgrown that write: then the caller writes
    // the whole state instead.
    bool append(const std::vector<state::RouteChange>& changes);
    bool append(const state::RouteChange& change) { return append(std::vector<state::RouteChange>{change}); }
    void remove();
    // The file and, when nothing else is in it, its directory: nothing of the daemon's is left.
    void removeWithDirectory();

private:
    std::string path_;
    UniqueFd file_;        // the file of the last whole write, open for appends
    size_t wholeSize_ = 0; // bytes of that write
    size_t appended_ = 0;  // bytes appended since
};

} // namespace tavo::daemon
