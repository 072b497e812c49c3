/*
 * Counts down a one-time-code wait against a stored end time. start fixes the end from the clock,
 * and the one-second timer calls tick to recompute the seconds left. When zero is reached, stop
 * halts the timer and clears the end.
 */
#include "features/auth_ui/application/otp_countdown.h"

namespace tavo {

OtpCountdown::OtpCountdown(QObject* parent, Clock clock)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &OtpCountdown::tick);
}

int OtpCountdown::secondsLeft(const QDateTime& end, const QDateTime& now) {
    if (!end.isValid())
        return 0;
    const qint64 left = now.msecsTo(end);
    // Truncates: 59999 ms left gives 59, and 500 ms gives 0, which makes tick call stop.
    return left <= 0 ? 0 : int(left / 1000);
}

void OtpCountdown::start(int seconds) {
    end_ = clock_().addSecs(seconds);
    // Shows the full count at once instead of waiting for the first tick a second later.
    setSeconds(seconds);
    timer_.start();
}

void OtpCountdown::stop() {
    timer_.stop();
    end_ = QDateTime();
    setSeconds(0);
}

void OtpCountdown::tick() {
    const int left = secondsLeft(end_, clock_());
    if (left <= 0) {
        stop();
        return;
    }
    setSeconds(left);
}

void OtpCountdown::setSeconds(int seconds) {
    // Emits only on a real change, so ticks that land within the same second stay silent.
    if (seconds == seconds_)
        return;
    seconds_ = seconds;
    Q_EMIT secondsChanged();
}

} // namespace tavo
