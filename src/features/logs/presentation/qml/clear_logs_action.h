#pragma once

#include "app/my_app.h"
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

// The clear-logs button's action: asks first, then clears the activity log.
class ClearLogsAction : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::MyApp* app MEMBER app_ NOTIFY appChanged)
public:
    using QObject::QObject;

    // Opens the confirmation; only "清空" while this button still exists clears the log.
    Q_INVOKABLE void trigger();

Q_SIGNALS:
    void appChanged();

private:
    QCoro::Task<void> confirmAndClear();

    QPointer<MyApp> app_;
};

} // namespace tavo
