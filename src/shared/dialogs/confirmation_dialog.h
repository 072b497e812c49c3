#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tavo {

enum class BarrierDismissible { yes, no };

// The shared yes/no dialog of the app root: title, content, "取消" and the confirm label.
// The answer is true (confirmed), false (cancelled) or none (closed by tapping outside, which
// only a barrier-dismissible dialog allows).
class ConfirmationDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)
    Q_PROPERTY(bool barrierDismissible READ isBarrierDismissible NOTIFY changed)
public:
    using QObject::QObject;

    // Waits for the dialog in front to close first.
    QCoro::Task<std::optional<bool>> exec(QString title, QString content, QString confirmLabel = QStringLiteral("确定"),
                                          BarrierDismissible barrier = BarrierDismissible::yes);

    bool isOpen() const { return open_; }
    QString title() const { return title_; }
    QString content() const { return content_; }
    QString confirmLabel() const { return confirmLabel_; }
    bool isBarrierDismissible() const { return barrier_ == BarrierDismissible::yes; }

    Q_INVOKABLE void confirm() { close(true); }
    Q_INVOKABLE void cancel() { close(false); }
    // A tap outside the dialog: closes it only when it is barrier-dismissible.
    Q_INVOKABLE void tapOutside();

Q_SIGNALS:
    void changed();
    void closed(std::optional<bool> result);

private:
    void close(std::optional<bool> result);

    bool open_ = false;
    QString title_;
    QString content_;
    QString confirmLabel_;
    BarrierDismissible barrier_ = BarrierDismissible::yes;
};

} // namespace tavo

namespace tavo {

// The shared yes/no dialog, shown in the app root's dialog host.
inline QCoro::Task<std::optional<bool>>
showAppConfirmationDialog(ConfirmationDialog& host, QString title, QString content,
                          QString confirmLabel = QStringLiteral("确定"),
                          BarrierDismissible barrier = BarrierDismissible::yes) {
    return host.exec(std::move(title), std::move(content), std::move(confirmLabel), barrier);
}

} // namespace tavo
