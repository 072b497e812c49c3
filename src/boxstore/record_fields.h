#pragma once

#include "boxstore/value.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tavo::boxstore {

class BinaryReader;

// The fields of one record as read from its layout (field count, then index byte and tagged
// value per field), looked up by index. Unknown indices are simply never asked for; a later
// duplicate of an index wins.
class RecordFields {
public:
    static RecordFields read(BinaryReader& reader);

    // The field's value, or nullptr when the field is missing or null (both mean "use the
    // default").
    const Value* get(int index) const;
    // The field's value; throws BoxFormatError naming `recordName` when it is missing or null.
    const Value& require(int index, const char* recordName) const;

private:
    std::vector<std::pair<std::uint8_t, Value>> fields_;
};

} // namespace tavo::boxstore
