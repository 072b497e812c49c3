/*
 * Exposes one sign-in form to QML as notifying properties plus invokable actions; the screen binds
 * the fields and calls the validate, requestOtp, submit and suggestion actions, while the
 * asynchronous work sits in the private coroutine flows. The auth notifier, login history, toast
 * and confirmation dialog are held through QPointer and set from QML, so each may be missing or
 * already destroyed. The two PendingDialog members are owned by the controller, so a flow can
 * await their answer while the screen shows them.
 */
#pragma once

#include "features/auth_ui/application/otp_countdown.h"
#include "pending_dialog.h"

#include "core/auth/application/auth_notifier.h"
#include "features/auth_ui/application/login_history_notifier.h"
#include "shared/dialogs/confirmation_dialog.h"
#include "shared/toast/app_toast.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

// One sign-in form (one-time code or password): what was typed, the field errors, the code
// request with its countdown, the sign-in flow with the agreement and second-factor dialogs, and
// the remembered identifiers offered for the current tab.
class AuthFormController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::AuthNotifier* auth READ auth WRITE setAuth NOTIFY inputsChanged)
    Q_PROPERTY(tavo::LoginHistoryNotifier* loginHistory READ loginHistory WRITE setLoginHistory NOTIFY inputsChanged)
    Q_PROPERTY(tavo::AppToast* toast MEMBER toast_ NOTIFY inputsChanged)
    Q_PROPERTY(tavo::ConfirmationDialog* confirmation MEMBER confirmation_ NOTIFY inputsChanged)
    Q_PROPERTY(bool passwordMode READ isPasswordMode WRITE setPasswordMode NOTIFY passwordModeChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString dialCode READ dialCode NOTIFY dialCodeChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString secret READ secret WRITE setSecret NOTIFY secretChanged)
    Q_PROPERTY(bool agreed READ isAgreed WRITE setAgreed NOTIFY agreedChanged)
    Q_PROPERTY(QString identifierError READ identifierError NOTIFY errorsChanged)
    Q_PROPERTY(QString secretError READ secretError NOTIFY errorsChanged)
    Q_PROPERTY(bool signingIn READ isSigningIn NOTIFY signingInChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(bool sending READ isSending NOTIFY sendingChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(QVariantList dialCodes READ dialCodes CONSTANT)
    Q_PROPERTY(tavo::PendingDialog* agreementDialog READ agreementDialog CONSTANT)
    Q_PROPERTY(tavo::PendingDialog* secondFactorDialog READ secondFactorDialog CONSTANT)
public:
    explicit AuthFormController(QObject* parent = nullptr);

    AuthNotifier* auth() const { return auth_; }
    void setAuth(AuthNotifier* auth);
    LoginHistoryNotifier* loginHistory() const { return history_; }
    void setLoginHistory(LoginHistoryNotifier* history);
    bool isPasswordMode() const { return passwordMode_; }
    void setPasswordMode(bool passwordMode);
    // Any value other than 1 counts as not the email tab, because isEmailTab compares with 1 only.
    int tab() const { return tab_; }
    // Switching tabs empties the number, the address and the secret and resets the dial code.
    void setTab(int tab);
    QString dialCode() const { return dialCode_; }
    QString phone() const { return phone_; }
    void setPhone(const QString& phone);
    QString email() const { return email_; }
    void setEmail(const QString& email);
    QString secret() const { return secret_; }
    void setSecret(const QString& secret);
    bool isAgreed() const { return agreed_; }
    void setAgreed(bool agreed);
    QString identifierError() const { return identifierError_; }
    QString secretError() const { return secretError_; }
    bool isSigningIn() const;
    bool canSubmit() const;
    bool isSending() const { return sending_; }
    // Reads straight from the OtpCountdown member, so the value is the countdown's remaining
    // seconds and needs no field of its own.
    int countdown() const { return countdown_.seconds(); }
    QStringList suggestions() const;
    QVariantList dialCodes() const;
    // Returns the address of a member, so the pointer lives exactly as long as this controller;
    // that is why the property can be CONSTANT.
    PendingDialog* agreementDialog() { return &agreementDialog_; }
    PendingDialog* secondFactorDialog() { return &secondFactorDialog_; }

    // The dial-code menu's choice: sets it and validates the whole form.
    Q_INVOKABLE void selectDialCode(const QString& dialCode);
    // Field checks run when a field loses the focus.
    Q_INVOKABLE void validateIdentifier();
    Q_INVOKABLE void validateSecret();
    Q_INVOKABLE void requestOtp();
    Q_INVOKABLE void submit();
    // A remembered identifier picked from the suggestions.
    Q_INVOKABLE void pickSuggestion(const QString& identifier);
    // Asks first; removes only on confirmation.
    Q_INVOKABLE void removeSuggestion(const QString& identifier);

Q_SIGNALS:
    // Shared by four properties, so setting any one of them re-evaluates bindings to all four.
    void inputsChanged();
    void passwordModeChanged();
    void tabChanged();
    void dialCodeChanged();
    void phoneChanged();
    void emailChanged();
    void secretChanged();
    void agreedChanged();
    // One signal for both error texts; a change to either refreshes both bindings.
    void errorsChanged();
    void signingInChanged();
    void canSubmitChanged();
    void sendingChanged();
    void countdownChanged();
    void suggestionsChanged();

private:
    // Tab 1 is the email tab.
    bool isEmailTab() const { return tab_ == 1; }
    // Being const, these checks cannot touch identifierError_ or secretError_; they only compute
    // an optional text.
    std::optional<QString> checkIdentifier() const;
    std::optional<QString> checkSecret() const;
    bool validateForm();
    void setSending(bool sending);
    // These return tasks, while the invokables that QML calls return void, so QML never awaits
    // them.
    QCoro::Task<void> requestOtpFlow();
    QCoro::Task<void> submitFlow();
    // Waits until the second factor ends: true once the device is trusted, false once signed out.
    static QCoro::Task<bool> deviceVerified(AuthNotifier& auth);
    // Takes the identifier by value: a coroutine keeps its parameters across suspension, and a
    // reference to the caller's string could dangle once QML's call returns.
    QCoro::Task<void> removeSuggestionFlow(QString identifier);

    // QPointer turns null when the pointed object is destroyed, so each use has to allow for a
    // null pointer.
    QPointer<AuthNotifier> auth_;
    QPointer<LoginHistoryNotifier> history_;
    QPointer<AppToast> toast_;
    QPointer<ConfirmationDialog> confirmation_;
    bool passwordMode_ = false;
    int tab_ = 0;
    QString dialCode_;
    QString phone_;
    QString email_;
    QString secret_;
    bool agreed_ = false;
    QString identifierError_;
    QString secretError_;
    // Backs the sending property, which is read-only in QML and changed through setSending.
    bool sending_ = false;
    // A member, so the countdown is destroyed together with the form.
    OtpCountdown countdown_;
    PendingDialog agreementDialog_;
    PendingDialog secondFactorDialog_;
};

} // namespace tavo
