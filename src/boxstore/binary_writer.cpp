/*
 * Encodes values into the layout BinaryReader decodes: each call appends to the caller's buffer,
 * numbers go least significant byte first, text and lists go behind a 32-bit count, and every
 * value goes behind a tag byte. Range checks run before the checked number, count or byte is
 * appended, so a value the reader could not turn back into the same value throws BoxStoreError
 * instead of producing an unreadable frame. Records are dispatched by their C++ type to the
 * registered adapter, which writes its fields back through this writer with writeFieldCount and
 * writeField.
 */
#include "boxstore/binary_writer.h"

#include "boxstore/box_store_error.h"
#include "boxstore/type_registry.h"
#include "boxstore/value_tag.h"

#include <bit>
#include <limits>

namespace tavo::boxstore {

namespace {
std::uint8_t byteOf(ValueTag tag) {
    return static_cast<std::uint8_t>(tag);
}

std::uint8_t checkedByte(int number, const char* what) {
    // Accepts 0 to 255; a field index of 256 or -1 throws.
    if (number < 0 || number > std::numeric_limits<std::uint8_t>::max())
        throw BoxStoreError(std::string(what) + " " + std::to_string(number) + " does not fit in one byte.");
    return static_cast<std::uint8_t>(number);
}

// Integers and the milliseconds of date-times are kept as IEEE-754 doubles. Beyond 2^53 not
// every integer has a double of its own, and 2^63 and up is beyond what a reader turns back into
// a 64-bit integer (the next open would fail on the frame). Such a number is refused rather than
// stored as another number or as a frame that cannot be read.
double exactDouble(std::int64_t number, const char* what) {
    constexpr double twoTo63 = 9223372036854775808.0;
    const double converted = static_cast<double>(number);
    // The >= test comes first because INT64_MAX converts to exactly 2^63, and casting that back to
    // int64 would be undefined. For smaller numbers the round trip catches lost precision: 2^53 +
    // 1 converts to 2^53 and compares unequal. -2^63 is exact and passes, matching the reader's
    // lower bound.
    if (converted >= twoTo63 || static_cast<std::int64_t>(converted) != number)
        throw BoxStoreError(std::string("Cannot write, ") + what + " out of range: " + std::to_string(number) +
                            " has no exact double, so it could not be read back.");
    return converted;
}

std::uint32_t checkedCount(std::size_t count, const char* what) {
    // A size above UINT32_MAX cannot be carried in the 4-byte prefix.
    if (count > std::numeric_limits<std::uint32_t>::max())
        throw BoxStoreError(std::string(what) + " is too large to be stored.");
    return static_cast<std::uint32_t>(count);
}
} // namespace

BinaryWriter::BinaryWriter(std::vector<std::uint8_t>& buffer, const TypeRegistry& registry)
    : buffer_(buffer), registry_(registry) {}

void BinaryWriter::writeByte(std::uint8_t byte) {
    buffer_.push_back(byte);
}

void BinaryWriter::writeUint32(std::uint32_t number) {
    // Shifts of 0, 8, 16 and 24 emit the low byte first, the order readUint32 reassembles.
    for (int shift = 0; shift < 32; shift += 8)
        buffer_.push_back(static_cast<std::uint8_t>(number >> shift));
}

void BinaryWriter::writeDouble(double number) {
    const auto bits = std::bit_cast<std::uint64_t>(number);
    for (int shift = 0; shift < 64; shift += 8)
        buffer_.push_back(static_cast<std::uint8_t>(bits >> shift));
}

void BinaryWriter::writeBool(bool flag) {
    buffer_.push_back(flag ? 1 : 0);
}

void BinaryWriter::writeBytes(std::string_view bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void BinaryWriter::writeText(std::string_view utf8) {
    writeUint32(checkedCount(utf8.size(), "Text"));
    writeBytes(utf8);
}

void BinaryWriter::writeValue(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::null:
        writeByte(byteOf(ValueTag::null));
        return;
    case Value::Kind::integer:
        writeByte(byteOf(ValueTag::integer));
        writeDouble(exactDouble(value.asInteger(), "integer"));
        return;
    case Value::Kind::floating:
        writeByte(byteOf(ValueTag::floating));
        writeDouble(value.asDouble());
        return;
    case Value::Kind::boolean:
        writeByte(byteOf(ValueTag::boolean));
        writeBool(value.asBool());
        return;
    case Value::Kind::text:
        writeByte(byteOf(ValueTag::text));
        writeText(value.asText());
        return;
    case Value::Kind::list:
        // Unlike the other cases, writeList writes the list tag itself.
        writeList(value.asList());
        return;
    case Value::Kind::dateTime:
        writeByte(byteOf(ValueTag::dateTime));
        writeDouble(exactDouble(value.asDateTime().millisecondsSinceEpoch, "date-time (milliseconds since the epoch)"));
        writeBool(value.asDateTime().isUtc);
        return;
    case Value::Kind::record:
        writeRecord(value.asAnyRecord());
        return;
    }
}

void BinaryWriter::writeList(const Value::List& elements) {
    writeByte(byteOf(ValueTag::list));
    writeUint32(checkedCount(elements.size(), "List"));
    for (const Value& element : elements)
        writeValue(element);
}

void BinaryWriter::writeRecord(const std::any& object) {
    const TypeAdapterBase* adapter = registry_.findByType(object.type());
    if (!adapter)
        throw UnknownTypeError("Cannot write, unknown type: " + typeNameOf(object.type()) +
                               ". No adapter is registered for it.");
    // The tag is the type id plus recordTagOffset, the inverse of BinaryReader::readRecord.
    writeByte(static_cast<std::uint8_t>(adapter->typeId() + TypeRegistry::recordTagOffset));
    adapter->writeAny(*this, object);
}

void BinaryWriter::writeFieldCount(int count) {
    // Goes through checkedByte, so a record with more than 255 fields throws.
    writeByte(checkedByte(count, "Field count"));
}

void BinaryWriter::writeField(int index, const Value& value) {
    writeByte(checkedByte(index, "Field index"));
    writeValue(value);
}

} // namespace tavo::boxstore
