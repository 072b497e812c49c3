#pragma once

#include "boxstore/file_descriptor.h"

#include <string>

namespace tavo::boxstore {

// The lock file beside a box file: holds {"isolated":false} and stays open with an exclusive
// lock while the box is open, so a second process (or a second store in this process) cannot
// open the same box. The lock goes away with the object.
class LockFile {
public:
    // Takes the lock without waiting; throws BoxLockedError naming the box when another holder
    // has it. `previousContent` receives what the file held before (empty for a new file).
    static LockFile acquire(const std::string& path, const std::string& boxName, std::string* previousContent);

    const std::string& path() const { return path_; }

    static constexpr const char* content = R"({"isolated":false})";

private:
    LockFile(std::string path, FileDescriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    std::string path_;
    FileDescriptor fd_;
};

} // namespace tavo::boxstore
