/*
 * Points stderr at an anonymous temporary file while the object lives, then restores the saved
 * original; text rereads the capture from its start.
 */
#include "tests/support/captured_log.h"

#include <unistd.h>

namespace tavo::daemon::testing {

CapturedLog::CapturedLog() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
    ::fflush(stderr);
    ::dup2(::fileno(file_), STDERR_FILENO);
}

CapturedLog::~CapturedLog() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::fclose(file_);
}

std::string CapturedLog::text() const {
    std::string content;
    std::rewind(file_);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file_)) > 0;)
        content.append(buffer, n);
    return content;
}

int count(const std::string& text, const std::string& fragment) {
    int found = 0;
    // Searching from at + 1 counts overlaps.
    for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++found;
    return found;
}

} // namespace tavo::daemon::testing
