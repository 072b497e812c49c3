/*
 * Runs TunnelManager::create and descriptor closes on a separate thread and hands results back to
 * the sd-event loop. create and dispose queue work under mutex_ and wake the thread through work_.
 * The thread puts each finished creation on finished_ and writes to an eventfd that the loop
 * watches. onFinished then calls deliver on the loop, which takes every waiting result and runs
 * its callback. The destructor stops the thread before detaching from the loop.
 */
#include "tunnel/tunnel_worker.h"

#include "tunnel/tunnel_error.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tavo::daemon {

TunnelWorker::TunnelWorker(sd_event* event) : wakeLoop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wakeLoop_)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    const int result = sd_event_add_io(event, &source_, wakeLoop_.get(), EPOLLIN, &TunnelWorker::onFinished, this);
    if (result < 0)
        throw std::system_error(-result, std::generic_category(), "sd_event_add_io(eventfd)");
    // The thread starts last, after wakeLoop_ and source_ exist, because run writes to wakeLoop_.
    thread_ = std::thread([this] { run(); });
}

TunnelWorker::~TunnelWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    // The join comes before the source is disabled, so no write can land after the loop stops
    // watching. The source is disabled before wakeLoop_ is closed with the members.
    thread_.join();
    sd_event_source_disable_unref(source_);
}

void TunnelWorker::create(std::optional<int32_t> preferredUnit, Done done) {
    {
        std::lock_guard lock(mutex_);
        creations_.push_back({preferredUnit, std::move(done)});
    }
    work_.notify_one();
}

void TunnelWorker::dispose(UniqueFd fd) {
    if (!fd)
        return;
    {
        std::lock_guard lock(mutex_);
        disposals_.push_back(std::move(fd));
    }
    work_.notify_one();
}

void TunnelWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Once stopping_ is set the wait no longer blocks, so the loop keeps draining disposals
        // until both queues are empty.
        work_.wait(lock, [this] { return stopping_ || !creations_.empty() || !disposals_.empty(); });
        if (stopping_)
            creations_.clear(); // nobody would take them
        // A creation always takes precedence: after each one the loop starts over, so disposals
        // run only while no creation waits.
        if (!creations_.empty()) {
            Creation creation = std::move(creations_.front());
            creations_.pop_front();
            // The lock is released around the kernel work, so create and dispose on the loop never
            // wait for it.
            lock.unlock();
            TunnelResult result;
            try {
                result.device = tunnels_.create(creation.preferredUnit);
            } catch (const TunnelError& error) {
                result.error = error.what();
            }
            lock.lock();
            finished_.push_back({std::move(result), std::move(creation.done)});
            const uint64_t one = 1;
            // Each write adds 1 to the eventfd counter and makes it readable; several results can
            // be pending behind one wakeup.
            [[maybe_unused]] const ssize_t written = ::write(wakeLoop_.get(), &one, sizeof(one));
            continue;
        }
        if (!disposals_.empty()) {
            UniqueFd fd = std::move(disposals_.front());
            disposals_.pop_front();
            lock.unlock();
            // The close happens here, off the loop and outside the lock.
            fd.reset();
            lock.lock();
            continue;
        }
        if (stopping_)
            return;
    }
}

int TunnelWorker::onFinished(sd_event_source*, int, uint32_t, void* userdata) {
    static_cast<TunnelWorker*>(userdata)->deliver();
    return 0;
}

void TunnelWorker::deliver() {
    uint64_t count = 0;
    // One read resets the counter: if three results arrived first, the counter is 3, a single read
    // clears it, and the swap below takes all three.
    [[maybe_unused]] const ssize_t drained = ::read(wakeLoop_.get(), &count, sizeof(count));
    std::deque<Finished> finished;
    {
        std::lock_guard lock(mutex_);
        finished.swap(finished_);
    }
    // Callbacks run after the lock is released, so a callback can call create or dispose without
    // deadlocking on mutex_.
    for (Finished& each : finished)
        each.done(std::move(each.result));
}

} // namespace tavo::daemon
