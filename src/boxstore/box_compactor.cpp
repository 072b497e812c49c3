/*
 * Builds a compaction file from the given frame spans of the box file, copying them in order
 * through one read buffer and one write buffer of BoxCompactor::bufferSize bytes each. The file is
 * synced before the call returns, and on any failure it is closed and removed, so no partial
 * compaction file remains.
 */
#include "boxstore/box_compactor.h"

#include "boxstore/box_store_error.h"
#include "boxstore/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tavo::boxstore {

namespace {
// Reads the box file forwards through one buffer.
class BufferedSource {
public:
    // The buffer starts empty (filled_ 0), so the first copy always fills it.
    explicit BufferedSource(const FileDescriptor& file) : file_(file), buffer_(BoxCompactor::bufferSize) {}

    // Appends `length` bytes starting at `offset` (never before the previous read) to `sink`.
    void copy(std::uint64_t offset, std::uint32_t length, std::vector<std::uint8_t>& sink) {
        std::uint64_t position = offset;
        std::uint64_t left = length;
        while (left > 0) {
            if (position < bufferStart_ || position >= bufferStart_ + filled_)
                fill(position);
            const std::uint64_t available = bufferStart_ + filled_ - position;
            const auto chunk = static_cast<std::size_t>(std::min(left, available));
            const auto* begin = buffer_.data() + (position - bufferStart_);
            sink.insert(sink.end(), begin, begin + chunk);
            position += chunk;
            left -= chunk;
        }
    }

private:
    void fill(std::uint64_t position) {
        bufferStart_ = position;
        filled_ = file_.readAt(position, buffer_.data(), buffer_.size());
        // A zero-byte read means the file ended before the span did.
        if (filled_ == 0)
            throw BoxStoreError("Could not compact box: Unexpected EOF.");
    }

    const FileDescriptor& file_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferStart_ = 0;
    std::size_t filled_ = 0;
};

void flush(const FileDescriptor& target, std::vector<std::uint8_t>& pending) {
    target.writeFully(pending.data(), pending.size());
    pending.clear();
}

void copyFrames(const FileDescriptor& boxFile, const FileDescriptor& target,
                const std::vector<BoxCompactor::FrameSpan>& frames) {
    BufferedSource source(boxFile);
    std::vector<std::uint8_t> pending;
    pending.reserve(BoxCompactor::bufferSize);
    for (const auto& frame : frames) {
        source.copy(frame.offset, frame.length, pending);
        // Flushing only once pending reaches bufferSize lets it exceed that size by at most one
        // frame.
        if (pending.size() >= BoxCompactor::bufferSize)
            flush(target, pending);
    }
    flush(target, pending);
    // The compaction file replaces the box file next; its bytes must be on disk before that.
    if (::fdatasync(target.get()) != 0)
        throw BoxIoError("Could not compact box: sync failed", errno);
}
} // namespace

void BoxCompactor::writeCompactionFile(const FileDescriptor& boxFile, const std::string& compactionPath,
                                       const std::vector<FrameSpan>& frames) {
    // O_TRUNC overwrites any leftover file at this path; mode 0600 limits it to the owner.
    FileDescriptor target = FileDescriptor::open(compactionPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    try {
        copyFrames(boxFile, target, frames);
    } catch (...) {
        // The target is closed before it is unlinked, and the original exception is rethrown.
        target.reset();
        ::unlink(compactionPath.c_str());
        throw;
    }
}

} // namespace tavo::boxstore
