#pragma once

#include "boxstore/box_event.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavo::boxstore {

// The watch callbacks of one box, by key. A callback may cancel any subscription (its own
// included) while events are delivered.
class WatcherRegistry {
public:
    using Callback = std::function<void(const BoxEvent&)>;

    std::uint64_t add(BoxKey key, Callback callback);
    void remove(std::uint64_t id);
    bool contains(std::uint64_t id) const;
    bool empty() const { return watchers_.empty(); }
    bool watches(const BoxKey& key) const { return !byKey_.empty() && byKey_.contains(key); }

    // Calls every callback watching the event's key that is still subscribed. A callback that
    // throws is reported to `onFailure` and does not keep the others from their event.
    void notify(const BoxEvent& event, const std::function<void(const std::string&)>& onFailure) const;

private:
    struct Watcher {
        std::uint64_t id;
        BoxKey key;
        Callback callback;
        bool active = true;
    };

    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Watcher>> watchers_;
    std::multimap<BoxKey, std::shared_ptr<Watcher>> byKey_;
};

} // namespace tavo::boxstore
