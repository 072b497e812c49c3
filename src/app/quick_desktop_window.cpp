#include "app/quick_desktop_window.h"

#include "core/logging/step_trace.h"

#include <QEvent>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <utility>

namespace tavo {

QuickDesktopWindow::QuickDesktopWindow(QQuickWindow& window) : window_(&window) {
    window.installEventFilter(this);
    // Emitted on the render thread; delivered here through the event loop.
    connect(
        &window, &QQuickWindow::frameSwapped, this,
        [this] {
            framePresented_ = true;
            endFirstFrameWait();
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    if (lcStepTrace().isDebugEnabled())
        connect(&window, &QQuickWindow::frameSwapped, this, &trace::framePresented, Qt::DirectConnection);
}

QCoro::Task<void> QuickDesktopWindow::firstFrame(std::chrono::milliseconds limit) {
    if (framePresented_)
        co_return;
    // The limit is a timer of our own: QCoro's signal wait with a time-out keeps its connection
    // after the time has run out, and a frame presented later then touched the freed wait.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, this, &QuickDesktopWindow::endFirstFrameWait);
    giveUp.start(limit);
    waiting_ = true;
    co_await qCoro(this, &QuickDesktopWindow::firstFrameWaitOver);
}

void QuickDesktopWindow::endFirstFrameWait() {
    // Once per wait: the signal wait hears the signal through a queued call, and a second
    // emission (the limit running out and the frame arriving in the same turn of the event loop)
    // would reach the wait after it had ended and been freed.
    if (std::exchange(waiting_, false))
        Q_EMIT firstFrameWaitOver();
}

void QuickDesktopWindow::show() {
    if (!window_)
        return;
    window_->show();
    window_->raise();
}

void QuickDesktopWindow::focus() {
    if (window_)
        window_->requestActivate();
}

void QuickDesktopWindow::hide() {
    if (window_)
        window_->hide();
}

void QuickDesktopWindow::navigate(const QString& location) {
    if (navigator_)
        navigator_(location);
}

bool QuickDesktopWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close && preventClose_) {
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return DesktopWindow::eventFilter(watched, event);
}

} // namespace tavo
