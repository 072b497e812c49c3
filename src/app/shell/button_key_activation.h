#pragma once

#include <QObject>

class QQuickWindow;

namespace tavo {

// Enter and Return act on a focused button as Space does (pressed on the key's press, clicked
// on its release), as desktop users expect; Qt Quick's buttons of this Qt version answer to
// Space only. Installed once on the window, so every button of every screen and dialog has it.
class ButtonKeyActivation : public QObject {
    Q_OBJECT
public:
    explicit ButtonKeyActivation(QQuickWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QQuickWindow* window_;
};

} // namespace tavo
