#pragma once

#include <algorithm>
#include <chrono>
#include <exception>

namespace tavo {

// How often and how late a failing build of a state holder is tried again: up to maxRetries
// more attempts, the n-th after base × 2^(n−1), never more than cap. A programming error fails
// the same way every time, so it is never tried again.
struct RetryPolicy {
    int maxRetries = 10;
    std::chrono::milliseconds base{200};
    std::chrono::milliseconds cap{6400};

    std::chrono::milliseconds delayBefore(int retry) const {
        auto delay = base;
        for (int i = 1; i < retry && delay < cap; ++i)
            delay *= 2;
        return std::min(delay, cap);
    }

    // False for a programming error: a broken precondition (std::logic_error and its kin), an
    // empty optional or variant read, a bad cast or an empty function called.
    static bool retries(std::exception_ptr failure);
};

} // namespace tavo
