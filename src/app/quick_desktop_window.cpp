#include "app/quick_desktop_window.h"

#include <QEvent>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace tavo {

QuickDesktopWindow::QuickDesktopWindow(QQuickWindow& window) : window_(&window) {
    window.installEventFilter(this);
    // Emitted on the render thread; delivered here through the event loop.
    connect(
        &window, &QQuickWindow::frameSwapped, this,
        [this] {
            framePresented_ = true;
            Q_EMIT firstFrameWaitOver();
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

QCoro::Task<void> QuickDesktopWindow::firstFrame(std::chrono::milliseconds limit) {
    if (framePresented_)
        co_return;
    // The wait is on a timer that lives only as long as the wait, and the frame ends it through
    // that timer: QCoro resumes through a queued call to the object it waits on, so an end that
    // came twice (the limit and the frame at the same moment on a busy machine) queued a second
    // resumption of the finished wait, which crashed the app at start-up. With the timer, the
    // second one goes with it. (QCoro's own time-out left its connection behind likewise.)
    QTimer over;
    over.setSingleShot(true);
    connect(this, &QuickDesktopWindow::firstFrameWaitOver, &over, [&over] { over.start(0); });
    over.start(limit);
    co_await qCoro(&over, &QTimer::timeout);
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
