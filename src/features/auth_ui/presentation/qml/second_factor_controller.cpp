/*
 * Drives the second-factor dialog through four coroutine flows: loading the methods, requesting a
 * code, verifying it and closing. Each flow captures the AuthNotifier by reference before its
 * first await. Each flow also holds a QPointer to itself and checks it after resuming, because the
 * controller may be destroyed while suspended. Verification needs a selected method, which a
 * successful code request leaves in place. Closing signs out and answers the dialog with false.
 */
#include "second_factor_controller.h"

#include "shared/validators/form_validators.h"

#include <QVariantMap>

namespace tavo {

SecondFactorController::SecondFactorController(QObject* parent) : QObject(parent), countdown_(this) {
    // The countdown's ticks are re-emitted as countdownChanged, so the countdown property updates
    // every second.
    connect(&countdown_, &OtpCountdown::secondsChanged, this, &SecondFactorController::countdownChanged);
}

void SecondFactorController::setCode(const QString& code) {
    if (code_ == code)
        return;
    code_ = code;
    Q_EMIT codeChanged();
}

QString SecondFactorController::methodLabel(const QString& methodType) {
    return methodType == QLatin1String("sms") ? QStringLiteral("手机") : QStringLiteral("邮箱");
}

QString SecondFactorController::actionText(const QString& methodType) const {
    // A running countdown takes priority over every other text, whichever tile asks.
    if (countdown_.isRunning())
        return QStringLiteral("重新发送（%1s）").arg(countdown_.seconds());
    // Shows "resend" only on the tile of the method whose code was last sent.
    if (sent_ && methodType == selectedMethod_)
        return QStringLiteral("重新发送");
    return QStringLiteral("发送验证码");
}

void SecondFactorController::load() {
    // loadStarted_ makes only the first call with an auth notifier fetch; a call made before auth
    // is set does nothing and may be repeated.
    if (loadStarted_ || !auth_)
        return;
    loadStarted_ = true;
    loadFlow();
}

QCoro::Task<void> SecondFactorController::loadFlow() {
    QPointer<SecondFactorController> alive(this);
    AuthNotifier& auth = *auth_;
    QVariantList methods;
    try {
        const QList<auth::MFAMethodInfo> listed = co_await auth.listSupportedMfaMethods();
        for (const auth::MFAMethodInfo& method : listed) {
            methods.append(QVariantMap{{QStringLiteral("methodType"), QString::fromStdString(method.method_type())},
                                       {QStringLiteral("maskedInfo"), QString::fromStdString(method.masked_info())}});
        }
    } catch (...) {
        // The failure toast and activity entry came from the guarded action; no methods then.
    }
    if (!alive)
        co_return;
    // After a failure the list is empty, yet loading still ends, so the dialog stops waiting.
    methods_ = methods;
    loading_ = false;
    Q_EMIT methodsChanged();
}

void SecondFactorController::requestCode(const QString& methodType) {
    // While a request is in flight or the countdown runs, further taps are ignored.
    if (sending_ || countdown_.isRunning() || !auth_)
        return;
    requestFlow(methodType);
}

QCoro::Task<void> SecondFactorController::requestFlow(QString methodType) {
    QPointer<SecondFactorController> alive(this);
    AuthNotifier& auth = *auth_;
    sending_ = true;
    // The selection is shown as soon as the request starts; a failed request clears it again.
    selectedMethod_ = methodType;
    Q_EMIT selectionChanged();
    bool ok = true;
    try {
        co_await auth.requestDeviceTrustOtp(methodType);
    } catch (...) {
        ok = false;
    }
    if (!alive)
        co_return;
    if (ok) {
        countdown_.start();
        sent_ = true;
    } else {
        selectedMethod_.clear();
    }
    sending_ = false;
    Q_EMIT selectionChanged();
}

void SecondFactorController::validateCode() {
    // The validator's absent result means a valid code, which becomes an empty error text.
    const QString error = FormValidators::otp(code_).value_or(QString());
    if (error == codeError_)
        return;
    codeError_ = error;
    Q_EMIT codeErrorChanged();
}

void SecondFactorController::verify() {
    if (selectedMethod_.isEmpty() || verifying_ || !auth_)
        return;
    validateCode();
    if (!codeError_.isEmpty())
        return;
    verifyFlow();
}

QCoro::Task<void> SecondFactorController::verifyFlow() {
    QPointer<SecondFactorController> alive(this);
    AuthNotifier& auth = *auth_;
    verifying_ = true;
    Q_EMIT verifyingChanged();
    bool ok = true;
    try {
        co_await auth.verifyDeviceTrust(code_.trimmed());
    } catch (...) {
        ok = false;
    }
    if (!alive)
        co_return;
    verifying_ = false;
    Q_EMIT verifyingChanged();
    if (ok) {
        countdown_.stop();
        Q_EMIT finished(true);
        co_return;
    }
    // A failed verification keeps the dialog open and clears the field for a new code.
    setCode({});
}

void SecondFactorController::close() {
    if (!auth_)
        return;
    closeFlow();
}

QCoro::Task<void> SecondFactorController::closeFlow() {
    QPointer<SecondFactorController> alive(this);
    AuthNotifier& auth = *auth_;
    countdown_.stop();
    co_await auth.logout();
    // Emitted only if the controller outlived the sign-out.
    if (alive)
        Q_EMIT finished(false);
}

} // namespace tavo
