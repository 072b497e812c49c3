/*
 * Keeps the signed-in user's profile as async state, rebuilt through build whenever the watched
 * auth notifier changes. The refresh and the password change, both started by the user, check
 * sign-in first and then wrap the repository call in runAction. The refresh keeps the old profile
 * while loading.
 */
#include "features/account/application/account_notifier.h"

#include "core/auth/application/auth_notifier.h"
#include "features/account/domain/repositories/account_repository.h"
#include "shared/exceptions/base_exception.h"

namespace tavo {

namespace {

using State = AsyncValue<std::optional<AccountInfo>>;

} // namespace

AccountNotifier::AccountNotifier(StateContainer& container, AuthNotifier& auth, AccountRepository& repository,
                                 ActivitySink& activity, AppToast& toast)
    : AsyncNotifier(container, QStringLiteral("AccountNotifier")), NotifierGuardMixin(activity, toast), auth_(auth),
      repository_(repository) {
    watch(auth_);
}

QCoro::Task<std::optional<AccountInfo>> AccountNotifier::build() {
    if (!auth_.isSignedIn())
        co_return std::nullopt;
    // The screen shows a failure of this fetch itself: no toast, no activity entry.
    co_return co_await repository_.getMyProfile();
}

QCoro::Task<void> AccountNotifier::getMyProfile() {
    if (!auth_.isSignedIn()) {
        setData(std::nullopt);
        showWarning(QStringLiteral("未登录，无法刷新账号信息"));
        co_return;
    }
    setState(State::loading(state().value()));
    showInfo(QStringLiteral("正在刷新账号信息"));
    auto fetch = [this]() -> QCoro::Task<std::optional<AccountInfo>> { co_return co_await repository_.getMyProfile(); };
    // The success message is recorded but its toast suppressed. guardState around runAction lets a
    // failure land in the state.
    auto guarded = [this, fetch]() -> QCoro::Task<std::optional<AccountInfo>> {
        co_return co_await runAction<std::optional<AccountInfo>>(
            fetch, QStringLiteral("刷新账号信息"),
            {.successMessage = QStringLiteral("账号信息已更新"), .successToast = Toast::suppress});
    };
    co_await guardState(guarded);
}

QCoro::Task<void> AccountNotifier::changePassword(QString oldPassword, QString newPassword) {
    if (!auth_.isSignedIn()) {
        showWarning(QStringLiteral("未登录，无法修改密码"));
        // Throws so the caller sees the failure, unlike getMyProfile, which only warns and clears
        // the profile.
        throw AppException(QStringLiteral("NOT_SIGNED_IN"), QStringLiteral("未登录"));
    }
    showInfo(QStringLiteral("正在修改密码"));
    auto change = [this, oldPassword, newPassword]() -> QCoro::Task<void> {
        co_await repository_.changeMyPassword(oldPassword, newPassword);
    };
    co_await runAction<void>(change, QStringLiteral("修改密码"), {.successMessage = QStringLiteral("密码修改成功")});
    // Reached only if runAction did not throw.
    co_await getMyProfile();
}

} // namespace tavo
