#pragma once

#include "boxstore/value.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tavo::boxstore {

class TypeRegistry;

// Appends little-endian numbers and tagged values to a buffer.
class BinaryWriter {
public:
    BinaryWriter(std::vector<std::uint8_t>& buffer, const TypeRegistry& registry);

    void writeByte(std::uint8_t byte);
    void writeUint32(std::uint32_t number);
    void writeDouble(double number);
    void writeBool(bool flag);
    void writeBytes(std::string_view bytes);
    // A 4-byte byte count, then the UTF-8 bytes.
    void writeText(std::string_view utf8);
    // A type byte, then the payload. A record whose C++ type has no adapter throws
    // UnknownTypeError ("Cannot write, unknown type: ...").
    void writeValue(const Value& value);

    // The record layout shared by the app's adapters: the number of fields, then per field its
    // index byte and its tagged value.
    void writeFieldCount(int count);
    void writeField(int index, const Value& value);

private:
    void writeList(const Value::List& elements);
    void writeRecord(const std::any& object);

    std::vector<std::uint8_t>& buffer_;
    const TypeRegistry& registry_;
};

} // namespace tavo::boxstore
