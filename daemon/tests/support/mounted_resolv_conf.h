#pragma once

#include "tests/support/temp_dir.h"

#include <string>

namespace tavo::daemon::testing {

// A file in a temporary directory bind-mounted over /etc/resolv.conf until destruction. Only for a
// process inside the private mount namespace of enterPrivateNamespaces(): the machine's own file is
// never seen or written.
class MountedResolvConf {
public:
    static constexpr const char* kPath = "/etc/resolv.conf";

    MountedResolvConf() = default;
    ~MountedResolvConf();
    MountedResolvConf(const MountedResolvConf&) = delete;
    MountedResolvConf& operator=(const MountedResolvConf&) = delete;

    // Writes content into the file and mounts it over /etc/resolv.conf; false when the mount failed.
    bool mount(const std::string& content);
    // The temporary directory that holds the file (tests may keep more of their own there).
    const std::string& directory() const { return dir_.path(); }

private:
    TempDir dir_;
    bool mounted_ = false;
};

} // namespace tavo::daemon::testing
