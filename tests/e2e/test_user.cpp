/*
 * Looks up the non-root test account named by TAVO_TEST_USER, and reads /proc/<pid>/status to tell
 * whether a process still holds any of root's uids or effective capabilities.
 */
#include "test_user.h"

#include <pwd.h>

#include <fstream>
#include <sstream>

namespace tavo::test {

std::optional<TestUser> testUser() {
    const passwd* entry = getpwnam(TAVO_TEST_USER);
    // Root counts as absent, so the app side is never run as uid 0.
    if (entry == nullptr || entry->pw_uid == 0)
        return std::nullopt;
    return TestUser{entry->pw_name, entry->pw_uid, entry->pw_gid};
}

std::optional<std::string> rootPrivilegeOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool sawUids = false;
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "Uid:") {
            sawUids = true;
            for (long uid; fields >> uid;) {
                if (uid == 0)
                    return "a root uid (" + line + ")";
            }
        } else if (key == "CapEff:") {
            std::string mask;
            fields >> mask;
            // CapEff is a hex mask, so any digit other than '0' means at least one effective
            // capability.
            if (mask.find_first_not_of('0') != std::string::npos)
                return "effective capabilities " + mask;
        }
    }
    // If the status file cannot be read, there is no Uid: line, and that is reported rather than
    // returning nothing.
    if (!sawUids)
        return "no status for pid " + std::to_string(pid);
    return std::nullopt;
}

} // namespace tavo::test
