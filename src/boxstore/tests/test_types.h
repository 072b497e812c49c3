/*
 * Defines two small record types for the store's tests and their adapters: Note is written as a
 * two-field record through RecordFields, and Color as a single raw byte. makeStore builds a
 * BoxStore over a folder with both adapters registered, so a test can write and read back
 * Value::record values of either type. note() wraps a Note in such a value.
 */
#pragma once

// Small record types of the store's own tests: a record with fields and a one-byte enumeration.

#include "boxstore/binary_reader.h"
#include "boxstore/binary_writer.h"
#include "boxstore/box_store.h"
#include "boxstore/record_fields.h"
#include "boxstore/type_adapter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tavo::boxstore::testing {

struct Note {
    std::string title;
    std::int64_t count = 0;
    bool operator==(const Note&) const = default;
};

enum class Color : std::uint8_t { red, green };

// Both identifiers must lie in 0 to 223 and differ from each other, or registerAdapter throws when
// makeStore registers them.
inline constexpr int noteTypeId = 7;  // tag 39
inline constexpr int colorTypeId = 8; // tag 40

class NoteAdapter : public TypeAdapter<Note> {
public:
    NoteAdapter() : TypeAdapter(noteTypeId) {}
    Note read(BinaryReader& reader) const override {
        const RecordFields fields = RecordFields::read(reader);
        // Field 0 is required and field 1 is optional, so a record written without field 1 reads
        // back with count 0.
        Note note{std::string(fields.requireText(0, "Note"))};
        if (const Value* count = fields.get(1))
            note.count = count->asInteger();
        return note;
    }
    void write(BinaryWriter& writer, const Note& note) const override {
        writer.writeFieldCount(2);
        writer.writeField(0, Value::text(note.title));
        writer.writeField(1, Value::integer(note.count));
    }
};

class ColorAdapter : public TypeAdapter<Color> {
public:
    ColorAdapter() : TypeAdapter(colorTypeId) {}
    // Reads exactly the one byte that write emits and casts it straight back to Color.
    Color read(BinaryReader& reader) const override { return static_cast<Color>(reader.readByte()); }
    void write(BinaryWriter& writer, const Color& color) const override {
        writer.writeByte(static_cast<std::uint8_t>(color));
    }
};

inline std::unique_ptr<BoxStore> makeStore(const std::string& folder) {
    auto store = std::make_unique<BoxStore>(folder);
    store->registerAdapter(std::make_unique<NoteAdapter>());
    store->registerAdapter(std::make_unique<ColorAdapter>());
    return store;
}

inline Value note(const std::string& title, std::int64_t count) {
    return Value::record(Note{title, count});
}

} // namespace tavo::boxstore::testing
