#pragma once

#include <QtGlobal>

namespace tavo {

// The hidden entry to the server address dialog: ten taps on the logo, each within 2 s of the
// one before. A pause longer than that starts the count again.
class SecretConfigTapCounter {
public:
    static constexpr int tapsNeeded = 10;
    static constexpr qint64 resetAfterMs = 2000;

    // Counts a tap at `nowMs` (a monotonic clock); true when it opens the dialog, after which
    // the count starts again.
    bool tap(qint64 nowMs);
    // The page went away: nothing pending.
    void reset() { count_ = 0; }
    int count() const { return count_; }

private:
    int count_ = 0;
    qint64 lastTapMs_ = 0;
};

} // namespace tavo
