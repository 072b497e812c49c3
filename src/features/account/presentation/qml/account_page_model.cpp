/*
 * Connects the account screen to its notifiers. The profile texts are recomputed from the account
 * state on every read. Refresh and sign-out run as coroutines that are started without being
 * awaited, and each is kept from running twice by its own flag. Every coroutine keeps a QPointer
 * to the page and checks it after each await, since the page may be destroyed meanwhile.
 */
#include "features/account/presentation/qml/account_page_model.h"

#include "features/account/presentation/account_info_card_texts.h"
#include "features/account/application/sign_out_action.h"

namespace tavo {

// Swapping notifiers first drops every connection from the old one, so its state changes stop
// reaching this page; the new one is started at once.
void AccountPageModel::setAccount(AccountNotifier* account) {
    if (account_ == account)
        return;
    if (account_)
        disconnect(account_, nullptr, this, nullptr);
    account_ = account;
    if (account_) {
        connect(account_, &StateNotifierBase::stateChanged, this, &AccountPageModel::profileChanged);
        account_->start();
    }
    Q_EMIT inputsChanged();
    Q_EMIT profileChanged();
}

void AccountPageModel::setAuth(AuthNotifier* auth) {
    if (auth_ == auth)
        return;
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    if (auth_)
        connect(auth_, &StateNotifierBase::stateChanged, this, &AccountPageModel::signingOutChanged);
    Q_EMIT inputsChanged();
    Q_EMIT signingOutChanged();
}

QString AccountPageModel::username() const {
    return account_ ? AccountInfoCardTexts::from(account_->state()).username : QString();
}

QString AccountPageModel::phone() const {
    return account_ ? AccountInfoCardTexts::from(account_->state()).phone : QString();
}

QString AccountPageModel::email() const {
    return account_ ? AccountInfoCardTexts::from(account_->state()).email : QString();
}

// The sign-out counts as running from the confirmation on, even before the auth state turns to
// loading.
bool AccountPageModel::isSigningOut() const {
    return signingOut_ || (auth_ && auth_->state().isLoading());
}

// A refresh that is already running absorbs this call; the task is started and not awaited.
void AccountPageModel::refresh() {
    if (!refreshing_)
        _refresh();
}

QCoro::Task<void> AccountPageModel::_refresh() {
    if (!account_ || !trustedDevices_)
        co_return;
    QPointer<AccountPageModel> alive(this);
    // Copied into the coroutine frame so it can still be checked after the profile load, even if
    // the page is gone by then.
    QPointer<TrustedDeviceNotifier> trustedDevices = trustedDevices_;
    refreshing_ = true;
    Q_EMIT refreshingChanged();
    co_await account_->getMyProfile();
    if (trustedDevices)
        co_await trustedDevices->refreshDevices();
    // Only a page that still exists resets its own flag.
    if (!alive)
        co_return;
    refreshing_ = false;
    Q_EMIT refreshingChanged();
}

void AccountPageModel::signOut() {
    // A question already on screen, or a sign-out in progress, makes this call do nothing.
    if (!askingToSignOut_ && !isSigningOut())
        _signOut();
}

QCoro::Task<void> AccountPageModel::_signOut() {
    if (!vpn_ || !auth_ || !confirmation_)
        co_return;
    QPointer<ConfirmationDialog> dialog = confirmation_;
    QPointer<AccountPageModel> alive(this);
    // Once confirmed the row shows the sign-out running, also while the tunnel goes down first.
    auto confirm = [dialog, alive](SignOutPrompt prompt) -> QCoro::Task<bool> {
        if (!dialog)
            co_return false;
        const std::optional<bool> answer = co_await showAppConfirmationDialog(
            *dialog, prompt.title, prompt.content, prompt.confirmLabel, BarrierDismissible::no);
        // Only a yes, given while the page is still alive, marks the sign-out as running.
        if (answer == true && alive)
            alive->setSigningOut(true);
        // A dismissed dialog with no answer counts as no.
        co_return answer.value_or(false);
    };
    auto stillShown = [alive] { return !alive.isNull(); };
    askingToSignOut_ = true;
    SignOutAction action(*vpn_, *auth_);
    co_await action.run(confirm, stillShown);
    // If the page still exists, both flags are cleared whatever the outcome.
    if (!alive)
        co_return;
    askingToSignOut_ = false;
    setSigningOut(false);
}

void AccountPageModel::setSigningOut(bool running) {
    if (running == signingOut_)
        return;
    signingOut_ = running;
    Q_EMIT signingOutChanged();
}

void AccountPageModel::showDeactivationNotice() {
    _showDeactivationNotice();
}

QCoro::Task<void> AccountPageModel::_showDeactivationNotice() {
    if (!confirmation_)
        co_return;
    // Deactivation is arranged by customer service; the answer changes nothing here.
    co_await showAppConfirmationDialog(
        *confirmation_, QStringLiteral("注销账户"),
        QStringLiteral("申请注销后，我们将于15工作日内，由客服人员与您联系确认。账户注销后无法恢复。"),
        QStringLiteral("确定注销"));
}

} // namespace tavo
