// Entry point of the end-to-end tests. As root the program first re-executes itself in a private
// mount namespace: the tests bind-mount their test CA over the system trust bundle, and that
// mount must never be seen by the rest of the machine.
#include "core/vpn/data/platform/desktop/daemon/blocking_call_threads.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (geteuid() == 0 && !std::getenv("TAVO_E2E_PRIVATE_MOUNTS")) {
        char self[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (length <= 0) {
            std::perror("readlink /proc/self/exe");
            return 1;
        }
        self[length] = '\0';
        setenv("TAVO_E2E_PRIVATE_MOUNTS", "1", 1);
        std::vector<char*> arguments{
            const_cast<char*>("unshare"), const_cast<char*>("--mount"), const_cast<char*>("--propagation"),
            const_cast<char*>("private"), const_cast<char*>("--"),      self};
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        execvp("unshare", arguments.data());
        std::perror("exec unshare");
        return 1;
    }
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Daemon calls still running for the event loop end before the application does, and the
    // coroutines awaiting them finish: the process ends with nothing left running.
    tavo::vpn::BlockingCallThreads::instance().waitForAll();
    QCoreApplication::sendPostedEvents();
    return result;
}
