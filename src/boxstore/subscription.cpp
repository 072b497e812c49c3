/*
 * Ties a watch id to its registry through a weak pointer, so a cancel after the registry is gone
 * does nothing. Moves hand the id over and zero the source, and cancel clears both fields, so
 * destroying a moved-from or cancelled Subscription removes nothing.
 */
#include "boxstore/subscription.h"

#include "boxstore/watcher_registry.h"

#include <utility>

namespace tavo::boxstore {

Subscription::Subscription(std::weak_ptr<WatcherRegistry> registry, std::uint64_t id)
    : registry_(std::move(registry)), id_(id) {}

Subscription::~Subscription() {
    cancel();
}

Subscription::Subscription(Subscription&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        cancel();
        registry_ = std::move(other.registry_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Subscription::cancel() {
    if (auto registry = registry_.lock())
        registry->remove(id_);
    registry_.reset();
    id_ = 0;
}

bool Subscription::isActive() const {
    // The id counts as active only while the registry lives and still holds it.
    auto registry = registry_.lock();
    return registry && registry->contains(id_);
}

} // namespace tavo::boxstore
