/*
 * Drives the sign-in form in QML. It holds the typed phone, e-mail, secret, dial code, tab and
 * agreement flag, validates them, and offers history suggestions for the current tab. The auth
 * notifier's state feeds the signing-in and can-submit properties, and the history notifier's
 * state feeds the suggestions. Requesting a code and submitting each start a coroutine that copies
 * what it needs before awaiting and checks a QPointer to this controller afterwards. Submitting
 * may wait for the second-factor dialog to change the sign-in state, then records the remembered
 * identifier.
 */
#include "auth_form_controller.h"

#include "core/auth/domain/repositories/auth_repository.h"
#include "core/config/country_codes.h"
#include "features/auth_ui/domain/auth_form_rules.h"
#include "shared/exceptions/error_message.h"
#include "shared/validators/form_validators.h"

#include <QVariantMap>
#include <qcoro/qcorosignal.h>

namespace tavo {

AuthFormController::AuthFormController(QObject* parent)
    : QObject(parent), dialCode_(QString::fromLatin1(defaultDialCode)), countdown_(this) {
    connect(&countdown_, &OtpCountdown::secondsChanged, this, &AuthFormController::countdownChanged);
}

void AuthFormController::setAuth(AuthNotifier* auth) {
    if (auth_ == auth)
        return;
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    if (auth_) {
        // A change of sign-in state can flip both isSigningIn and canSubmit, so both are
        // announced.
        connect(auth_, &StateNotifierBase::stateChanged, this, [this] {
            Q_EMIT signingInChanged();
            Q_EMIT canSubmitChanged();
        });
    }
    // Also emitted when auth_ becomes null, so bindings fall back to not signing in.
    Q_EMIT inputsChanged();
    Q_EMIT signingInChanged();
    Q_EMIT canSubmitChanged();
}

void AuthFormController::setLoginHistory(LoginHistoryNotifier* history) {
    if (history_ == history)
        return;
    if (history_)
        disconnect(history_, nullptr, this, nullptr);
    history_ = history;
    if (history_)
        connect(history_, &StateNotifierBase::stateChanged, this, &AuthFormController::suggestionsChanged);
    Q_EMIT inputsChanged();
    Q_EMIT suggestionsChanged();
}

void AuthFormController::setPasswordMode(bool passwordMode) {
    if (passwordMode_ == passwordMode)
        return;
    passwordMode_ = passwordMode;
    Q_EMIT passwordModeChanged();
}

void AuthFormController::setTab(int tab) {
    if (tab_ == tab)
        return;
    // Switching tabs clears every field, resets the dial code and clears both errors. setPhone,
    // setEmail and setSecret emit their own signals, and the rest are emitted below.
    tab_ = tab;
    setPhone({});
    setEmail({});
    setSecret({});
    // dialCodeChanged is emitted below even when the code was already the default.
    dialCode_ = QString::fromLatin1(defaultDialCode);
    identifierError_.clear();
    secretError_.clear();
    Q_EMIT tabChanged();
    Q_EMIT dialCodeChanged();
    Q_EMIT errorsChanged();
    Q_EMIT suggestionsChanged();
}

void AuthFormController::setPhone(const QString& phone) {
    if (phone_ == phone)
        return;
    phone_ = phone;
    Q_EMIT phoneChanged();
    Q_EMIT canSubmitChanged();
}

void AuthFormController::setEmail(const QString& email) {
    if (email_ == email)
        return;
    email_ = email;
    Q_EMIT emailChanged();
    Q_EMIT canSubmitChanged();
}

void AuthFormController::setSecret(const QString& secret) {
    if (secret_ == secret)
        return;
    secret_ = secret;
    Q_EMIT secretChanged();
    Q_EMIT canSubmitChanged();
}

void AuthFormController::setAgreed(bool agreed) {
    if (agreed_ == agreed)
        return;
    agreed_ = agreed;
    Q_EMIT agreedChanged();
}

bool AuthFormController::isSigningIn() const {
    return auth_ && auth_->state().isLoading();
}

bool AuthFormController::canSubmit() const {
    // Only the current tab's identifier counts; the other field is ignored.
    const QString identifier = isEmailTab() ? email_ : phone_;
    return AuthFormRules::canSubmit(identifier, secret_, isSigningIn());
}

QStringList AuthFormController::suggestions() const {
    if (!history_)
        return {};
    return isEmailTab() ? history_->emailIdentifiers() : history_->phoneIdentifiers();
}

QVariantList AuthFormController::dialCodes() const {
    QVariantList entries;
    for (const CountryDialCode& entry : countryCodes()) {
        entries.append(QVariantMap{{QStringLiteral("dialCode"), entry.dialCode},
                                   {QStringLiteral("label"), entry.name + QLatin1Char(' ') + entry.dialCode}});
    }
    return entries;
}

std::optional<QString> AuthFormController::checkIdentifier() const {
    // Yields an error message or nothing; the phone check also takes the selected dial code.
    return isEmailTab() ? FormValidators::email(email_) : validatePhoneNumber(phone_, dialCode_);
}

std::optional<QString> AuthFormController::checkSecret() const {
    // Password mode and code mode check the secret by different validators.
    return passwordMode_ ? FormValidators::password(secret_) : FormValidators::otp(secret_);
}

void AuthFormController::validateIdentifier() {
    // No error becomes an empty string, which is what validateForm tests.
    identifierError_ = checkIdentifier().value_or(QString());
    Q_EMIT errorsChanged();
}

void AuthFormController::validateSecret() {
    secretError_ = checkSecret().value_or(QString());
    Q_EMIT errorsChanged();
}

// Both fields are always validated, so both errors show at once rather than stopping at the first.
bool AuthFormController::validateForm() {
    validateIdentifier();
    validateSecret();
    return identifierError_.isEmpty() && secretError_.isEmpty();
}

void AuthFormController::selectDialCode(const QString& dialCode) {
    // An unknown dial code is ignored, leaving the code and the errors unchanged.
    if (!findCountryDialCode(dialCode))
        return;
    if (dialCode_ != dialCode) {
        dialCode_ = dialCode;
        Q_EMIT dialCodeChanged();
    }
    // Revalidates both fields even when the code did not change.
    validateForm();
}

void AuthFormController::setSending(bool sending) {
    if (sending_ == sending)
        return;
    sending_ = sending;
    Q_EMIT sendingChanged();
}

void AuthFormController::requestOtp() {
    // A running request or countdown blocks a second request; a missing auth notifier or toast
    // makes the call do nothing.
    if (sending_ || countdown_.isRunning() || !auth_ || !toast_)
        return;
    // The task is not kept; the coroutine runs on its own.
    requestOtpFlow();
}

QCoro::Task<void> AuthFormController::requestOtpFlow() {
    // A validation failure only warns: no request is sent and no countdown starts.
    if (const std::optional<QString> error = checkIdentifier()) {
        toast_->warning(QStringLiteral("输入有误"), *error);
        co_return;
    }
    // Tells after the network wait whether the controller still exists.
    QPointer<AuthFormController> alive(this);
    const bool byEmail = isEmailTab();
    const QString dialCode = dialCode_;
    const QString number = phone_.trimmed();
    const QString email = email_.trimmed();
    // Taken as references now because auth_ and toast_ may change during the await; the toast and
    // repository themselves must outlive the request.
    AppToast& toast = *toast_;
    AuthRepository& repository = auth_->repository();
    setSending(true);
    std::exception_ptr failure;
    std::optional<QString> masked;
    try {
        if (byEmail)
            masked = co_await repository.requestLoginOtpByEmail(email);
        else
            masked = co_await repository.requestLoginOtpByPhone(dialCode, number);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the controller was destroyed, nothing more is touched, including sending_, which went
    // with it.
    if (!alive)
        co_return;
    if (failure) {
        const ErrorMessage message = resolveErrorMessage(failure);
        toast.error(message.title, message.description);
    } else {
        const QString fallback = byEmail ? QStringLiteral("请查收邮箱验证码") : QStringLiteral("请查收短信验证码");
        // Shows the masked destination returned by the backend when there is one, otherwise a
        // fallback text for the channel.
        toast.success(QStringLiteral("验证码已发送"), masked.value_or(fallback));
        // The countdown starts only after a successful send and blocks repeat requests until it
        // runs out.
        countdown_.start();
    }
    // Reached on both outcomes, so sending is cleared after an error as well.
    setSending(false);
}

void AuthFormController::submit() {
    // canSubmit already requires a non-empty trimmed identifier and secret and no sign-in running.
    if (!canSubmit() || !auth_ || !history_ || !toast_)
        return;
    submitFlow();
}

QCoro::Task<void> AuthFormController::submitFlow() {
    // The page may go while this runs (a successful sign-in leaves the sign-in route at once):
    // everything needed after a wait is taken now, and `alive` says whether the page is there.
    QPointer<AuthFormController> alive(this);
    AuthNotifier& auth = *auth_;
    LoginHistoryNotifier& history = *history_;
    AppToast& toast = *toast_;
    // Without prior agreement, the agreement dialog decides; declining, or the page going away
    // meanwhile, ends the flow.
    if (!agreed_) {
        const bool agreed = co_await agreementDialog_.exec();
        if (!alive || !agreed)
            co_return;
    }
    // Validation comes after the agreement step and uses the field values as they are then.
    if (!validateForm()) {
        toast.warning(QStringLiteral("输入有误"), QStringLiteral("请检查验证码及账号信息"));
        co_return;
    }
    // The two identifier forms differ: "+1555" is sent and "+1-555" is remembered.
    const AuthTab tab = isEmailTab() ? AuthTab::email : AuthTab::phone;
    const QString identifier = AuthFormRules::sentIdentifier(tab, dialCode_, phone_, email_);
    const QString remembered = AuthFormRules::rememberedIdentifier(tab, dialCode_, phone_, email_);
    const QString secret = secret_.trimmed();
    // Copied because the fields and the mode may change while the sign-in is awaited.
    const bool passwordMode = passwordMode_;

    if (passwordMode)
        co_await auth.loginWithPassword(identifier, secret);
    else
        co_await auth.loginWithOtp(identifier, secret);
    // A failed sign-in leaves its error in the auth state, and nothing is remembered.
    if (auth.state().hasError())
        co_return;
    const std::optional<AuthInfo> record = auth.currentAuthInfo();
    // Only a password sign-in on an untrusted device needs the second factor; a code sign-in goes
    // straight on.
    if (passwordMode && record && record->trustLevel == TrustLevel::untrusted) {
        if (!alive)
            co_return;
        // The dialog's outcome is the sign-in state, which outlives this page: a verified device
        // (the route then leaves this page at once) or a sign-out when the dialog is closed.
        secondFactorDialog_.show();
        // Waits on the auth notifier rather than on this page, and nothing after this point
        // touches the controller.
        const bool verified = co_await deviceVerified(auth);
        if (!verified)
            co_return;
    }
    // Remembered whenever the sign-in left the user signed in, even when the sign-in route has
    // already given way to the main screen.
    const std::optional<AuthInfo> now = auth.currentAuthInfo();
    // Checks the state again: it must be free of errors and hold a record with a non-empty token
    // and a trust level other than untrusted.
    if (auth.state().hasError() || !now || now->accessToken.isEmpty() || now->trustLevel == TrustLevel::untrusted)
        co_return;
    // addEntry swallows its own failures, so this await does not throw into the flow.
    co_await history.addEntry(remembered);
}

// Resumes on each stateChanged of auth. States without data (loading or failed) are skipped, a
// cleared record gives false, and a record that is no longer untrusted gives true. There is no
// timeout.
QCoro::Task<bool> AuthFormController::deviceVerified(AuthNotifier& auth) {
    for (;;) {
        co_await qCoro(&auth, &StateNotifierBase::stateChanged);
        if (!auth.state().hasData())
            continue;
        const std::optional<AuthInfo> record = auth.currentAuthInfo();
        if (!record)
            co_return false;
        if (record->trustLevel != TrustLevel::untrusted)
            co_return true;
    }
}

void AuthFormController::pickSuggestion(const QString& identifier) {
    // An e-mail suggestion fills the field as is.
    if (isEmailTab()) {
        setEmail(identifier);
        return;
    }
    const auto split = AuthFormRules::splitRememberedPhone(identifier);
    // A phone suggestion without a usable dash is ignored.
    if (!split)
        return;
    // An unknown dial code keeps the current code, but the number is still filled in.
    if (findCountryDialCode(split->first) && dialCode_ != split->first) {
        dialCode_ = split->first;
        Q_EMIT dialCodeChanged();
    }
    setPhone(split->second);
}

void AuthFormController::removeSuggestion(const QString& identifier) {
    // Needs both the history notifier and a confirmation dialog.
    if (!history_ || !confirmation_)
        return;
    removeSuggestionFlow(identifier);
}

QCoro::Task<void> AuthFormController::removeSuggestionFlow(QString identifier) {
    // Bound before the await, so the history notifier must outlive the dialog.
    LoginHistoryNotifier& history = *history_;
    const std::optional<bool> confirmed =
        co_await showAppConfirmationDialog(*confirmation_, QStringLiteral("删除确认"),
                                           QStringLiteral("确定要删除该登录记录吗？"), QStringLiteral("删除"));
    // Only an explicit yes removes the entry; dismissing the dialog gives no value.
    if (confirmed != true)
        co_return;
    try {
        co_await history.removeEntry(identifier);
    } catch (...) {
        // The guard showed the error toast; the list stays as it was.
    }
}

} // namespace tavo
