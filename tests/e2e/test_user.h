#pragma once

// The normal user that a root-started end-to-end test runs the app side as (TAVO_TEST_USER, made
// by scripts/testbed/test-user), so that the daemon meets it as it meets a person's app.

#include <sys/types.h>

#include <optional>
#include <string>

namespace tavo::test {

struct TestUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Nothing when the user does not exist (or is root).
std::optional<TestUser> testUser();

// What process pid holds of root's privileges (a root uid, real, effective, saved or file system,
// or an effective capability), described; nothing when it holds none.
std::optional<std::string> rootPrivilegeOf(pid_t pid);

} // namespace tavo::test
