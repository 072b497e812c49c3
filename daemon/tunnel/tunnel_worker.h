#pragma once

#include "linux/unique_fd.h"
#include "tunnel/tunnel_manager.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sd_event;
struct sd_event_source;

namespace tavo::daemon {

// What a creation gave: the device, or the TunnelError text.
struct TunnelResult {
    std::optional<TunDevice> device;
    std::string error;
};

// Makes tunnel devices and closes their descriptors on a thread of its own. Both wait for the
// kernel's network configuration lock, and the close of a device's last descriptor holds it while
// the device is unregistered (tens of milliseconds): on the event loop, a client that asks for many
// devices and never takes them would keep every other client waiting. Creations go before closes.
// The thread shares nothing with the loop but the two queues; results come back on the loop.
class TunnelWorker {
public:
    using Done = std::function<void(TunnelResult)>;

    // Throws std::system_error when the loop cannot be told of results.
    explicit TunnelWorker(sd_event* event);
    // Waits for the work already queued; results not yet delivered are closed.
    ~TunnelWorker();
    TunnelWorker(const TunnelWorker&) = delete;
    TunnelWorker& operator=(const TunnelWorker&) = delete;

    // done runs on the loop, never before create has returned.
    void create(std::optional<int32_t> preferredUnit, Done done);
    // Closes fd off the loop.
    void dispose(UniqueFd fd);

private:
    struct Creation {
        std::optional<int32_t> preferredUnit;
        Done done;
    };
    struct Finished {
        TunnelResult result;
        Done done;
    };

    static int onFinished(sd_event_source* source, int fd, uint32_t revents, void* userdata);
    void deliver();
    void run();

    UniqueFd wakeLoop_; // an eventfd: readable when results wait
    sd_event_source* source_ = nullptr;
    TunnelManager tunnels_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<Creation> creations_;
    std::deque<UniqueFd> disposals_;
    std::deque<Finished> finished_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tavo::daemon
