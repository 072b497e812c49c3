/*
 * Encodes and decodes the frames of box files. encode appends one frame to a buffer that may
 * already hold others: it reserves the length field, writes the key and value, then patches the
 * length in and appends a CRC-32 of everything before it. A failure rolls the buffer back, so the
 * frames already in it stay intact. parse walks frames from offset 0, stops at the first whose
 * length or checksum does not hold, and decodes each good frame and hands it to the callback in
 * file order.
 */
#include "boxstore/frame_codec.h"

#include "boxstore/binary_reader.h"
#include "boxstore/binary_writer.h"
#include "boxstore/box_store_error.h"

#include <libdeflate.h>

#include <limits>

namespace tavo::boxstore {

namespace {
enum class KeyKind : std::uint8_t { integer = 0, text = 1 };

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size) {
    return ::libdeflate_crc32(0, data, size);
}

std::uint32_t readUint32At(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void writeUint32At(std::uint8_t* bytes, std::uint32_t number) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(number >> (8 * i));
}

void writeKey(BinaryWriter& writer, const BoxKey& key) {
    if (const auto* number = std::get_if<std::uint32_t>(&key)) {
        writer.writeByte(static_cast<std::uint8_t>(KeyKind::integer));
        writer.writeUint32(*number);
        return;
    }
    const auto& text = std::get<std::string>(key);
    validateKey(key);
    writer.writeByte(static_cast<std::uint8_t>(KeyKind::text));
    // validateKey has just capped the text at 255 bytes, so its size fits in this one byte.
    writer.writeByte(static_cast<std::uint8_t>(text.size()));
    writer.writeBytes(text);
}

BoxKey readKey(BinaryReader& reader) {
    switch (static_cast<KeyKind>(reader.readByte())) {
    case KeyKind::integer:
        return reader.readUint32();
    case KeyKind::text:
        // The length byte is read before the text, as writeKey wrote it.
        return reader.readBytesAsText(reader.readByte());
    }
    // An unknown kind byte matches no case and falls out of the switch to here.
    throw BoxFormatError("Unsupported key type. Frame might be corrupted.");
}
} // namespace

std::uint32_t FrameCodec::encode(std::vector<std::uint8_t>& buffer, const BoxKey& key, const Value* value,
                                 const TypeRegistry& registry) {
    const std::size_t start = buffer.size();
    BinaryWriter writer(buffer, registry);
    try {
        writer.writeUint32(0); // the length, filled in below
        writeKey(writer, key);
        if (value)
            writer.writeValue(*value);
    } catch (...) {
        buffer.resize(start);
        throw;
    }
    // The bytes written so far plus the 4 checksum bytes still to come; an integer-key deletion
    // writes 4 + 1 + 4 = 9 bytes, so its length is 13.
    const std::size_t length = buffer.size() - start + 4;
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        buffer.resize(start);
        throw BoxStoreError("The value of key " + describeKey(key) + " is too large for one frame.");
    }
    writeUint32At(buffer.data() + start, static_cast<std::uint32_t>(length));
    // The checksum covers the length field, the key and the value, but not itself.
    writer.writeUint32(crc32Of(buffer.data() + start, length - 4));
    return static_cast<std::uint32_t>(length);
}

std::optional<std::uint64_t> FrameCodec::parse(const std::uint8_t* data, std::size_t size, const TypeRegistry& registry,
                                               const std::function<void(Frame&&)>& onFrame) {
    std::size_t offset = 0;
    // offset never passes size, because each frame's length is checked to fit before offset
    // advances, so the subtraction cannot wrap.
    while (size - offset >= 4) {
        const std::uint32_t length = readUint32At(data + offset);
        // A length below 8 cannot hold its own length field and checksum; one running past the end
        // is a frame cut off mid-write. Both mark the recovery point rather than throw.
        if (length < minFrameLength || length > size - offset)
            return offset;
        const std::uint8_t* frame = data + offset;
        // The stored checksum is the frame's last 4 bytes.
        if (crc32Of(frame, length - 4) != readUint32At(frame + length - 4))
            return offset;

        // Everything between the length field and the checksum: key, then the value if any.
        BinaryReader reader(frame + 4, length - 8, registry);
        Frame parsed{readKey(reader), std::nullopt, offset, length};
        // A frame that ends right after its key is a deletion; any bytes left must form exactly
        // one value.
        if (reader.remaining() > 0)
            parsed.value = reader.readValue();
        onFrame(std::move(parsed));
        offset += length;
    }
    // Fewer than 4 bytes left: a torn length field when any are left at all.
    return offset == size ? std::nullopt : std::optional<std::uint64_t>(offset);
}

} // namespace tavo::boxstore
