/*
 * Builds an accessibility interface for a Qt Quick text field. Each call reads the field's QML
 * properties by name: text, echoMode, passwordCharacter, readOnly, selection and cursor.
 * visibleText is the only source of text for the value, the ranges and the character count, so
 * clients see the text itself only in Normal echo mode. The place in the tree comes from walking
 * the parent items, and the name and description come from the field or its Accessible attached
 * object.
 */
#include "password_field_accessible.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace tavo {

namespace {

// TextInput.EchoMode: Normal, NoEcho, Password, PasswordEchoOnEdit.
constexpr int echoNormal = 0;
constexpr int echoNone = 1;

// The `Accessible` attached object of an item, when QML made one.
QObject* accessibleAttached(const QObject* item) {
    // Looks among the item's QObject children by class name, and gives null when none of them has
    // that class.
    for (QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

} // namespace

PasswordFieldAccessible::PasswordFieldAccessible(QQuickItem* field) : QAccessibleObject(field) {}

QQuickItem* PasswordFieldAccessible::item() const {
    return static_cast<QQuickItem*>(object());
}

QString PasswordFieldAccessible::visibleText(const QObject* field) {
    const QString text = field->property("text").toString();
    const int echo = field->property("echoMode").toInt();
    if (echo == echoNormal)
        return text;
    if (echo == echoNone)
        return {};
    // For example, a text of 5 characters with passwordCharacter "*" gives "*****". An empty
    // passwordCharacter falls back to a bullet, and only the first character of a longer one is
    // used.
    QString mask = field->property("passwordCharacter").toString();
    if (mask.isEmpty())
        mask = QStringLiteral("•");
    return mask.left(1).repeated(text.size());
}

QWindow* PasswordFieldAccessible::window() const {
    return item()->window();
}

QAccessibleInterface* PasswordFieldAccessible::parent() const {
    // The nearest ancestor that is in the tree: an item with an interface of its own, or the window.
    QQuickWindow* window = item()->window();
    for (QQuickItem* ancestor = item()->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        // Reaching the window's content item ends the walk at the window, whatever the content
        // item would answer.
        if (window && ancestor == window->contentItem())
            return QAccessible::queryAccessibleInterface(window);
        if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(ancestor))
            return found;
    }
    // A field outside any content item still hangs off its window. A field with no window has no
    // parent.
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

QString PasswordFieldAccessible::attachedText(const char* property) const {
    const QObject* attached = accessibleAttached(item());
    return attached ? attached->property(property).toString() : QString();
}

QString PasswordFieldAccessible::text(QAccessible::Text type) const {
    switch (type) {
    case QAccessible::Name: {
        // Qt Quick drops `Accessible.name` of a field that hides its text; the field's own
        // `accessibleName` carries it then.
        const QString own = item()->property("accessibleName").toString();
        return own.isEmpty() ? attachedText("name") : own;
    }
    case QAccessible::Description: {
        // Accessible.description wins, and the placeholder text stands in when it is empty.
        const QString description = attachedText("description");
        return description.isEmpty() ? item()->property("placeholderText").toString() : description;
    }
    case QAccessible::Value:
        return visibleText(item());
    default:
        return {};
    }
}

// Only the Value text can be set, and only while the field is not read-only. Any other text type
// is ignored.
void PasswordFieldAccessible::setText(QAccessible::Text type, const QString& text) {
    if (type == QAccessible::Value && !item()->property("readOnly").toBool())
        item()->setProperty("text", text);
}

QAccessible::State PasswordFieldAccessible::state() const {
    QAccessible::State state;
    QQuickItem* field = item();
    state.editable = !field->property("readOnly").toBool();
    state.readOnly = !state.editable;
    state.focusable = true;
    state.focused = field->hasActiveFocus();
    state.passwordEdit = field->property("echoMode").toInt() != echoNormal;
    state.disabled = !field->isEnabled();
    state.invisible = !field->isVisible();
    // Offscreen also when the field has no window or its window is hidden, not only when the item
    // itself is hidden.
    state.offscreen = !field->isVisible() || !field->window() || !field->window()->isVisible();
    return state;
}

QRect PasswordFieldAccessible::rect() const {
    QQuickItem* field = item();
    QQuickWindow* window = field->window();
    if (!window)
        return {};
    // Maps the item's own box to the scene, then maps its top-left corner to screen coordinates. A
    // field with no window gets an empty rect.
    const QRectF scene = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
    return QRect(window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

// Clients reach the text and action interfaces through this cast, and every other type goes to the
// base class.
void* PasswordFieldAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return QAccessibleObject::interface_cast(type);
}

void PasswordFieldAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
    // There is at most one selection, at index 0, and only when start and end differ. Otherwise
    // both offsets stay 0.
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    *startOffset = item()->property("selectionStart").toInt();
    *endOffset = item()->property("selectionEnd").toInt();
}

int PasswordFieldAccessible::selectionCount() const {
    return item()->property("selectionStart").toInt() != item()->property("selectionEnd").toInt() ? 1 : 0;
}

int PasswordFieldAccessible::cursorPosition() const {
    return item()->property("cursorPosition").toInt();
}

void PasswordFieldAccessible::setCursorPosition(int position) {
    item()->setProperty("cursorPosition", position);
}

QString PasswordFieldAccessible::text(int startOffset, int endOffset) const {
    // Offsets index the masked text, which has the same length as the real text. For example,
    // offsets 1 to 3 of a masked four-character text give two mask characters.
    return visibleText(item()).mid(startOffset, endOffset - startOffset);
}

QString PasswordFieldAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = offset;
    *endOffset = offset;
    return {};
}

QStringList PasswordFieldAccessible::actionNames() const {
    return {QAccessibleActionInterface::setFocusAction()};
}

// Only the setFocus action is acted on; other names are ignored.
void PasswordFieldAccessible::doAction(const QString& actionName) {
    if (actionName == QAccessibleActionInterface::setFocusAction())
        item()->forceActiveFocus(Qt::OtherFocusReason);
}

} // namespace tavo
