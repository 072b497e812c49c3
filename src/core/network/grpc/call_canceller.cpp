/*
 * Keeps cancellation handlers until cancel(), which runs each once; a handler registered later
 * runs immediately.
 */
#include "core/network/grpc/call_canceller.h"

namespace tavo {

void CallCanceller::cancel() {
    if (cancelled_)
        return;
    // Set before the handlers run, so a nested cancel() returns at once.
    cancelled_ = true;
    auto handlers = std::move(handlers_);
    handlers_.clear();
    for (auto& handler : handlers)
        handler();
}

void CallCanceller::onCancel(std::function<void()> handler) {
    if (cancelled_) {
        handler();
        return;
    }
    handlers_.push_back(std::move(handler));
}

} // namespace tavo
