#pragma once

#include <any>
#include <typeindex>
#include <typeinfo>

namespace tavo::boxstore {

class BinaryReader;
class BinaryWriter;

// Reads and writes the records of one C++ type. The type identifier (0 to 223) is what the box
// file names the type by; the byte on disk is the identifier + 32.
class TypeAdapterBase {
public:
    explicit TypeAdapterBase(int typeId) : typeId_(typeId) {}
    virtual ~TypeAdapterBase() = default;
    TypeAdapterBase(const TypeAdapterBase&) = delete;
    TypeAdapterBase& operator=(const TypeAdapterBase&) = delete;

    int typeId() const { return typeId_; }
    virtual std::type_index type() const = 0;
    virtual std::any readAny(BinaryReader& reader) const = 0;
    virtual void writeAny(BinaryWriter& writer, const std::any& object) const = 0;

private:
    int typeId_;
};

// The adapter of records of type T: subclasses implement `read` and `write` of the payload that
// follows the record's tag.
template <class T>
class TypeAdapter : public TypeAdapterBase {
public:
    using TypeAdapterBase::TypeAdapterBase;

    virtual T read(BinaryReader& reader) const = 0;
    virtual void write(BinaryWriter& writer, const T& object) const = 0;

    std::type_index type() const final { return typeid(T); }
    std::any readAny(BinaryReader& reader) const final { return std::any(read(reader)); }
    void writeAny(BinaryWriter& writer, const std::any& object) const final {
        write(writer, std::any_cast<const T&>(object));
    }
};

} // namespace tavo::boxstore
