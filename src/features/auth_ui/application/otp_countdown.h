#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

namespace tavo {

// The one-time-code countdown: runs to an end time on the wall clock, so a suspended laptop does
// not stretch it; a timer only refreshes the seconds shown.
class OtpCountdown : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int defaultSeconds = 60;

    explicit OtpCountdown(QObject* parent = nullptr, Clock clock = {});

    // Whole seconds left from `now` until `end`, truncated; 0 once the end is reached.
    static int secondsLeft(const QDateTime& end, const QDateTime& now);

    void start(int seconds = defaultSeconds);
    void stop();
    int seconds() const { return seconds_; }
    bool isRunning() const { return seconds_ > 0; }
    // Recomputes the seconds shown from the clock (the timer calls it every second).
    void tick();

Q_SIGNALS:
    void secondsChanged();

private:
    void setSeconds(int seconds);

    Clock clock_;
    QTimer timer_;
    QDateTime end_;
    int seconds_ = 0;
};

} // namespace tavo
