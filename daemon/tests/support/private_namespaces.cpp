/*
 * Unshares the mount and network namespaces once per process and caches the result, then makes
 * every mount private so later mounts stay inside.
 */
#include "tests/support/private_namespaces.h"

#include <sched.h>
#include <sys/mount.h>

namespace tavo::daemon::testing {

bool enterPrivateNamespaces() {
    static const bool entered = [] {
        if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)
            return false;
        return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return entered;
}

} // namespace tavo::daemon::testing
