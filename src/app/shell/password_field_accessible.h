#pragma once

#include <QAccessibleObject>
#include <QPointer>

class QQuickItem;

namespace tavo {

// What a password field shows to accessibility clients: its role, state, place, name and a
// focus action like any text field, but as text only the mask a sighted user sees. Qt Quick's
// own interface hands the typed password to every client through the text interface.
class PasswordFieldAccessible final : public QAccessibleObject,
                                      public QAccessibleTextInterface,
                                      public QAccessibleActionInterface {
public:
    explicit PasswordFieldAccessible(QQuickItem* field);

    // The text a client may read: the mask while the field hides its text, the text itself only
    // while the user has chosen to show it.
    static QString visibleText(const QObject* field);

    // QAccessibleInterface
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString& text) override;
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override;
    QRect rect() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface: offsets count the mask's characters, which match the text's.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override { return int(visibleText(object()).size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleActionInterface
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QQuickItem* item() const;
    QString attachedText(const char* property) const;
};

} // namespace tavo
