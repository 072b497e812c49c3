#pragma once

#include "features/auth_ui/application/secret_config_tap_counter.h"

#include "core/config/app_config_notifier.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tavo {

// The hidden server address dialog of the sign-in page: the logo's tap handler that opens it
// (`useSecretConfigTapHandler`), the address in force when it opened, the field check and
// saving through AppConfigNotifier.resetGrpcConfig.
class SaasConfigController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::AppConfigNotifier* appConfig MEMBER appConfig_ NOTIFY appConfigChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString currentEndpoint READ currentEndpoint NOTIFY openChanged)
    Q_PROPERTY(bool currentTls READ currentTls NOTIFY openChanged)
public:
    explicit SaasConfigController(QObject* parent = nullptr);

    bool isOpen() const { return open_; }
    QString currentEndpoint() const { return endpoint_; }
    bool currentTls() const { return useTls_; }

    // One tap on the logo; the tenth quick one opens the dialog.
    Q_INVOKABLE void tapLogo();
    // `showSaasConfigDialog`: reads the configuration in force once and opens.
    Q_INVOKABLE void showDialog();
    // The field's error text, or "" when it may be saved.
    Q_INVOKABLE static QString validate(const QString& endpoint);
    // Saves and closes when the field is valid; returns whether it did.
    Q_INVOKABLE bool save(const QString& endpoint, bool useTls);
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void appConfigChanged();
    void openChanged();

private:
    void setOpen(bool open);

    QPointer<AppConfigNotifier> appConfig_;
    SecretConfigTapCounter taps_;
    QElapsedTimer clock_;
    bool open_ = false;
    QString endpoint_;
    bool useTls_ = true;
};

} // namespace tavo
