/*
 * Declares the QML-facing account page model. Its five input properties share one change signal.
 * The profile texts, the sign-out state and the refresh state are read-only properties, each with
 * its own signal.
 */
#pragma once

#include "core/auth/application/auth_notifier.h"
#include "features/access_endpoint/application/vpn_notifier.h"
#include "features/account/application/account_notifier.h"
#include "features/account/application/trusted_device_notifier.h"
#include "shared/dialogs/confirmation_dialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

// The account screen's view of the profile, the sign-in and the VPN: the profile block's texts,
// pull to refresh, sign-out (tunnel down first) and the deactivation notice.
class AccountPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::AccountNotifier* account READ account WRITE setAccount NOTIFY inputsChanged)
    Q_PROPERTY(tavo::AuthNotifier* auth READ auth WRITE setAuth NOTIFY inputsChanged)
    Q_PROPERTY(tavo::TrustedDeviceNotifier* trustedDevices MEMBER trustedDevices_ NOTIFY inputsChanged)
    Q_PROPERTY(tavo::VpnNotifier* vpn MEMBER vpn_ NOTIFY inputsChanged)
    Q_PROPERTY(tavo::ConfirmationDialog* confirmation MEMBER confirmation_ NOTIFY inputsChanged)
    Q_PROPERTY(QString username READ username NOTIFY profileChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY profileChanged)
    Q_PROPERTY(QString email READ email NOTIFY profileChanged)
    Q_PROPERTY(bool signingOut READ isSigningOut NOTIFY signingOutChanged)
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY refreshingChanged)
public:
    using QObject::QObject;

    AccountNotifier* account() const { return account_; }
    void setAccount(AccountNotifier* account);
    AuthNotifier* auth() const { return auth_; }
    void setAuth(AuthNotifier* auth);

    QString username() const;
    QString phone() const;
    QString email() const;
    bool isSigningOut() const;
    bool isRefreshing() const { return refreshing_; }

    // Pull to refresh: the profile, then the trusted devices.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void showDeactivationNotice();

Q_SIGNALS:
    // Fired for any of the five inputs, including those written directly through MEMBER.
    void inputsChanged();
    // Fired on every account state change, not only when a text differs.
    void profileChanged();
    void signingOutChanged();
    void refreshingChanged();

private:
    QCoro::Task<void> _refresh();
    QCoro::Task<void> _signOut();
    QCoro::Task<void> _showDeactivationNotice();
    void setSigningOut(bool running);

    // These QPointer members become null when the notifier is destroyed, and the null checks rely
    // on that.
    QPointer<AccountNotifier> account_;
    QPointer<AuthNotifier> auth_;
    // Set directly from QML; unlike the account notifier, it is not started here.
    QPointer<TrustedDeviceNotifier> trustedDevices_;
    QPointer<VpnNotifier> vpn_;
    QPointer<ConfirmationDialog> confirmation_;
    // True from the start of a refresh until the page sees it end.
    bool refreshing_ = false;
    // One sign-out at a time, from its question on.
    bool askingToSignOut_ = false;
    // Set once the user confirms, and cleared when the sign-out action returns.
    bool signingOut_ = false;
};

} // namespace tavo
