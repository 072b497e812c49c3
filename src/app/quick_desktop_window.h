#pragma once

#include "core/desktop/desktop_window.h"

#include <QPointer>
#include <QQuickWindow>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace tavo {

// The main window on the desktop: a QQuickWindow whose close button can be turned into a
// request, so that closing only hides it.
class QuickDesktopWindow : public DesktopWindow {
    Q_OBJECT
public:
    using Navigator = std::function<bool(const QString& location)>;

    explicit QuickDesktopWindow(QQuickWindow& window);

    void show() override;
    void focus() override;
    void hide() override;
    void setPreventClose(bool prevent) override { preventClose_ = prevent; }
    bool hasScreen() const override { return static_cast<bool>(navigator_); }
    void navigate(const QString& location) override;

    // Set once the root screen is loaded.
    void setNavigator(Navigator navigator) { navigator_ = std::move(navigator); }
    QQuickWindow* quickWindow() const { return window_; }

    // Done once the window has presented its first frame (at once if it has), or after `limit`
    // if none comes (a window the display never exposes).
    QCoro::Task<void> firstFrame(std::chrono::milliseconds limit);

Q_SIGNALS:
    // The first frame is on the screen, or the wait for it has given up.
    void firstFrameWaitOver();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endFirstFrameWait();

    QPointer<QQuickWindow> window_;
    Navigator navigator_;
    bool preventClose_ = false;
    bool framePresented_ = false;
    bool waiting_ = false;
};

} // namespace tavo
