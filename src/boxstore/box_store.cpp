/*
 * Turns box names into files of one folder and keeps the boxes this store has open. Each name is
 * lower-cased and checked before it becomes part of a path, so "Notes" and "notes" reach the same
 * Box and the same files. openBox creates the folder, builds the Box from the three paths and
 * caches it in boxes_ under the normalised name; box and isBoxOpen only look in that cache and
 * never open anything.
 */
#include "boxstore/box_store.h"

#include "boxstore/box_store_error.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tavo::boxstore {

namespace {
std::string withoutTrailingSlash(std::string folder) {
    // A lone "/" is kept so the root folder does not become an empty string; "data//" becomes
    // "data".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string boxNameOf(const std::string& name) {
    std::string lower = name;
    // Lower-cases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching
    // std::tolower as negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The name becomes a file name in the store's folder and nothing else.
    if (lower.empty() || lower == "." || lower == ".." ||
        lower.find_first_of(std::string("/\0", 2)) != std::string::npos)
        throw BoxStoreError("Invalid box name \"" + name + "\".");
    return lower;
}

void createFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw BoxIoError("Could not create the folder " + folder, error.value());
}
} // namespace

BoxStore::BoxStore(std::string folder) : folder_(withoutTrailingSlash(std::move(folder))) {}

BoxStore::~BoxStore() = default;

void BoxStore::registerAdapter(std::unique_ptr<TypeAdapterBase> adapter) {
    registry_.registerAdapter(std::move(adapter));
}

Box::Paths BoxStore::pathsOf(const std::string& name) const {
    // Every path is built from the normalised name, so pathsOf gives the same files whatever the
    // casing of `name`.
    const std::string base = folder_ + "/" + boxNameOf(name);
    return Box::Paths{base + boxFileExtension, base + compactionFileExtension, base + lockFileExtension};
}

Box& BoxStore::openBox(const std::string& name) {
    const std::string boxName = boxNameOf(name);
    // A repeat open returns the cached Box and creates nothing.
    if (auto found = boxes_.find(boxName); found != boxes_.end())
        return *found->second;
    // The folder is made only when a box that is not yet open is opened, so constructing the store
    // alone writes nothing to disk.
    createFolder(folder_);
    auto box = std::make_unique<Box>(boxName, pathsOf(boxName), registry_, diagnostics_);
    // emplace cannot find the name already present here, so `.first` is the newly inserted Box.
    return *boxes_.emplace(boxName, std::move(box)).first->second;
}

Box& BoxStore::box(const std::string& name) const {
    const auto found = boxes_.find(boxNameOf(name));
    if (found == boxes_.end())
        throw BoxStoreError("Box \"" + name + "\" is not open.");
    return *found->second;
}

bool BoxStore::isBoxOpen(const std::string& name) const {
    return boxes_.contains(boxNameOf(name));
}

} // namespace tavo::boxstore
