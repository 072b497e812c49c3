/*
 * A window-wide event filter turns a plain Enter or Return press and release, made on a focused
 * and enabled button, into a Space event of the same kind. That Space event is sent to the button,
 * and the original key is swallowed. Every other event passes on untouched.
 */
#include "button_key_activation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace tavo {

ButtonKeyActivation::ButtonKeyActivation(QQuickWindow& window) : QObject(&window), window_(&window) {
    window.installEventFilter(this);
}

bool ButtonKeyActivation::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Enter with a modifier stays the item's own (a text field's Shift+Enter, for one).
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QQuickItem* item = window_->activeFocusItem();
    if (!item || !item->inherits("QQuickAbstractButton") || !item->isEnabled())
        return false;
    // Keeps the press or release type and the auto-repeat flag, so a held Enter repeats as a held
    // Space would. Returning true keeps the button from also seeing Enter.
    QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QCoreApplication::sendEvent(item, &space);
    return true;
}

} // namespace tavo
