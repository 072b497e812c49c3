#pragma once

#include "features/auth_ui/application/otp_countdown.h"

#include "core/auth/application/auth_notifier.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

// The second-factor dialog's state: the verification methods the backend offers, the code
// request through one of them with its countdown, and the verification. `finished` answers the
// dialog: true after a verification, false after closing (which signs the user out).
class SecondFactorController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::AuthNotifier* auth MEMBER auth_ NOTIFY authChanged)
    Q_PROPERTY(QVariantList methods READ methods NOTIFY methodsChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY methodsChanged)
    Q_PROPERTY(QString selectedMethod READ selectedMethod NOTIFY selectionChanged)
    Q_PROPERTY(bool sending READ isSending NOTIFY selectionChanged)
    Q_PROPERTY(bool sent READ isSent NOTIFY selectionChanged)
    Q_PROPERTY(bool verifying READ isVerifying NOTIFY verifyingChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString codeError READ codeError NOTIFY codeErrorChanged)
public:
    explicit SecondFactorController(QObject* parent = nullptr);

    QVariantList methods() const { return methods_; }
    bool isLoading() const { return loading_; }
    QString selectedMethod() const { return selectedMethod_; }
    bool isSending() const { return sending_; }
    bool isSent() const { return sent_; }
    bool isVerifying() const { return verifying_; }
    int countdown() const { return countdown_.seconds(); }
    QString code() const { return code_; }
    void setCode(const QString& code);
    QString codeError() const { return codeError_; }

    // The texts of one method tile, for the method type given.
    Q_INVOKABLE static QString methodLabel(const QString& methodType);
    Q_INVOKABLE QString actionText(const QString& methodType) const;

    // Fetches the methods; the dialog calls it once it is shown.
    Q_INVOKABLE void load();
    Q_INVOKABLE void requestCode(const QString& methodType);
    Q_INVOKABLE void validateCode();
    Q_INVOKABLE void verify();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void authChanged();
    void methodsChanged();
    void selectionChanged();
    void verifyingChanged();
    void countdownChanged();
    void codeChanged();
    void codeErrorChanged();
    void finished(bool verified);

private:
    QCoro::Task<void> loadFlow();
    QCoro::Task<void> requestFlow(QString methodType);
    QCoro::Task<void> verifyFlow();
    QCoro::Task<void> closeFlow();

    QPointer<AuthNotifier> auth_;
    QVariantList methods_;
    bool loading_ = true;
    bool loadStarted_ = false;
    QString selectedMethod_;
    bool sending_ = false;
    bool sent_ = false;
    bool verifying_ = false;
    OtpCountdown countdown_;
    QString code_;
    QString codeError_;
};

} // namespace tavo
