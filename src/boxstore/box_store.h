#pragma once

#include "boxstore/box.h"
#include "boxstore/type_adapter.h"
#include "boxstore/type_registry.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tavo::boxstore {

// The box store of one folder: the registered type adapters and the open boxes. Box files are
// "<folder>/<name>.box", with "<name>.lock" beside them while open and "<name>.boxc" while a
// compaction runs. Boxes stay open for the life of the store.
class BoxStore {
public:
    static constexpr const char* boxFileExtension = ".box";
    static constexpr const char* compactionFileExtension = ".boxc";
    static constexpr const char* lockFileExtension = ".lock";

    // `folder` is created (with its parents) when the first box opens.
    explicit BoxStore(std::string folder);
    ~BoxStore();
    BoxStore(const BoxStore&) = delete;
    BoxStore& operator=(const BoxStore&) = delete;

    // Throws BoxStoreError "There is already a TypeAdapter for typeId N." for an identifier in use.
    void registerAdapter(std::unique_ptr<TypeAdapterBase> adapter);
    const TypeRegistry& registry() const { return registry_; }

    // Opens the box (its name lower-cased), or returns it when this store has it open already.
    // Throws BoxLockedError when another process or store has it open, BoxFormatError or
    // UnknownTypeError when its file cannot be read, BoxIoError when a system call fails.
    Box& openBox(const std::string& name);
    // An open box; throws BoxStoreError when this store has not opened it.
    Box& box(const std::string& name) const;
    bool isBoxOpen(const std::string& name) const;

    const std::string& folder() const { return folder_; }
    Box::Paths pathsOf(const std::string& name) const;

    // Receives notes that are not failures: a cut-off torn tail, a failed automatic compaction,
    // a throwing watch callback, unexpected lock file content.
    void setDiagnosticHandler(Box::Diagnostics handler) { diagnostics_ = std::move(handler); }

private:
    std::string folder_;
    TypeRegistry registry_;
    Box::Diagnostics diagnostics_;
    std::map<std::string, std::unique_ptr<Box>> boxes_;
};

} // namespace tavo::boxstore
