/*
 * Holds the sign-in record as an asynchronous state that starts from the preloaded record and
 * changes only through the actions here. The sign-in actions set loading while keeping the old
 * record, and guardState turns each outcome into data or an error. Device verification and refresh
 * replace the data only on success, and logout always ends with no record. Backend calls go
 * through AuthRepository, and every one except logout also goes through runAction, whose options
 * control the success message and the toasts.
 */
#include "core/auth/application/auth_notifier.h"

#include "core/auth/domain/repositories/auth_repository.h"
#include "core/logging/app_logger.h"
#include "shared/exceptions/base_exception.h"
#include "shared/exceptions/failure_text.h"

namespace tavo {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("AuthNotifier"));
}

using State = AsyncValue<std::optional<AuthInfo>>;

// Rethrows the captured failure to inspect its type. Only a GrpcException with the code
// UNAUTHENTICATED counts as refused, and any other exception gives false.
bool isRefusedByBackend(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const GrpcException& refused) {
        return refused.code() == QLatin1String("UNAUTHENTICATED");
    } catch (...) {
    }
    return false;
}

} // namespace

AuthNotifier::AuthNotifier(StateContainer& container, AuthRepository& repository, ActivitySink& activity,
                           AppToast& toast, std::optional<AuthInfo> preloaded)
    : AsyncNotifier(container, QStringLiteral("AuthNotifier")), NotifierGuardMixin(activity, toast),
      repository_(repository), preloaded_(std::move(preloaded)) {
    // The first state is known at once, so readers never see a loading start.
    start();
}

QCoro::Task<std::optional<AuthInfo>> AuthNotifier::build() {
    if (preloaded_)
        logger().info(QStringLiteral("Using preloaded auth info from bootstrap"));
    // A copy: QCoro 0.8 moves from any non-const lvalue given to co_return.
    co_return std::optional<AuthInfo>(preloaded_);
}

bool AuthNotifier::isSignedIn() const {
    // All three checks are needed: the state may be loading or an error, its data may hold no
    // record, and a record that is present may not be authenticated.
    return state().hasData() && state().value()->has_value() && (*state().value())->isAuthenticated();
}

std::optional<AuthInfo> AuthNotifier::currentAuthInfo() const {
    // value() is an optional (no data yet) around an optional record, and value_or flattens both
    // kinds of absence into nullopt.
    return state().value().value_or(std::nullopt);
}

QCoro::Task<void> AuthNotifier::signIn(std::function<QCoro::Task<AuthInfo>()> action, QString successLog) {
    // Loading keeps the previous record, so currentAuthInfo still answers while the call runs.
    setState(State::loading(state().value()));
    // The lambda's result or failure becomes the state through guardState. Its success toast is
    // suppressed, and only the log line is written.
    co_await guardState([&]() -> QCoro::Task<std::optional<AuthInfo>> {
        const AuthInfo info = co_await runAction<AuthInfo>(
            action, QStringLiteral("登录"),
            {.successMessage = QStringLiteral("登录成功"), .successToast = Toast::suppress});
        logger().info(successLog);
        co_return info;
    });
}

QCoro::Task<void> AuthNotifier::loginWithPassword(QString identifier, QString password) {
    // The lambda captures the parameters by reference. They live in this coroutine's frame, which
    // stays alive while signIn is awaited.
    co_await signIn([&] { return repository_.loginWithPassword(identifier, password); },
                    QStringLiteral("Login successful"));
}

QCoro::Task<void> AuthNotifier::loginWithOtp(QString identifier, QString otpCode) {
    co_await signIn([&] { return repository_.loginWithOtp(identifier, otpCode); },
                    QStringLiteral("OTP login successful"));
}

QCoro::Task<void> AuthNotifier::verifyDeviceTrust(QString otpCode) {
    const AuthInfo info = co_await runAction<AuthInfo>([&] { return repository_.verifyDeviceTrust(otpCode); },
                                                       QStringLiteral("验证设备"));
    // Reached only when runAction succeeds, so a failure leaves the state as it was.
    setData(info);
    logger().info(QStringLiteral("Device trust verified, auth info updated"));
}

QCoro::Task<void> AuthNotifier::requestDeviceTrustOtp(QString methodType) {
    co_await runAction<void>(
        [&]() -> QCoro::Task<void> {
            // Any value other than "sms" requests the code by email.
            if (methodType == QLatin1String("sms"))
                co_await repository_.requestDeviceTrustOtpByPhone();
            else
                co_await repository_.requestDeviceTrustOtpByEmail();
        },
        QStringLiteral("发送验证码"), {.successMessage = QStringLiteral("验证码已发送")});
}

QCoro::Task<QList<auth::MFAMethodInfo>> AuthNotifier::listSupportedMfaMethods() {
    co_return co_await runAction<QList<auth::MFAMethodInfo>>([&] { return repository_.listSupportedMfaMethods(); },
                                                             QStringLiteral("获取验证方式"));
}

QCoro::Task<void> AuthNotifier::refreshToken() {
    const std::optional<AuthInfo> current = currentAuthInfo();
    // Fails before touching the state when there is no usable refresh token to send.
    if (!current || !current->hasValidRefreshToken()) {
        logger().warn(QStringLiteral("Cannot refresh: no valid refresh token"));
        throw AppException(QStringLiteral("NO_REFRESH_TOKEN"), QStringLiteral("No valid refresh token available"));
    }
    logger().info(QStringLiteral("Refreshing token..."));
    // The failure is kept, so the state can be set after the handler and the same exception
    // rethrown to the caller.
    std::exception_ptr failure;
    try {
        const AuthInfo refreshed =
            co_await runAction<AuthInfo>([&] { return repository_.refreshToken(*current); }, QStringLiteral("刷新令牌"),
                                         {.errorToast = Toast::suppress});
        logger().info(QStringLiteral("Token refreshed successfully"));
        setData(refreshed);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A refresh token the backend refuses leaves a record that nothing may be sent with any more
    // (a screen rebuilding on this change would send it and fail again): it is not carried along.
    setState(State::error(failure, isRefusedByBackend(failure) ? std::nullopt : state().value()));
    std::rethrow_exception(failure);
}

QCoro::Task<void> AuthNotifier::logout(RemoteLogout remote) {
    // Loading keeps the record visible while the remote sign-out runs.
    setState(State::loading(state().value()));
    try {
        co_await repository_.logout(remote);
    } catch (...) {
        // A failed remote logout is only logged, and the local state is cleared below regardless.
        logger().warn(QStringLiteral("Failed to logout: ") + failureText(std::current_exception()));
    }
    logger().info(QStringLiteral("Logged out"));
    setData(std::nullopt);
}

} // namespace tavo
