#include "boxstore/record_fields.h"

#include "boxstore/binary_reader.h"
#include "boxstore/box_store_error.h"

namespace tavo::boxstore {

RecordFields RecordFields::read(BinaryReader& reader) {
    RecordFields fields;
    const int count = reader.readByte();
    fields.fields_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::uint8_t index = reader.readByte();
        fields.fields_.emplace_back(index, reader.readValue());
    }
    return fields;
}

const Value* RecordFields::get(int index) const {
    for (auto field = fields_.rbegin(); field != fields_.rend(); ++field) {
        if (field->first == index)
            return field->second.isNull() ? nullptr : &field->second;
    }
    return nullptr;
}

const Value& RecordFields::require(int index, const char* recordName) const {
    const Value* value = get(index);
    if (!value)
        throw BoxFormatError(std::string(recordName) + " is missing its required field " + std::to_string(index) +
                             ".");
    return *value;
}

} // namespace tavo::boxstore
