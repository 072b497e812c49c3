#include "boxstore/lock_file.h"

#include "boxstore/box_store_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavo::boxstore {

namespace {
void lockWithoutWaiting(const FileDescriptor& fd, const std::string& path, const std::string& boxName) {
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            throw BoxLockedError("Box \"" + boxName + "\" is already open in another process or store (lock file " +
                                 path + " is held).");
        throw BoxIoError("Could not lock " + path, errno);
    }
}
} // namespace

LockFile LockFile::acquire(const std::string& path, const std::string& boxName, std::string* previousContent) {
    FileDescriptor fd = FileDescriptor::open(path, O_RDWR | O_CREAT, 0600);
    // Lock before touching the content, so a losing opener never rewrites the winner's file.
    lockWithoutWaiting(fd, path, boxName);
    if (previousContent) {
        const auto bytes = fd.readAll();
        previousContent->assign(bytes.begin(), bytes.end());
    }
    // Overwrite in place and trim afterwards: truncating to zero first would make the file
    // system flush the rewritten file on close (ext4's replace-by-truncate heuristic).
    const std::size_t length = std::strlen(content);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t result = ::pwrite(fd.get(), content + done, length - done, static_cast<off_t>(done));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            throw BoxIoError("Could not write " + path, errno);
        done += static_cast<std::size_t>(result);
    }
    fd.truncate(length);
    return LockFile(path, std::move(fd));
}

} // namespace tavo::boxstore
