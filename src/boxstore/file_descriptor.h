#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavo::boxstore {

// An owned POSIX file descriptor, closed when the object goes away.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    // open(2) with O_CLOEXEC added; throws BoxIoError naming the path.
    static FileDescriptor open(const std::string& path, int flags, mode_t mode = 0600);

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset();

    std::uint64_t size() const;
    // The whole file from offset 0, in one buffer.
    std::vector<std::uint8_t> readAll() const;
    // pread(2) until `count` bytes or end of file; returns the number read.
    std::size_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const;
    // write(2) until everything is written, retrying interrupted and short writes.
    void writeFully(const std::uint8_t* data, std::size_t count) const;
    void truncate(std::uint64_t length) const;

private:
    int fd_ = -1;
};

} // namespace tavo::boxstore
