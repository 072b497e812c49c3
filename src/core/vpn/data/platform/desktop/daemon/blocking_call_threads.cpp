/*
 * Keeps each blocking call's thread in a list guarded by a mutex. A thread sets its shared flag
 * once its work returns. start() joins and drops every flagged entry before it adds the new one,
 * so the list holds only calls that are running or have just ended.
 */
#include "core/vpn/data/platform/desktop/daemon/blocking_call_threads.h"

namespace tavo::vpn {

BlockingCallThreads& BlockingCallThreads::instance() {
    static BlockingCallThreads threads;
    return threads;
}

BlockingCallThreads::~BlockingCallThreads() {
    waitForAll();
}

void BlockingCallThreads::start(std::function<void()> work) {
    // The flag is shared because the thread sets it after its Call entry has been moved into the
    // list.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), finished] {
        work();
        finished->store(true);
    });
    std::lock_guard lock(mutex_);
    joinFinished();
    calls_.push_back(Call{std::move(thread), std::move(finished)});
}

void BlockingCallThreads::waitForAll() {
    // The list is taken out under the lock and joined outside it, so a call that starts in the
    // meantime never waits on the mutex. Such a call goes into the emptied member list, and this
    // wait does not join it.
    std::list<Call> calls;
    {
        std::lock_guard lock(mutex_);
        calls.swap(calls_);
    }
    for (Call& call : calls) {
        if (call.thread.joinable())
            call.thread.join();
    }
}

std::size_t BlockingCallThreads::pending() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

void BlockingCallThreads::joinFinished() {
    // A finished call's thread has only its return left: joining it does not wait.
    for (auto call = calls_.begin(); call != calls_.end();) {
        if (!call->finished->load()) {
            ++call;
            continue;
        }
        call->thread.join();
        call = calls_.erase(call);
    }
}

} // namespace tavo::vpn
