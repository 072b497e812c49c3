#pragma once

#include "boxstore/date_time.h"

#include <any>
#include <cstdint>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <variant>
#include <vector>

namespace tavo::boxstore {

// The readable name of a C++ type, for error messages ("tavo::AppSettings").
std::string typeNameOf(std::type_index type);

// One tagged value of a box: null, integer, double, boolean, UTF-8 text, generic list,
// date-time, or a record of a registered adapter (held type-erased, written by its adapter).
class Value {
public:
    using List = std::vector<Value>;
    enum class Kind { null, integer, floating, boolean, text, list, dateTime, record };

    Value() = default;
    static Value integer(std::int64_t number);
    static Value floating(double number);
    static Value boolean(bool flag);
    static Value text(std::string utf8);
    static Value list(List elements);
    static Value dateTime(DateTime time);
    template <class T>
    static Value record(T object) {
        Value value;
        value.data_ = Record{std::any(std::move(object))};
        return value;
    }
    static Value recordFromAny(std::any object);

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // Each accessor throws BoxFormatError when the value is of another kind.
    std::int64_t asInteger() const;
    double asDouble() const;
    bool asBool() const;
    const std::string& asText() const;
    const List& asList() const;
    DateTime asDateTime() const;
    const std::any& asAnyRecord() const;

    template <class T>
    bool holdsRecord() const {
        const auto* record = std::get_if<Record>(&data_);
        return record && record->object.type() == typeid(T);
    }
    template <class T>
    const T& asRecord() const {
        const T* object = std::any_cast<T>(&asAnyRecord());
        if (!object)
            throwRecordMismatch(typeid(T));
        return *object;
    }

    // What an error message shows of the value's kind ("text", "record tavo::AppSettings").
    std::string describeKind() const;

private:
    struct Record {
        std::any object;
    };
    [[noreturn]] void throwKindMismatch(const char* expected) const;
    [[noreturn]] void throwRecordMismatch(const std::type_info& expected) const;

    // The order of the alternatives follows Kind.
    std::variant<std::monostate, std::int64_t, double, bool, std::string, List, DateTime, Record> data_;
};

} // namespace tavo::boxstore
