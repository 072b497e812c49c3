/*
 * Implements Value's factories and checked accessors over a variant whose alternative index
 * matches Kind. Each factory starts from a null Value and assigns one alternative. Each accessor
 * uses get_if and, on a mismatch, throws a BoxFormatError that names the expected kind and the
 * actual one from describeKind. typeNameOf demangles type names for those messages and falls back
 * to the raw name.
 */
#include "boxstore/value.h"

#include "boxstore/box_store_error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace tavo::boxstore {

std::string typeNameOf(std::type_index type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the unique_ptr frees it with std::free.
    // On failure the status is non-zero and the mangled name is returned instead.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                          &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

Value Value::integer(std::int64_t number) {
    Value value;
    value.data_ = number;
    return value;
}

Value Value::floating(double number) {
    Value value;
    value.data_ = number;
    return value;
}

Value Value::boolean(bool flag) {
    Value value;
    value.data_ = flag;
    return value;
}

Value Value::text(std::string utf8) {
    Value value;
    value.data_ = std::move(utf8);
    return value;
}

Value Value::list(List elements) {
    Value value;
    value.data_ = std::move(elements);
    return value;
}

Value Value::dateTime(DateTime time) {
    Value value;
    value.data_ = time;
    return value;
}

// Wraps an object that is already type-erased, such as the result of an adapter's readAny, without
// needing its static type.
Value Value::recordFromAny(std::any object) {
    Value value;
    value.data_ = Record{std::move(object)};
    return value;
}

// There is no conversion between kinds: asking an integer Value for asDouble throws, and so does
// asking a double Value for asInteger.
std::int64_t Value::asInteger() const {
    if (const auto* number = std::get_if<std::int64_t>(&data_))
        return *number;
    // throwKindMismatch is declared noreturn, so no return statement is needed after it.
    throwKindMismatch("integer");
}

double Value::asDouble() const {
    if (const auto* number = std::get_if<double>(&data_))
        return *number;
    throwKindMismatch("double");
}

bool Value::asBool() const {
    if (const auto* flag = std::get_if<bool>(&data_))
        return *flag;
    throwKindMismatch("boolean");
}

const std::string& Value::asText() const {
    if (const auto* utf8 = std::get_if<std::string>(&data_))
        return *utf8;
    throwKindMismatch("text");
}

const Value::List& Value::asList() const {
    if (const auto* elements = std::get_if<List>(&data_))
        return *elements;
    throwKindMismatch("list");
}

DateTime Value::asDateTime() const {
    if (const auto* time = std::get_if<DateTime>(&data_))
        return *time;
    throwKindMismatch("date-time");
}

const std::any& Value::asAnyRecord() const {
    if (const auto* record = std::get_if<Record>(&data_))
        return record->object;
    throwKindMismatch("record");
}

std::string Value::describeKind() const {
    // Kind comes from the variant index, so record is the only case that leaves the switch and
    // reaches the type name below.
    switch (kind()) {
    case Kind::null:
        return "null";
    case Kind::integer:
        return "integer";
    case Kind::floating:
        return "double";
    case Kind::boolean:
        return "boolean";
    case Kind::text:
        return "text";
    case Kind::list:
        return "list";
    case Kind::dateTime:
        return "date-time";
    case Kind::record:
        break;
    }
    // For example, a Note record reads "record tavo::boxstore::testing::Note".
    return "record " + typeNameOf(std::get<Record>(data_).object.type());
}

void Value::throwKindMismatch(const char* expected) const {
    throw BoxFormatError(std::string("Expected a value of kind ") + expected + ", found " + describeKind() + ".");
}

void Value::throwRecordMismatch(const std::type_info& expected) const {
    throw BoxFormatError("Expected a record " + typeNameOf(expected) + ", found " + describeKind() + ".");
}

} // namespace tavo::boxstore
