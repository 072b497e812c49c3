/*
 * Holds each watcher as a shared record that is indexed two ways: by id for cancellation, and by
 * key in a multimap for delivery. remove marks the record inactive before dropping both entries.
 * notify copies the key's watchers before calling any of them, so a callback that cancels another
 * watcher stops that watcher's call, even though the copy still holds it.
 */
#include "boxstore/watcher_registry.h"

#include <exception>

namespace tavo::boxstore {

std::uint64_t WatcherRegistry::add(BoxKey key, Callback callback) {
    // Ids start at 1 and only increase, so an id that has been removed is never handed out again.
    const std::uint64_t id = nextId_++;
    auto watcher = std::make_shared<Watcher>(Watcher{id, key, std::move(callback)});
    watchers_.emplace(id, watcher);
    byKey_.emplace(std::move(key), std::move(watcher));
    return id;
}

void WatcherRegistry::remove(std::uint64_t id) {
    const auto found = watchers_.find(id);
    if (found == watchers_.end())
        return;
    const auto watcher = found->second;
    // The inactive flag is what notify checks, because a copy taken earlier may still hold this
    // record.
    watcher->active = false;
    watchers_.erase(found);
    // Several watchers can share a key, so only the entry holding this exact record is erased.
    auto [first, last] = byKey_.equal_range(watcher->key);
    for (auto it = first; it != last; ++it) {
        if (it->second == watcher) {
            byKey_.erase(it);
            break;
        }
    }
}

bool WatcherRegistry::contains(std::uint64_t id) const {
    return watchers_.contains(id);
}

void WatcherRegistry::notify(const BoxEvent& event, const std::function<void(const std::string&)>& onFailure) const {
    // Returns early when no key is watched at all, without building a copy.
    if (byKey_.empty())
        return;
    // A copy, so callbacks may subscribe or cancel while we iterate.
    std::vector<std::shared_ptr<Watcher>> targets;
    auto [first, last] = byKey_.equal_range(event.key);
    for (auto it = first; it != last; ++it)
        targets.push_back(it->second);
    for (const auto& watcher : targets) {
        if (!watcher->active)
            continue;
        try {
            watcher->callback(event);
        } catch (const std::exception& error) {
            onFailure(error.what());
        } catch (...) {
            onFailure("unknown exception");
        }
    }
}

} // namespace tavo::boxstore
