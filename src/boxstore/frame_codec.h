#pragma once

#include "boxstore/box_key.h"
#include "boxstore/value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tavo::boxstore {

class TypeRegistry;

// One frame read from a box file: a key and its value, or a deletion of the key.
struct Frame {
    BoxKey key;
    std::optional<Value> value; // empty for a deletion
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
};

// The frame format of box files: 4-byte length L (whole frame), key kind (0 integer, 1 text),
// the key, the tagged value unless the frame deletes the key, and the CRC-32 of bytes 0 … L−5.
// All numbers little-endian.
class FrameCodec {
public:
    // Frames shorter than this are never valid; a length below it marks a torn tail.
    static constexpr std::uint32_t minFrameLength = 8;

    // Appends one frame to `buffer` (value nullptr: a deletion) and returns its length.
    static std::uint32_t encode(std::vector<std::uint8_t>& buffer, const BoxKey& key, const Value* value,
                                const TypeRegistry& registry);

    // Parses frames from offset 0 and hands each to `onFrame`. Returns the offset of the first
    // frame that is short, runs past the end or fails its checksum (the recovery point), or
    // nothing when the bytes end cleanly. An unknown key kind or an undecodable value inside a
    // frame with a good checksum throws.
    static std::optional<std::uint64_t> parse(const std::uint8_t* data, std::size_t size, const TypeRegistry& registry,
                                              const std::function<void(Frame&&)>& onFrame);
};

} // namespace tavo::boxstore
