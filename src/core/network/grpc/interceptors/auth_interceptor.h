#pragma once

#include "core/auth/domain/enums/remote_logout.h"
#include "core/network/grpc/unary_call.h"

#include <memory>
#include <string_view>

namespace tavo {

class AuthSession;
class ProxyClientCall;
class SharedOperation;

// Heals an expired session: a call that fails UNAUTHENTICATED refreshes the tokens once (one
// refresh for every call that failed meanwhile), is replayed once with the new access token, and
// signs the user out once when the session cannot be refreshed (no refresh token left, or the
// backend refuses it). Sign-in, one-time-code, refresh and sign-out calls pass untouched.
class AuthInterceptor final : public UnaryInterceptor {
public:
    explicit AuthInterceptor(AuthSession* session = nullptr) : session_(session) {}

    // The authentication state is created after the clients that use this interceptor.
    void setSession(AuthSession* session) { session_ = session; }

    QCoro::Task<UnaryCallResult> interceptUnary(const UnaryCall& call, const UnaryInvoker& invoker) override;

    static bool _isAuthRequest(std::string_view method);

private:
    enum class Replay { allowed, spent };

    QCoro::Task<void> _forwardUnary(UnaryInvoker invoker, const char* method, CallOptions options,
                                    std::shared_ptr<ProxyClientCall> proxy,
                                    std::shared_ptr<const google::protobuf::Message> request,
                                    std::shared_ptr<const google::protobuf::Message> responsePrototype, Replay replay);
    QCoro::Task<void> _handleTokenRefresh();
    QCoro::Task<void> _performTokenRefresh();
    QCoro::Task<void> _handleAuthFailure(RemoteLogout remote);
    QCoro::Task<void> _performLogout(RemoteLogout remote);
    std::optional<std::string> currentBearer() const;

    AuthSession* session_;

    // Process-wide, shared by every instance: the refresh and the forced sign-out in progress.
    static std::shared_ptr<SharedOperation> refreshSlot_;
    static std::shared_ptr<SharedOperation> signOutSlot_;
};

} // namespace tavo
