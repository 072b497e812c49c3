#pragma once

#include "features/logs/application/activities_notifier.h"
#include "shared/dialogs/confirmation_dialog.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

// The clear-logs button's action: asks first, then clears the activity log.
class ClearLogsAction : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::ActivitiesNotifier* activities MEMBER activities_ NOTIFY inputsChanged)
    Q_PROPERTY(tavo::ConfirmationDialog* confirmation MEMBER confirmation_ NOTIFY inputsChanged)
public:
    using QObject::QObject;

    // Opens the confirmation; only "清空" while this button still exists clears the log.
    Q_INVOKABLE void trigger();

Q_SIGNALS:
    void inputsChanged();

private:
    QCoro::Task<void> confirmAndClear();

    QPointer<ActivitiesNotifier> activities_;
    QPointer<ConfirmationDialog> confirmation_;
};

} // namespace tavo
