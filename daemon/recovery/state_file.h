#pragma once

#include "daemon_state.pb.h"

#include <optional>
#include <string>

namespace tavo::daemon {

// The daemon's state file: root only (file 0600 in a directory 0700 that it creates), replaced
// atomically (temporary file, fsync, rename), so a reader sees the previous state or the new one.
class StateFile {
public:
    static constexpr const char* kDefaultPath = "/run/tavo/state/daemon.state";

    explicit StateFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The saved state; nothing when there is no file. An unreadable file is logged and read as
    // empty (nothing can be resumed from it).
    std::optional<state::DaemonState> load() const;
    // False (logged) when the file could not be written.
    bool save(const state::DaemonState& state) const;
    void remove() const;
    // The file and, when nothing else is in it, its directory: nothing of the daemon's is left.
    void removeWithDirectory() const;

private:
    std::string path_;
};

} // namespace tavo::daemon
