#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace tavo::vpn {

// The threads that run blocking calls for the main event loop (runBlocking). None is ever
// detached: a finished one is joined when the next call starts or when the calls are waited for,
// and whatever is still running when the process ends is waited for before static destruction
// goes on, so no thread outlives the objects it uses.
class BlockingCallThreads {
public:
    static BlockingCallThreads& instance();
    ~BlockingCallThreads();

    // Runs `work` on a thread of its own.
    void start(std::function<void()> work);
    // Waits until every call has ended and joins its thread (for the end of the process).
    void waitForAll();
    // Calls whose thread has not been joined yet.
    std::size_t pending() const;

private:
    struct Call {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void joinFinished();

    mutable std::mutex mutex_;
    std::list<Call> calls_;
};

} // namespace tavo::vpn
