#pragma once

#include "boxstore/value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavo::boxstore {

class TypeRegistry;

// Reads little-endian numbers and tagged values from one frame's bytes. Reading past the end
// throws BoxFormatError.
class BinaryReader {
public:
    BinaryReader(const std::uint8_t* data, std::size_t size, const TypeRegistry& registry);

    std::uint8_t readByte();
    // The next byte, without moving past it.
    std::uint8_t peekByte() const;
    std::uint32_t readUint32();
    double readDouble();
    // One byte; any non-zero byte is true.
    bool readBool();
    std::string readBytesAsText(std::size_t byteCount);
    // A 4-byte byte count, then that many UTF-8 bytes.
    std::string readText();
    // The same bytes as a view into the reader's data, without copying them.
    std::string_view readTextView();
    // A type byte, then its payload; records are read by their registered adapter.
    Value readValue();

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return size_ - position_; }

private:
    void require(std::size_t byteCount) const;
    Value readList();
    Value readDateTime();
    Value readRecord(int tag);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    const TypeRegistry& registry_;
};

} // namespace tavo::boxstore
