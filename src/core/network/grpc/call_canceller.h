#pragma once

#include <functional>
#include <vector>

namespace tavo {

// The caller's handle for abandoning a call. Cancelling runs every registered handler once;
// a handler registered after the cancellation runs at once. Main thread only.
class CallCanceller {
public:
    void cancel();
    bool isCancelled() const { return cancelled_; }
    void onCancel(std::function<void()> handler);

private:
    bool cancelled_ = false;
    std::vector<std::function<void()>> handlers_;
};

} // namespace tavo
