/*
 * Wraps one POSIX file descriptor with move-only ownership and loops around the raw system calls.
 * Moves leave the source at -1, so exactly one object closes a given descriptor. readAt and
 * writeFully repeat calls that a signal interrupted or that did only part of the work, and every
 * failed call becomes a BoxIoError carrying errno.
 */
#include "boxstore/file_descriptor.h"

#include "boxstore/box_store_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tavo::boxstore {

FileDescriptor::~FileDescriptor() {
    reset();
}

// The source is left at -1, so its destructor closes nothing.
FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed before taking over the other one.
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor FileDescriptor::open(const std::string& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0)
        throw BoxIoError("Could not open " + path, errno);
    return FileDescriptor(fd);
}

void FileDescriptor::reset() {
    // The result of close is not checked; fd_ becomes -1 either way, so a second reset does
    // nothing.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::uint64_t FileDescriptor::size() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        throw BoxIoError("Could not read the file size", errno);
    return static_cast<std::uint64_t>(status.st_size);
}

std::vector<std::uint8_t> FileDescriptor::readAll() const {
    // The buffer is sized from fstat and then cut to what readAt returned, so a file that shrinks
    // between the two calls yields only the bytes still there.
    std::vector<std::uint8_t> bytes(size());
    const std::size_t read = readAt(0, bytes.data(), bytes.size());
    bytes.resize(read);
    return bytes;
}

std::size_t FileDescriptor::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const {
    std::size_t done = 0;
    while (done < count) {
        // pread does not move the descriptor's file position, so reads leave the position that
        // write uses alone.
        const ssize_t result = ::pread(fd_, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            throw BoxIoError("Could not read the file", errno);
        // Zero bytes means end of file: the loop stops early and the caller sees a count below
        // `count`.
        if (result == 0)
            break;
        done += static_cast<std::size_t>(result);
    }
    return done;
}

void FileDescriptor::writeFully(const std::uint8_t* data, std::size_t count) const {
    std::size_t done = 0;
    while (done < count) {
        // Unlike readAt, this writes at the descriptor's current file position and advances it.
        const ssize_t result = ::write(fd_, data + done, count - done);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            throw BoxIoError("Could not write the file", errno);
        done += static_cast<std::size_t>(result);
    }
}

void FileDescriptor::truncate(std::uint64_t length) const {
    // An interrupted ftruncate is retried; any other failure throws.
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        if (errno != EINTR)
            throw BoxIoError("Could not truncate the file", errno);
    }
}

} // namespace tavo::boxstore
