#include "app/quick_desktop_window.h"

#include <QEvent>

namespace tavo {

QuickDesktopWindow::QuickDesktopWindow(QQuickWindow& window) : window_(&window) {
    window.installEventFilter(this);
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
