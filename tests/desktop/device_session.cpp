// Another device of a user, talking to the backend named by TAVO_BACKEND_ENDPOINT (plaintext)
// with its own device id, for the desktop tests:
//
//   tavo_device_session sign-in DEVICE_ID +86 13800138000
//       one-time-code sign-in: prints "code?", reads the code from standard input, then prints
//       "token " + the access token
//   tavo_device_session profile DEVICE_ID TOKEN
//       one GetMyProfile call with that token; prints the call's status name ("OK", "UNAUTHENTICATED" …)
//   tavo_device_session password DEVICE_ID USERNAME PASSWORD
//       one password sign-in; prints its status name
// TAVO_DEVICE_NAME and TAVO_DEVICE_MODEL, when set, replace the device's name and model.
#include "auth/auth.grpc.pb.h"
#include "user/user.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

const char* statusName(grpc::StatusCode code) {
    switch (code) {
    case grpc::OK:
        return "OK";
    case grpc::INVALID_ARGUMENT:
        return "INVALID_ARGUMENT";
    case grpc::UNAUTHENTICATED:
        return "UNAUTHENTICATED";
    case grpc::PERMISSION_DENIED:
        return "PERMISSION_DENIED";
    case grpc::NOT_FOUND:
        return "NOT_FOUND";
    case grpc::UNAVAILABLE:
        return "UNAVAILABLE";
    default:
        return "OTHER";
    }
}

std::string environmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// The device description every call of this device carries.
void describe(grpc::ClientContext& context, const std::string& deviceId) {
    context.AddMetadata("device-id", deviceId);
    context.AddMetadata("device-name", environmentOr("TAVO_DEVICE_NAME", "robot-second-device"));
    context.AddMetadata("device-model", environmentOr("TAVO_DEVICE_MODEL", "Robot Workstation"));
    context.AddMetadata("device-platform", "Linux");
    context.AddMetadata("os-version", "Debian GNU/Linux 12");
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(15));
}

std::shared_ptr<grpc::Channel> channel() {
    const char* endpoint = std::getenv("TAVO_BACKEND_ENDPOINT");
    if (!endpoint)
        throw std::runtime_error("TAVO_BACKEND_ENDPOINT is not set");
    return grpc::CreateChannel(endpoint, grpc::InsecureChannelCredentials());
}

int signIn(const std::string& deviceId, const std::string& countryCode, const std::string& phone) {
    auto auth = auth::AuthService::NewStub(channel());
    {
        grpc::ClientContext context;
        describe(context, deviceId);
        auth::RequestLoginOTPByPhoneRequest request;
        request.set_country_code(countryCode);
        request.set_phone(phone);
        auth::RequestLoginOTPByPhoneResponse response;
        const grpc::Status status = auth->RequestLoginOTPByPhone(&context, request, &response);
        if (!status.ok())
            throw std::runtime_error("code request failed: " + status.error_message());
    }
    std::printf("code?\n");
    std::fflush(stdout);
    std::string code;
    std::getline(std::cin, code);
    grpc::ClientContext context;
    describe(context, deviceId);
    auth::LoginWithOTPRequest request;
    request.set_identifier(countryCode + phone);
    request.set_otp_code(code);
    auth::LoginResponse response;
    const grpc::Status status = auth->LoginWithOTP(&context, request, &response);
    if (!status.ok())
        throw std::runtime_error("sign-in failed: " + status.error_message());
    std::printf("token %s\n", response.access_token().c_str());
    return 0;
}

int profile(const std::string& deviceId, const std::string& token) {
    auto users = user::UserService::NewStub(channel());
    grpc::ClientContext context;
    describe(context, deviceId);
    context.AddMetadata("authorization", "Bearer " + token);
    user::GetMyProfileResponse response;
    std::printf("%s\n", statusName(users->GetMyProfile(&context, {}, &response).error_code()));
    return 0;
}

int password(const std::string& deviceId, const std::string& username, const std::string& secret) {
    auto auth = auth::AuthService::NewStub(channel());
    grpc::ClientContext context;
    describe(context, deviceId);
    auth::LoginWithPasswordRequest request;
    request.set_username(username);
    request.set_password(secret);
    auth::LoginResponse response;
    std::printf("%s\n", statusName(auth->LoginWithPassword(&context, request, &response).error_code()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "sign-in" && argc == 5)
            return signIn(argv[2], argv[3], argv[4]);
        if (command == "profile" && argc == 4)
            return profile(argv[2], argv[3]);
        if (command == "password" && argc == 5)
            return password(argv[2], argv[3], argv[4]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavo_device_session: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: tavo_device_session sign-in|profile|password DEVICE_ID ...\n");
    return 2;
}
