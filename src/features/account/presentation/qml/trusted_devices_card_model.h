#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

class AppContainer;
class MyApp;

// The trusted-device block ("登录终端") of the account screen: while it exists the device list
// is kept; its form, rows and error texts, retry and removal after a confirmation.
class TrustedDevicesCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* app READ app WRITE setApp NOTIFY appChanged)
    // "loading", "error" or "data".
    Q_PROPERTY(QString form READ form NOTIFY changed)
    // One map per row: deviceId, image, displayName, isCurrent, description, lastSeen.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY changed)
    Q_PROPERTY(QString errorDescription READ errorDescription NOTIFY changed)
public:
    using QObject::QObject;
    ~TrustedDevicesCardModel() override;

    QObject* app() const;
    void setApp(QObject* app);

    QString form() const;
    QVariantList rows() const;
    QString errorTitle() const;
    QString errorDescription() const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void removeDevice(const QString& deviceId);

Q_SIGNALS:
    void appChanged();
    void changed();

private:
    QCoro::Task<void> _removeDevice(QString deviceId);
    AppContainer* container() const;

    QPointer<MyApp> app_;
    bool viewing_ = false;
};

} // namespace tavo
