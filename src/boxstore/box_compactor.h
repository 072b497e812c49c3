#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavo::boxstore {

class FileDescriptor;

// Copies the live frames of a box file, verbatim and in file order, into the compaction file.
class BoxCompactor {
public:
    struct FrameSpan {
        std::uint64_t offset;
        std::uint32_t length;
    };

    static constexpr std::size_t bufferSize = 64000;

    // `frames` sorted by offset. Writes and syncs the compaction file; on any failure removes it
    // again and throws ("Could not compact box: Unexpected EOF." when the box file ends early).
    static void writeCompactionFile(const FileDescriptor& boxFile, const std::string& compactionPath,
                                    const std::vector<FrameSpan>& frames);
};

} // namespace tavo::boxstore
