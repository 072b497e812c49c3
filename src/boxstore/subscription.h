#pragma once

#include <cstdint>
#include <memory>

namespace tavo::boxstore {

class WatcherRegistry;

// A watch on a box key; the callback is called until this object is destroyed or cancelled.
// It may outlive the box safely.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<WatcherRegistry> registry, std::uint64_t id);
    ~Subscription();
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void cancel();
    bool isActive() const;

private:
    std::weak_ptr<WatcherRegistry> registry_;
    std::uint64_t id_ = 0;
};

} // namespace tavo::boxstore
