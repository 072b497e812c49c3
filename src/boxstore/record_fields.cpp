/*
 * Decodes the field list of one record and answers lookups by field index. read fills the first
 * eight fields into the inline array and the rest into the vector, keeping text fields as views
 * into the reader's bytes. find searches newest first, so a later duplicate index wins; get, text
 * and their require forms all build on find, and a text view becomes a Value only when get asks
 * for one.
 */
#include "boxstore/record_fields.h"

#include "boxstore/binary_reader.h"
#include "boxstore/box_store_error.h"
#include "boxstore/value_tag.h"

#include <string>

namespace tavo::boxstore {

RecordFields RecordFields::read(BinaryReader& reader) {
    RecordFields fields;
    // The count is one byte, so a record holds at most 255 fields.
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
        Field& field = fields.append();
        field.index = reader.readByte();
        // Peeking lets a text tag be consumed here and its bytes kept as a view, while every other
        // tag is left for readValue to decode in full.
        if (reader.peekByte() == static_cast<std::uint8_t>(ValueTag::text)) {
            reader.readByte();
            field.isText = true;
            field.text = reader.readTextView();
        } else {
            field.value = reader.readValue();
        }
    }
    return fields;
}

RecordFields::Field& RecordFields::append() {
    if (inlineCount_ < inlineCapacity)
        return inline_[inlineCount_++];
    return more_.emplace_back();
}

const RecordFields::Field* RecordFields::find(int index) const {
    const auto matches = [index](const Field& field) { return field.index == index; };
    const Field* found = nullptr;
    // The vector holds the fields read after the inline ones, so it is searched first, each from
    // its end.
    for (auto field = more_.rbegin(); !found && field != more_.rend(); ++field)
        found = matches(*field) ? &*field : nullptr;
    for (std::size_t i = inlineCount_; !found && i > 0; --i)
        found = matches(inline_[i - 1]) ? &inline_[i - 1] : nullptr;
    // A stored null counts as missing. Text fields are excluded because their value stays null
    // until get fills it.
    if (found && !found->isText && found->value.isNull())
        return nullptr;
    return found;
}

const Value* RecordFields::get(int index) const {
    const Field* field = find(index);
    if (!field)
        return nullptr;
    // value is mutable so this const lookup can keep the copy; later calls return the same Value
    // without copying again.
    if (field->isText && field->value.isNull())
        field->value = Value::text(std::string(field->text));
    return &field->value;
}

const Value& RecordFields::require(int index, const char* recordName) const {
    const Value* value = get(index);
    if (!value)
        throwMissing(index, recordName);
    return *value;
}

std::optional<std::string_view> RecordFields::text(int index) const {
    const Field* field = find(index);
    if (!field)
        return std::nullopt;
    if (!field->isText)
        field->value.asText(); // throws: the field holds another kind of value
    // A view into the frame's bytes, valid only as long as they are.
    return field->text;
}

std::string_view RecordFields::requireText(int index, const char* recordName) const {
    const auto value = text(index);
    if (!value)
        throwMissing(index, recordName);
    return *value;
}

void RecordFields::throwMissing(int index, const char* recordName) {
    throw BoxFormatError(std::string(recordName) + " is missing its required field " + std::to_string(index) + ".");
}

} // namespace tavo::boxstore
