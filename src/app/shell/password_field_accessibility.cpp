#include "password_field_accessibility.h"

#include "password_field_accessible.h"

#include <QAccessible>
#include <QQuickItem>

namespace tavo {

namespace {

QAccessible::UpdateHandler previousHandler = nullptr;
bool installed = false;

bool hidesText(const QObject* field) { return field->property("echoMode").toInt() != 0; }

bool mayHoldSecret(const QObject* object) {
    if (!object || !object->inherits("QQuickTextInput"))
        return false;
    return object->metaObject()->indexOfProperty("passwordField") >= 0 || hidesText(object);
}

// Interfaces are made (and kept) when first asked for, which can be while QML is still setting
// the field's properties: every field that can hold a secret gets the masking interface, which
// shows the text itself whenever the field does not hide it.
QAccessibleInterface* passwordFieldFactory(const QString&, QObject* object) {
    if (!mayHoldSecret(object))
        return nullptr;
    return new PasswordFieldAccessible(static_cast<QQuickItem*>(object));
}

QString maskOf(const QObject* field, qsizetype length) {
    return PasswordFieldAccessible::visibleText(field).left(1).repeated(length);
}

// Hands `event` on to whoever would have had it without us.
void forward(QAccessibleEvent* event) {
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    QAccessible::UpdateHandler ours = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(ours);
}

// Text-change events of a field carry the changed text itself; a password field's carry the mask.
void maskTextEvents(QAccessibleEvent* event) {
    QObject* field = event->object();
    if (!field || !isPasswordField(field) || !hidesText(field)) {
        forward(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent masked(field, inserted->changePosition(),
                                          maskOf(field, inserted->textInserted().size()));
        forward(&masked);
        return;
    }
    case QAccessible::TextRemoved: {
        auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent masked(field, removed->changePosition(),
                                          maskOf(field, removed->textRemoved().size()));
        forward(&masked);
        return;
    }
    case QAccessible::TextUpdated: {
        auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent masked(field, updated->changePosition(),
                                          maskOf(field, updated->textRemoved().size()),
                                          maskOf(field, updated->textInserted().size()));
        forward(&masked);
        return;
    }
    default:
        forward(event);
        return;
    }
}

} // namespace

bool isPasswordField(const QObject* object) {
    if (!object || !object->inherits("QQuickTextInput"))
        return false;
    return object->property("passwordField").toBool() || hidesText(object);
}

void installPasswordFieldAccessibility() {
    if (installed)
        return;
    installed = true;
    // Factories installed later are asked first, so this one answers before Qt Quick's.
    QAccessible::installFactory(passwordFieldFactory);
    previousHandler = QAccessible::installUpdateHandler(maskTextEvents);
}

} // namespace tavo
