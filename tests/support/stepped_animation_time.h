#pragma once

#include <QAnimationDriver>

namespace tavo::test {

// Animation time that moves only when the test says so.
class SteppedAnimationTime : public QAnimationDriver {
public:
    SteppedAnimationTime() { install(); }
    ~SteppedAnimationTime() override { uninstall(); }
    qint64 elapsed() const override { return now_; }
    void step(qint64 ms) {
        now_ += ms;
        advance();
    }

private:
    qint64 now_ = 0;
};

} // namespace tavo::test
