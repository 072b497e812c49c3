/*
 * Writes the content to resolv.conf in its own temporary directory and bind-mounts it over
 * /etc/resolv.conf; the destructor lazily detaches the mount only if the mount succeeded.
 */
#include "tests/support/mounted_resolv_conf.h"

#include "tests/support/files.h"

#include <sys/mount.h>

namespace tavo::daemon::testing {

MountedResolvConf::~MountedResolvConf() {
    if (mounted_)
        ::umount2(kPath, MNT_DETACH);
}

bool MountedResolvConf::mount(const std::string& content) {
    const std::string file = dir_.path() + "/resolv.conf";
    writeFile(file, content);
    mounted_ = ::mount(file.c_str(), kPath, nullptr, MS_BIND, nullptr) == 0;
    return mounted_;
}

} // namespace tavo::daemon::testing
