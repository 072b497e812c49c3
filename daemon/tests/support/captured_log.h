#pragma once

#include <cstdio>
#include <string>

namespace tavo::daemon::testing {

// Collects what the daemon's components write to stderr (their log when not under systemd) while
// alive, for tests that run the components in the test process itself.
class CapturedLog {
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string text() const;

private:
    FILE* file_;
    int saved_;
};

// How often fragment occurs in text.
int count(const std::string& text, const std::string& fragment);

} // namespace tavo::daemon::testing
