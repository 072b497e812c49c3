#pragma once

#include "core/state/async_notifier.h"
#include "features/account/domain/entities/account_info.h"
#include "shared/mixins/notifier_guard_mixin.h"

#include <optional>

namespace tavo {

class AccountRepository;
class AuthNotifier;

// The signed-in user's profile (none while signed out), fetched when first needed and again
// whenever the sign-in changes, and the password change.
class AccountNotifier final : public AsyncNotifier<std::optional<AccountInfo>>, private NotifierGuardMixin {
    Q_OBJECT
public:
    AccountNotifier(StateContainer& container, AuthNotifier& auth, AccountRepository& repository,
                    ActivitySink& activity, AppToast& toast);

    // A single attempt started by the user; the outcome is the state (and an error toast).
    QCoro::Task<void> getMyProfile();
    // Fails to the caller (after the error toast); on success the profile is fetched again.
    QCoro::Task<void> changePassword(QString oldPassword, QString newPassword);

protected:
    QCoro::Task<std::optional<AccountInfo>> build() override;

private:
    AuthNotifier& auth_;
    AccountRepository& repository_;
};

} // namespace tavo
