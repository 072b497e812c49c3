/*
 * Each registered adapter is owned in an array slot indexed by its type identifier, and a second
 * map points from its C++ type to that same adapter. registerAdapter checks the range and both
 * uniqueness rules before inserting anything, so a rejected adapter leaves both lookups unchanged.
 */
#include "boxstore/type_registry.h"

#include "boxstore/box_store_error.h"
#include "boxstore/value.h"

namespace tavo::boxstore {

void TypeRegistry::registerAdapter(std::unique_ptr<TypeAdapterBase> adapter) {
    const int typeId = adapter->typeId();
    if (typeId < 0 || typeId > maxTypeId)
        throw BoxStoreError("TypeId " + std::to_string(typeId) + " not allowed. Type ids must be between 0 and " +
                            std::to_string(maxTypeId) + ".");
    if (byId_[static_cast<std::size_t>(typeId)])
        throw BoxStoreError("There is already a TypeAdapter for typeId " + std::to_string(typeId) + ".");
    if (byType_.contains(adapter->type()))
        throw BoxStoreError("There is already a TypeAdapter for type " + typeNameOf(adapter->type()) + ".");
    // The map takes the raw pointer before ownership moves into the array. The pointer stays valid
    // for as long as the registry holds the slot.
    byType_.emplace(adapter->type(), adapter.get());
    byId_[static_cast<std::size_t>(typeId)] = std::move(adapter);
}

const TypeAdapterBase* TypeRegistry::findById(int typeId) const {
    // An identifier out of range, such as -1 or 224, returns null instead of indexing past the
    // array.
    if (typeId < 0 || typeId > maxTypeId)
        return nullptr;
    return byId_[static_cast<std::size_t>(typeId)].get();
}

const TypeAdapterBase* TypeRegistry::findByType(std::type_index type) const {
    const auto found = byType_.find(type);
    return found == byType_.end() ? nullptr : found->second;
}

} // namespace tavo::boxstore
