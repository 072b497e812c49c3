#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

// A yes/no dialog that a form's flow waits for: the flow opens it and awaits the answer, the
// screen shows it while `open` and answers through `answer`.
class PendingDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the form")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
public:
    using QObject::QObject;

    bool isOpen() const { return open_; }
    // Opens the dialog and waits for its answer.
    QCoro::Task<bool> exec();
    // Opens the dialog for a flow that learns the outcome elsewhere.
    void show();
    // Closes the dialog with `yes`; ignored while it is not open.
    Q_INVOKABLE void answer(bool yes);

Q_SIGNALS:
    void openChanged();
    void answered(bool yes);

private:
    bool open_ = false;
};

} // namespace tavo
