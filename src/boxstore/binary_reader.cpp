/*
 * Decodes a frame's bytes: fixed-width little-endian integers and doubles, length-prefixed text,
 * and tagged values, where the tag byte selects the payload layout and tags at or above
 * TypeRegistry::recordTagOffset hand the payload to the adapter registered for that type id. One
 * cursor, position_, moves over data_ as each read consumes bytes. Every read first calls require,
 * so a short buffer raises BoxFormatError instead of reading past size_. Lists and records recurse
 * into readValue, so nested values are consumed depth-first in the order they were written.
 */
#include "boxstore/binary_reader.h"

#include "boxstore/box_store_error.h"
#include "boxstore/type_registry.h"
#include "boxstore/value_tag.h"

#include <bit>
#include <cmath>
#include <limits>

namespace tavo::boxstore {

namespace {
// The largest double below 2^63, so that the cast to a 64-bit integer is defined.
bool fitsInt64(double number) {
    return std::isfinite(number) && number >= -9223372036854775808.0 && number < 9223372036854775808.0;
}
} // namespace

BinaryReader::BinaryReader(const std::uint8_t* data, std::size_t size, const TypeRegistry& registry)
    : data_(data), size_(size), registry_(registry) {}

void BinaryReader::require(std::size_t byteCount) const {
    // remaining() is size_ - position_; it cannot underflow because position_ only advances after
    // require has passed.
    if (byteCount > remaining())
        throw BoxFormatError("Not enough bytes available: needed " + std::to_string(byteCount) + ", " +
                             std::to_string(remaining()) + " left. Frame might be corrupted.");
}

std::uint8_t BinaryReader::readByte() {
    require(1);
    return data_[position_++];
}

std::uint32_t BinaryReader::readUint32() {
    require(4);
    const std::uint8_t* bytes = data_ + position_;
    position_ += 4;
    // The lowest address holds the least significant byte: bytes 10 00 00 00 give 16.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

double BinaryReader::readDouble() {
    require(8);
    std::uint64_t bits = 0;
    // Walking from the last byte down shifts byte 7 to the top and byte 0 to the bottom, so the
    // eight bytes are little-endian; 01 followed by seven zero bytes gives bits 1.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | data_[position_ + static_cast<std::size_t>(i)];
    position_ += 8;
    return std::bit_cast<double>(bits);
}

std::uint8_t BinaryReader::peekByte() const {
    require(1);
    return data_[position_];
}

bool BinaryReader::readBool() {
    return readByte() != 0;
}

std::string BinaryReader::readBytesAsText(std::size_t byteCount) {
    require(byteCount);
    std::string text(reinterpret_cast<const char*>(data_ + position_), byteCount);
    position_ += byteCount;
    return text;
}

std::string BinaryReader::readText() {
    return readBytesAsText(readUint32());
}

std::string_view BinaryReader::readTextView() {
    const std::uint32_t byteCount = readUint32();
    require(byteCount);
    // The view points into the bytes given to the constructor, so it stays usable only while those
    // bytes do.
    const std::string_view text(reinterpret_cast<const char*>(data_ + position_), byteCount);
    position_ += byteCount;
    return text;
}

Value BinaryReader::readValue() {
    const int tag = readByte();
    switch (static_cast<ValueTag>(tag)) {
    case ValueTag::null:
        return Value();
    case ValueTag::integer: {
        const double number = readDouble();
        if (!fitsInt64(number))
            throw BoxFormatError("Integer value out of range. Frame might be corrupted.");
        return Value::integer(static_cast<std::int64_t>(number));
    }
    case ValueTag::floating:
        return Value::floating(readDouble());
    case ValueTag::boolean:
        return Value::boolean(readBool());
    case ValueTag::text:
        return Value::text(readText());
    case ValueTag::list:
        return readList();
    case ValueTag::dateTime:
        return readDateTime();
    }
    // Tags that match no ValueTag case fall out of the switch to here; those below the offset are
    // refused.
    if (tag >= TypeRegistry::recordTagOffset)
        return readRecord(tag);
    throw BoxFormatError("Unsupported value tag " + std::to_string(tag) + ": this store does not read that type.");
}

Value BinaryReader::readList() {
    const std::uint32_t count = readUint32();
    // Every element takes at least its tag byte, so a count beyond the bytes left is corrupt.
    require(count);
    Value::List elements;
    elements.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        elements.push_back(readValue());
    return Value::list(std::move(elements));
}

Value BinaryReader::readDateTime() {
    const double milliseconds = readDouble();
    // The flag is read before the range check, so both parts of the payload are consumed in the
    // order the writer emits them.
    const bool isUtc = readBool();
    if (!fitsInt64(milliseconds))
        throw BoxFormatError("Date-time out of range. Frame might be corrupted.");
    // floor rounds toward negative infinity, so a fractional -1.5 would become -2, not -1.
    return Value::dateTime(DateTime{static_cast<std::int64_t>(std::floor(milliseconds)), isUtc});
}

Value BinaryReader::readRecord(int tag) {
    const int typeId = tag - TypeRegistry::recordTagOffset;
    const TypeAdapterBase* adapter = registry_.findById(typeId);
    if (!adapter)
        throw UnknownTypeError("Unknown type: no adapter is registered for typeId " + std::to_string(typeId) +
                               " (value tag " + std::to_string(tag) + ").");
    // The adapter reads the record's own payload through this same reader, continuing from the
    // current position.
    return Value::recordFromAny(adapter->readAny(*this));
}

} // namespace tavo::boxstore
