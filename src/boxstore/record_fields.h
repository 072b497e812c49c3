#pragma once

#include "boxstore/value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavo::boxstore {

class BinaryReader;

// The fields of one record as read from its layout (field count, then index byte and tagged
// value per field), looked up by index. Unknown indices are simply never asked for; a later
// duplicate of an index wins. Every field is decoded when the record is read (so a value of an
// unknown type fails the read), but text fields stay views into the frame's bytes until asked
// for: an adapter that converts them into its own string type then copies each text once.
// A RecordFields object must not outlive the bytes its reader reads.
class RecordFields {
public:
    static RecordFields read(BinaryReader& reader);

    // The field's value, or nullptr when the field is missing or null (both mean "use the
    // default").
    const Value* get(int index) const;
    // The field's value; throws BoxFormatError naming `recordName` when it is missing or null.
    const Value& require(int index, const char* recordName) const;

    // A text field's UTF-8 bytes, or nothing when the field is missing or null; throws
    // BoxFormatError when the field holds another kind of value.
    std::optional<std::string_view> text(int index) const;
    // The same for a required text field.
    std::string_view requireText(int index, const char* recordName) const;

private:
    struct Field {
        std::uint8_t index = 0;
        bool isText = false;
        std::string_view text;
        // For text fields: made from `text` when get() asks for it.
        mutable Value value;
    };
    // Records of the app have a handful of fields: those live inside the object.
    static constexpr std::size_t inlineCapacity = 8;

    // The next free field, default-initialised (filled in place: a Value is costly to move).
    Field& append();
    // The latest field with this index unless it is missing or null.
    const Field* find(int index) const;
    [[noreturn]] static void throwMissing(int index, const char* recordName);

    std::array<Field, inlineCapacity> inline_;
    std::vector<Field> more_;
    std::size_t inlineCount_ = 0;
};

} // namespace tavo::boxstore
