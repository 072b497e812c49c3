#pragma once

#include "core/auth/application/auth_session.h"
#include "core/auth/domain/entities/auth_info.h"
#include "core/state/async_notifier.h"
#include "shared/mixins/notifier_guard_mixin.h"

#include "auth/auth.pb.h"

#include <QList>

#include <optional>

namespace tavo {

class AuthRepository;

// The one place that says whether the user is signed in: the current sign-in record (or none)
// as an asynchronous state, and the sign-in, verification, refresh and sign-out actions.
class AuthNotifier final : public AsyncNotifier<std::optional<AuthInfo>>,
                           public AuthSession,
                           private NotifierGuardMixin {
    Q_OBJECT
public:
    // `preloaded` is the record read from the keychain at start (none when nothing valid was
    // stored); no backend call is made at start.
    AuthNotifier(StateContainer& container, AuthRepository& repository, ActivitySink& activity, AppToast& toast,
                 std::optional<AuthInfo> preloaded);

    // Signed in: the data form holding a record whose isAuthenticated is true.
    bool isSignedIn() const;
    // The record held now, also during loading and after a failure.
    std::optional<AuthInfo> currentAuthInfo() const override;

    // Never fail to the caller: the outcome is the state.
    QCoro::Task<void> loginWithPassword(QString identifier, QString password);
    QCoro::Task<void> loginWithOtp(QString identifier, QString otpCode);
    // Failures go to the caller (the second-factor dialog).
    QCoro::Task<void> verifyDeviceTrust(QString otpCode);
    QCoro::Task<void> requestDeviceTrustOtp(QString methodType);
    QCoro::Task<QList<auth::MFAMethodInfo>> listSupportedMfaMethods();
    // A failed refresh shows in the state and fails to the caller (the interceptor), which
    // decides whether the session is lost.
    QCoro::Task<void> refreshToken() override;
    // Never fails.
    QCoro::Task<void> logout(RemoteLogout remote = RemoteLogout::send) override;

    // The sign-in screen asks it for one-time codes directly: a code request changes no state.
    AuthRepository& repository() const { return repository_; }

protected:
    QCoro::Task<std::optional<AuthInfo>> build() override;

private:
    QCoro::Task<void> signIn(std::function<QCoro::Task<AuthInfo>()> action, QString successLog);

    AuthRepository& repository_;
    std::optional<AuthInfo> preloaded_;
};

} // namespace tavo
