#include "app/quick_desktop_window.h"

#include <QEvent>
#include <qcoro/qcorosignal.h>

namespace tavo {

QuickDesktopWindow::QuickDesktopWindow(QQuickWindow& window) : window_(&window) {
    window.installEventFilter(this);
    // Emitted on the render thread; delivered here through the event loop.
    connect(
        &window, &QQuickWindow::frameSwapped, this,
        [this] {
            framePresented_ = true;
            Q_EMIT firstFramePresented();
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

QCoro::Task<void> QuickDesktopWindow::firstFrame(std::chrono::milliseconds limit) {
    if (!framePresented_)
        co_await qCoro(this, &QuickDesktopWindow::firstFramePresented, limit);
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
