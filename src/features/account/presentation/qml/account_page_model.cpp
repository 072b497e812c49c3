#include "features/account/presentation/qml/account_page_model.h"

#include "app/app_container.h"
#include "app/my_app.h"
#include "features/account/presentation/account_info_card_texts.h"
#include "features/account/application/sign_out_action.h"

namespace tavo {

QObject* AccountPageModel::app() const {
    return app_;
}

void AccountPageModel::setApp(QObject* app) {
    auto* myApp = qobject_cast<MyApp*>(app);
    if (myApp == app_)
        return;
    app_ = myApp;
    if (AppContainer* c = container()) {
        connect(&c->account, &StateNotifierBase::stateChanged, this, &AccountPageModel::profileChanged);
        connect(&c->auth, &StateNotifierBase::stateChanged, this, &AccountPageModel::signingOutChanged);
        c->account.start();
    }
    Q_EMIT appChanged();
    Q_EMIT profileChanged();
    Q_EMIT signingOutChanged();
}

AppContainer* AccountPageModel::container() const {
    return app_ ? app_->container() : nullptr;
}

QString AccountPageModel::username() const {
    const AppContainer* c = container();
    return c ? AccountInfoCardTexts::from(c->account.state()).username : QString();
}

QString AccountPageModel::phone() const {
    const AppContainer* c = container();
    return c ? AccountInfoCardTexts::from(c->account.state()).phone : QString();
}

QString AccountPageModel::email() const {
    const AppContainer* c = container();
    return c ? AccountInfoCardTexts::from(c->account.state()).email : QString();
}

bool AccountPageModel::isSigningOut() const {
    const AppContainer* c = container();
    return signingOut_ || (c && c->auth.state().isLoading());
}

void AccountPageModel::refresh() {
    if (!refreshing_)
        _refresh();
}

QCoro::Task<void> AccountPageModel::_refresh() {
    AppContainer* c = container();
    if (!c)
        co_return;
    QPointer<AccountPageModel> alive(this);
    refreshing_ = true;
    Q_EMIT refreshingChanged();
    co_await c->account.getMyProfile();
    co_await c->trustedDevices.refreshDevices();
    if (!alive)
        co_return;
    refreshing_ = false;
    Q_EMIT refreshingChanged();
}

void AccountPageModel::signOut() {
    if (!askingToSignOut_ && !isSigningOut())
        _signOut();
}

QCoro::Task<void> AccountPageModel::_signOut() {
    AppContainer* c = container();
    if (!c)
        co_return;
    QPointer<MyApp> app = app_;
    QPointer<AccountPageModel> alive(this);
    // Once confirmed the row shows the sign-out running, also while the tunnel goes down first.
    auto confirm = [app, alive](SignOutPrompt prompt) -> QCoro::Task<bool> {
        if (!app)
            co_return false;
        const std::optional<bool> answer = co_await showAppConfirmationDialog(
            *app->confirmation(), prompt.title, prompt.content, prompt.confirmLabel, BarrierDismissible::no);
        if (answer == true && alive)
            alive->setSigningOut(true);
        co_return answer.value_or(false);
    };
    auto stillShown = [alive] { return !alive.isNull(); };
    askingToSignOut_ = true;
    SignOutAction action(c->vpnNotifier, c->auth);
    co_await action.run(confirm, stillShown);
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
    if (!app_)
        co_return;
    // Deactivation is arranged by customer service; the answer changes nothing here.
    co_await showAppConfirmationDialog(
        *app_->confirmation(), QStringLiteral("注销账户"),
        QStringLiteral("申请注销后，我们将于15工作日内，由客服人员与您联系确认。账户注销后无法恢复。"),
        QStringLiteral("确定注销"));
}

} // namespace tavo
