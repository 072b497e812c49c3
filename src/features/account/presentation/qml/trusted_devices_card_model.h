#pragma once

#include "features/account/application/trusted_device_notifier.h"
#include "shared/dialogs/confirmation_dialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

// The trusted-device block ("登录终端") of the account screen: while it exists and has the
// device list, the list is kept; its form, rows and error texts, retry and removal after a confirmation.
class TrustedDevicesCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::TrustedDeviceNotifier* trustedDevices READ trustedDevices WRITE setTrustedDevices NOTIFY
                   inputsChanged)
    Q_PROPERTY(tavo::ConfirmationDialog* confirmation MEMBER confirmation_ NOTIFY inputsChanged)
    // "loading", "error" or "data".
    Q_PROPERTY(QString form READ form NOTIFY changed)
    // One map per row: deviceId, image, displayName, isCurrent, description, lastSeen.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY changed)
    Q_PROPERTY(QString errorDescription READ errorDescription NOTIFY changed)
public:
    using QObject::QObject;
    ~TrustedDevicesCardModel() override;

    TrustedDeviceNotifier* trustedDevices() const { return devices_; }
    void setTrustedDevices(TrustedDeviceNotifier* devices);

    QString form() const;
    QVariantList rows() const;
    QString errorTitle() const;
    QString errorDescription() const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void removeDevice(const QString& deviceId);

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    QCoro::Task<void> _removeDevice(QString deviceId);

    QPointer<TrustedDeviceNotifier> devices_;
    QPointer<ConfirmationDialog> confirmation_;
};

} // namespace tavo
