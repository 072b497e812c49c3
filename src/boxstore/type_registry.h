#pragma once

#include "boxstore/type_adapter.h"

#include <array>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace tavo::boxstore {

// The registered adapters, found by type identifier (reading) or by C++ type (writing).
class TypeRegistry {
public:
    static constexpr int maxTypeId = 223;
    // The tag byte of a record is its type identifier plus this offset.
    static constexpr int recordTagOffset = 32;

    // Throws BoxStoreError for an identifier out of range or already in use, or for a C++ type
    // that already has an adapter.
    void registerAdapter(std::unique_ptr<TypeAdapterBase> adapter);

    const TypeAdapterBase* findById(int typeId) const;
    const TypeAdapterBase* findByType(std::type_index type) const;

private:
    std::array<std::unique_ptr<TypeAdapterBase>, maxTypeId + 1> byId_;
    std::unordered_map<std::type_index, const TypeAdapterBase*> byType_;
};

} // namespace tavo::boxstore
