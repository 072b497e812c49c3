/*
 * Counts logo taps towards the hidden dialog, starting again after a pause of 2 s or more and
 * after each success.
 */
#include "features/auth_ui/application/secret_config_tap_counter.h"

namespace tavo {

bool SecretConfigTapCounter::tap(qint64 nowMs) {
    // Taps exactly 2000 ms apart already reset the count.
    if (count_ > 0 && nowMs - lastTapMs_ >= resetAfterMs)
        count_ = 0;
    lastTapMs_ = nowMs;
    if (++count_ < tapsNeeded)
        return false;
    count_ = 0;
    return true;
}

} // namespace tavo
