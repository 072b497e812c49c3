/*
 * Declares the user.UserService implementation and the allowed new-password length range.
 */
#pragma once

#include "backend_core.h"

#include "user/user.grpc.pb.h"

namespace tavo::devbackend {

// user.UserService: the signed-in user's profile and password change.
class UserServiceImpl final : public user::UserService::Service {
public:
    // The smallest accepted new-password length, inclusive.
    static constexpr int kMinPasswordLength = 6;
    // The largest accepted new-password length, inclusive.
    static constexpr int kMaxPasswordLength = 20;

    explicit UserServiceImpl(BackendCore& core);

    grpc::Status GetMyProfile(grpc::ServerContext* context, const user::GetMyProfileRequest* request,
                              user::GetMyProfileResponse* response) override;
    grpc::Status ChangeMyPassword(grpc::ServerContext* context, const user::ChangeMyPasswordRequest* request,
                                  user::ChangeMyPasswordResponse* response) override;

private:
    // Held by reference, so the core must outlive the service.
    BackendCore& core_;
};

} // namespace tavo::devbackend
