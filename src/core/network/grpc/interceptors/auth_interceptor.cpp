/*
 * Wraps each unary call that is not a sign-in or token call in a ProxyClientCall. The real attempt
 * runs in _forwardUnary on private copies of the request, while the caller waits on the proxy for
 * the single outcome. An attempt failing with code 16 triggers one token refresh, shared through
 * refreshSlot_ by every call failing meanwhile, and then one replay with the new bearer token. If
 * the refresh fails, sessionAfter classifies the failure and, unless undecided, one shared forced
 * sign-out runs; the caller still gets the first attempt's failure.
 */
#include "core/network/grpc/interceptors/auth_interceptor.h"

#include "core/auth/application/auth_session.h"
#include "core/logging/app_logger.h"
#include "core/network/grpc/interceptors/proxy_client_call.h"
#include "core/network/grpc/interceptors/single_flight.h"
#include "shared/exceptions/base_exception.h"
#include "shared/exceptions/failure_text.h"
#include "shared/exceptions/grpc_error.h"

#include <QStringList>

#include <google/protobuf/message.h>

#include <array>

namespace tavo {

// A slot holds the shared operation while it runs and is emptied when it ends; an empty slot means
// none is running.
std::shared_ptr<SharedOperation> AuthInterceptor::refreshSlot_;
std::shared_ptr<SharedOperation> AuthInterceptor::signOutSlot_;

namespace {

constexpr int unauthenticated = 16;

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("AuthInterceptor"));
}

// Only a GrpcError carrying code 16 counts; any other failure gives false and is never refreshed
// or replayed.
bool isUnauthenticated(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const GrpcError& error) {
        return error.code == unauthenticated;
    } catch (...) {
    }
    return false;
}

// How a failed refresh leaves the session.
enum class SessionAfterRefresh {
    // No record, or its refresh token has run out: signed out, and the backend is told.
    expired,
    // The backend refused the refresh token (it no longer knows the session): signed out here
    // only, since every call with these tokens is refused.
    unknownToBackend,
    // Anything else (the backend unreachable, say): the session may still be good.
    undecided,
};

// A GrpcException with code text UNAUTHENTICATED or a GrpcError with code 16 means the backend
// refused the token; an AppException with one of the three listed codes means no usable refresh
// token; anything else is undecided.
SessionAfterRefresh sessionAfter(std::exception_ptr refreshFailure) {
    try {
        std::rethrow_exception(refreshFailure);
    } catch (const GrpcException& failure) {
        if (failure.code() == QLatin1String("UNAUTHENTICATED"))
            return SessionAfterRefresh::unknownToBackend;
    } catch (const GrpcError& failure) {
        if (failure.code == unauthenticated)
            return SessionAfterRefresh::unknownToBackend;
    } catch (const AppException& failure) {
        static const QStringList expired = {QStringLiteral("NO_AUTH_INFO"), QStringLiteral("REFRESH_TOKEN_EXPIRED"),
                                            QStringLiteral("NO_REFRESH_TOKEN")};
        if (expired.contains(failure.code()))
            return SessionAfterRefresh::expired;
    } catch (...) {
    }
    return SessionAfterRefresh::undecided;
}

// Runs `operation` in `slot` unless one is running there already; either way the caller waits
// for the one in the slot. The slot is emptied when the operation ends.
QCoro::Task<void> joinOrStart(std::shared_ptr<SharedOperation>& slot, std::function<QCoro::Task<void>()> operation) {
    // The local copy keeps the operation alive for this waiter after onFinished empties the slot.
    std::shared_ptr<SharedOperation> running = slot;
    if (!running) {
        // Clears the slot only while it still holds this very operation; the reference stays valid
        // because both slots are static members.
        running = SharedOperation::start(std::move(operation), [&slot](SharedOperation* finished) {
            if (slot.get() == finished)
                slot.reset();
        });
        // An operation that already ended inside start ran onFinished while the slot was empty;
        // storing it now would leave it there for good, and later callers would get its old
        // outcome.
        if (!running->isDone())
            slot = running;
    }
    co_await running->wait();
}

} // namespace

// Exact matches only: these eight paths go straight to the invoker with no proxy, refresh or
// replay.
bool AuthInterceptor::_isAuthRequest(std::string_view method) {
    static constexpr std::array<std::string_view, 8> bypassing = {
        "/auth.AuthService/LoginWithPassword",      "/auth.AuthService/LoginWithWechat",
        "/auth.AuthService/LoginWithOTP",           "/auth.AuthService/GetOAuth2LoginURL",
        "/auth.AuthService/RequestLoginOTPByPhone", "/auth.AuthService/RequestLoginOTPByEmail",
        "/auth.AuthService/RefreshToken",           "/auth.AuthService/Logout",
    };
    return std::find(bypassing.cbegin(), bypassing.cend(), method) != bypassing.cend();
}

QCoro::Task<UnaryCallResult> AuthInterceptor::interceptUnary(const UnaryCall& call, const UnaryInvoker& invoker) {
    if (_isAuthRequest(call.method))
        co_return co_await invoker(call);

    auto proxy = std::make_shared<ProxyClientCall>();
    // The attempts may outlive the caller (a cancelled call whose replay is still sent), so
    // they work on their own copy of the request and their own response messages.
    std::shared_ptr<google::protobuf::Message> request(call.request.New());
    request->CopyFrom(call.request);
    std::shared_ptr<const google::protobuf::Message> prototype(call.response.New());
    if (call.options.canceller) {
        // A weak link: a cancel after the proxy is released does nothing; otherwise it closes the
        // proxy with CANCELLED and cancels the attempt in flight.
        call.options.canceller->onCancel([weak = std::weak_ptr<ProxyClientCall>(proxy)] {
            if (const auto alive = weak.lock())
                alive->cancel();
        });
    }
    // Each attempt gets its own canceller in _forwardUnary, so the caller's one is dropped from
    // this copy.
    CallOptions options = call.options;
    options.canceller.reset();
    if (proxy->isClosed()) // cancelled before it started: nothing to send
        co_return co_await proxy->result(call.response);
    // Not awaited: the attempt, and any replay, report to the caller only through the proxy.
    _forwardUnary(invoker, call.method, std::move(options), proxy, std::move(request), std::move(prototype),
                  Replay::allowed);
    co_return co_await proxy->result(call.response);
}

QCoro::Task<void> AuthInterceptor::_forwardUnary(UnaryInvoker invoker, const char* method, CallOptions options,
                                                 std::shared_ptr<ProxyClientCall> proxy,
                                                 std::shared_ptr<const google::protobuf::Message> request,
                                                 std::shared_ptr<const google::protobuf::Message> responsePrototype,
                                                 Replay replay) {
    // A fresh canceller per attempt, recorded in the proxy, so that a cancel reaches whichever
    // attempt runs now, the replay included.
    auto attempt = std::make_shared<CallCanceller>();
    proxy->setCurrentAttempt(attempt);
    CallOptions attemptOptions = options;
    attemptOptions.canceller = attempt;
    std::unique_ptr<google::protobuf::Message> response(responsePrototype->New());

    std::exception_ptr failure;
    try {
        const UnaryCall attemptCall{method, *request, *response, std::move(attemptOptions)};
        UnaryCallResult result = co_await invoker(attemptCall);
        // If the caller cancelled meanwhile, the proxy is already closed and the value and the
        // close are ignored.
        proxy->resolveHeaders(std::move(result.headers));
        proxy->resolveTrailers(std::move(result.trailers));
        proxy->emitData(std::move(response));
        proxy->closeStream();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    const QString path = QString::fromLatin1(method);
    // The replay passes Replay::spent, so a second code-16 failure goes to the caller without
    // another refresh.
    if (replay == Replay::allowed && isUnauthenticated(failure)) {
        logger().warn(QStringLiteral("Got 401 for unary call ") + path + QStringLiteral(", attempting token refresh."));
        std::exception_ptr refreshFailure;
        try {
            // Joins a refresh already running, so concurrent failures cause one refresh.
            co_await _handleTokenRefresh();
        } catch (...) {
            refreshFailure = std::current_exception();
        }
        if (!refreshFailure) {
            logger().info(QStringLiteral("Token refreshed, retrying ") + path);
            // The replay keeps the original options plus the new bearer token and settles the
            // proxy itself.
            co_await _forwardUnary(std::move(invoker), method, options.withAuthorization(currentBearer()), proxy,
                                   request, responsePrototype, Replay::spent);
            co_return;
        }
        logger().error(QStringLiteral("Token refresh failed during unary retry"), failureText(refreshFailure));
        // The first attempt's failure goes to the caller without a replay: its token is spent.
        const SessionAfterRefresh session = sessionAfter(refreshFailure);
        if (session != SessionAfterRefresh::undecided) {
            // A backend that refused the token no longer knows the session, so it is not told; an
            // expired or missing refresh token signs out with the backend told.
            co_await _handleAuthFailure(session == SessionAfterRefresh::unknownToBackend ? RemoteLogout::skip
                                                                                         : RemoteLogout::send);
            logger().debug(QStringLiteral("Auth failure handled after unary retry failure"));
        }
    }
    proxy->resolveHeaders(std::nullopt);
    proxy->resolveTrailers(std::nullopt);
    proxy->closeWithError(failure);
}

// Gives "Bearer " and the access token, or none when there is no session, no auth info or an empty
// token.
std::optional<std::string> AuthInterceptor::currentBearer() const {
    const std::optional<AuthInfo> info = session_ ? session_->currentAuthInfo() : std::nullopt;
    if (!info || info->accessToken.isEmpty())
        return std::nullopt;
    return "Bearer " + info->accessToken.toStdString();
}

QCoro::Task<void> AuthInterceptor::_handleTokenRefresh() {
    co_await joinOrStart(refreshSlot_, [this] { return _performTokenRefresh(); });
}

QCoro::Task<void> AuthInterceptor::_performTokenRefresh() {
    std::exception_ptr failure;
    try {
        // Both checks throw codes that sessionAfter reads as expired, so either case signs the
        // user out with the backend told.
        const std::optional<AuthInfo> info = session_ ? session_->currentAuthInfo() : std::nullopt;
        if (!info)
            throw AppException(QStringLiteral("NO_AUTH_INFO"), QStringLiteral("No authentication info available"));
        if (!info->hasValidRefreshToken())
            throw AppException(QStringLiteral("REFRESH_TOKEN_EXPIRED"), QStringLiteral("Refresh token expired"));
        co_await session_->refreshToken();
        logger().info(QStringLiteral("Token refresh successful"));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    const auto* base = [&]() -> const BaseException* {
        try {
            std::rethrow_exception(failure);
        } catch (const BaseException& exception) {
            return &exception;
        } catch (...) {
            return nullptr;
        }
    }();
    logger().error(QStringLiteral("Token refresh failed during retry"), failureText(failure),
                   base ? base->stackTrace() : std::nullopt);
    // Rethrown so the SharedOperation stores it and every waiter of the refresh receives it.
    std::rethrow_exception(failure);
}

QCoro::Task<void> AuthInterceptor::_handleAuthFailure(RemoteLogout remote) {
    // A sign-out already running is joined whatever its mode, so the first requested RemoteLogout
    // is the one that runs.
    co_await joinOrStart(signOutSlot_, [this, remote] { return _performLogout(remote); });
}

QCoro::Task<void> AuthInterceptor::_performLogout(RemoteLogout remote) {
    // A call that failed before an earlier forced sign-out ended finds nobody signed in. (After a
    // refused refresh the record is no longer held, but still stored: that sign-out always runs.)
    if (!session_ || (remote == RemoteLogout::send && !session_->currentAuthInfo()))
        co_return;
    try {
        // A failed logout is logged, not rethrown, so the waiting call still closes its proxy with
        // the original failure.
        co_await session_->logout(remote);
        logger().info(
            remote == RemoteLogout::skip
                ? QStringLiteral("Logged out due to authentication failure: the backend no longer knows the session")
                : QStringLiteral("Logged out due to authentication failure"));
    } catch (...) {
        logger().error(QStringLiteral("Failed to handle auth failure"), failureText(std::current_exception()));
    }
}

} // namespace tavo
