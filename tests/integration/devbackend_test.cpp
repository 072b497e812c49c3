// The reference backend over a real loopback socket, called with the generated stubs; failures go
// through GrpcErrorFactory and GrpcExceptionMapper as the app's repositories see them.

#include "core/network/grpc/grpc_error_factory.h"
#include "core/network/grpc/mappers/grpc_error_mapper.h"
#include "devbackend/dev_backend_server.h"
#include "devbackend/password_hasher.h"

#include "auth/auth.grpc.pb.h"
#include "connection/network_site.grpc.pb.h"
#include "public/public.grpc.pb.h"
#include "user/trusted_device.grpc.pb.h"
#include "user/user.grpc.pb.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <grpcpp/create_channel.h>
#include <grpcpp/impl/client_unary_call.h>
#include <grpcpp/security/credentials.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tavo {
namespace {

using namespace std::chrono_literals;
using devbackend::DevBackendOptions;
using devbackend::DevBackendServer;

// The device identity a call presents. addMetadata sends these fields as headers, and sends none
// of them when the id is empty.
struct Device {
    std::string id;
    std::string name;
    std::string model;
};

// The device the seeded data already trusts for "demo", and one nobody trusts yet.
const Device kOfficePc{"linux_0f3c9a7e5b2d4c1a8e6f0b9d7c5a3e1f", "办公室电脑", "OptiPlex 7090"};
// An id the seeded data holds no trust for, so password sign-ins on it come back UNTRUSTED until a
// code verifies it.
const Device kNewLaptop{"linux_test-laptop-0001", "测试笔记本", "ThinkPad X1"};
// Sends no device headers at all. Sign-in refuses this with DEVICE_ID_MISSING; the public service
// accepts it.
const Device kNoDevice{"", "", ""};

// What a call came back with: the status, and the app's mapped failure when it failed.
struct Outcome {
    // The raw status of the stub call.
    grpc::Status status;
    // Set by invoke only when the status is not ok, so tests dereference it only after a failure.
    std::optional<GrpcException> failure;

    bool ok() const { return status.ok(); }
    // The numeric gRPC status code, e.g. 3 INVALID_ARGUMENT, 7 PERMISSION_DENIED, 16
    // UNAUTHENTICATED; tests compare against these numbers.
    int code() const { return static_cast<int>(status.error_code()); }
    // The ErrorInfo reason, as the mapper renders it into the details text.
    QString reason() const {
        // Empty on success or when the mapper produced no details, so comparing reason() on a
        // successful call yields an empty string.
        if (!failure || !failure->details())
            return {};
        // Takes the run of non-space characters after the label. Example: the details line
        // "ErrorInfo.reason: TOKEN_EXPIRED" gives "TOKEN_EXPIRED".
        const auto match = QRegularExpression(QStringLiteral("ErrorInfo.reason: (\\S+)")).match(*failure->details());
        return match.hasMatch() ? match.captured(1) : QString();
    }
};

// Fills one call's request headers and deadline, the way the app's client sends them.
void addMetadata(grpc::ClientContext& context, const Device& device, const std::string& accessToken) {
    // Device headers are keyed on the id and sent all together or not at all, so kNoDevice yields
    // a request with none of them.
    if (!device.id.empty()) {
        context.AddMetadata("device-id", device.id);
        // Text metadata must be printable ASCII: UTF-8 names travel percent-encoded.
        context.AddMetadata("device-name", QUrl::toPercentEncoding(QString::fromStdString(device.name)).toStdString());
        // The model, platform, OS, agent and language values are fixed for every device.
        context.AddMetadata("device-model", device.model);
        context.AddMetadata("device-platform", "Linux");
        context.AddMetadata("os-version", "Linux Debian 12");
        context.AddMetadata("user-agent", "TAVO App/1.0.0");
        context.AddMetadata("accept-language", "zh-CN,en-US;q=0.90");
    }
    // The bearer header goes out only with a token, so sign-in, code requests and public calls are
    // sent without a session.
    if (!accessToken.empty())
        context.AddMetadata("authorization", "Bearer " + accessToken);
    // The 10 s deadline keeps a dead or stalled backend from hanging the test; such a call ends
    // with DEADLINE_EXCEEDED instead.
    context.set_deadline(std::chrono::system_clock::now() + 10s);
}

// Calls one generated blocking stub method through a member pointer, so each test names the RPC
// once. Request and Response are deduced both from the method pointer and from the arguments, so
// the request passed must be exactly the method's request type.
template <typename Stub, typename Request, typename Response>
Outcome invoke(Stub& stub, grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Response*),
               const Request& request, Response* response, const Device& device, const std::string& accessToken = {}) {
    // A new ClientContext for every call, since gRPC does not allow a context to be reused for a
    // second RPC.
    grpc::ClientContext context;
    addMetadata(context, device, accessToken);
    // The stub fills response only on success; on failure it is left as the caller passed it.
    Outcome outcome{(stub.*method)(&context, request, response), std::nullopt};
    if (!outcome.ok())
        outcome.failure =
            GrpcExceptionMapper().toGrpcException(GrpcErrorFactory::fromStatus(outcome.status, context), {});
    return outcome;
}

// Finds a loopback port with no listener. Binding to port 0 makes the kernel pick a free port;
// getsockname reads it back, and the socket is then closed.
int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd); // nobody listens there any more
    // ntohs turns the port from network byte order into the host's.
    return ntohs(address.sin_port);
}

// Each test runs its own backend on a free loopback port with a data file in a fresh temporary
// directory. Stubs for all five services share one channel.
class DevBackendTest : public ::testing::Test {
protected:
    // Port 0 lets the backend pick a free port, which start() reads back with port(). The data
    // file path is new for each test, while a restart within one test reuses it.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        options_.port = 0;
        options_.dataFile = dir_.filePath(QStringLiteral("data.json"));
        // The lock is needed because the server appends lines here while codeFromLog and
        // logContains read log_ from the test thread.
        options_.logSink = [this](const QString& line) {
            const std::lock_guard lock(logMutex_);
            log_ << line;
        };
    }

    // The server logs into log_ until it has stopped.
    void TearDown() override { server_.reset(); }

    // The server is built from options_, so tests change options_ before calling this. Calling it
    // again after server_.reset() restarts on the same data file and rebuilds the stubs for the
    // new port.
    void start() {
        server_ = std::make_unique<DevBackendServer>(options_);
        server_->start();
        connect(grpc::InsecureChannelCredentials(), "127.0.0.1:" + std::to_string(server_->port()));
    }

    // Replaces the channel and all five stubs, dropping earlier ones. CreateChannel does not
    // connect until the first call, so a closed port or a TLS mismatch shows up only as the
    // failure of the first RPC.
    void connect(const std::shared_ptr<grpc::ChannelCredentials>& credentials, const std::string& target) {
        channel_ = grpc::CreateChannel(target, credentials);
        auth_ = auth::AuthService::NewStub(channel_);
        sites_ = connection::NetworkSiteService::NewStub(channel_);
        public_ = public_::PublicService::NewStub(channel_);
        user_ = user::UserService::NewStub(channel_);
        devices_ = user::TrustedDeviceUserService::NewStub(channel_);
    }

    // Password sign-in never carries an access token.
    Outcome loginWithPassword(const std::string& username, const std::string& password, const Device& device,
                              auth::LoginResponse* response) {
        auth::LoginWithPasswordRequest request;
        request.set_username(username);
        request.set_password(password);
        return invoke(*auth_, &auth::AuthService::Stub::LoginWithPassword, request, response, device);
    }

    // A trusted session for "demo" on the office PC.
    auth::LoginResponse signInDemo() {
        auth::LoginResponse response;
        const Outcome outcome = loginWithPassword("demo", "Demo@2025", kOfficePc, &response);
        EXPECT_TRUE(outcome.ok()) << outcome.status.error_message();
        return response;
    }

    Outcome listSites(const std::string& token, const Device& device,
                      connection::ListAccessibleSitesResponse* response) {
        // The call goes out with a default-constructed request and the session's bearer token.
        return invoke(*sites_, &connection::NetworkSiteService::Stub::ListAccessibleSites,
                      connection::ListAccessibleSitesRequest(), response, device, token);
    }

    Outcome profile(const std::string& token, const Device& device, user::GetMyProfileResponse* response) {
        return invoke(*user_, &user::UserService::Stub::GetMyProfile, user::GetMyProfileRequest(), response, device,
                      token);
    }

    // The code of the last log line that mentions `marker`, as the backend wrote it for the
    // missing SMS/mail gateway.
    QString codeFromLog(const QString& marker) {
        const std::lock_guard lock(logMutex_);
        for (auto line = log_.crbegin(); line != log_.crend(); ++line) {
            if (!line->contains(marker))
                continue;
            const auto match = QRegularExpression(QStringLiteral(": (\\d{6}) \\(valid")).match(*line);
            if (match.hasMatch())
                return match.captured(1);
        }
        return {};
    }

    bool logContains(const QString& text) {
        const std::lock_guard lock(logMutex_);
        // True if any line so far contains the text.
        return std::any_of(log_.cbegin(), log_.cend(), [&](const QString& line) { return line.contains(text); });
    }

    // Holds the data file, the TLS files and the ocserv password file; it is removed when the
    // fixture is destroyed.
    QTemporaryDir dir_;
    DevBackendOptions options_;
    // Null until start(); the closed-port test never sets it.
    std::unique_ptr<DevBackendServer> server_;
    std::shared_ptr<grpc::Channel> channel_;
    std::unique_ptr<auth::AuthService::Stub> auth_;
    std::unique_ptr<connection::NetworkSiteService::Stub> sites_;
    std::unique_ptr<public_::PublicService::Stub> public_;
    std::unique_ptr<user::UserService::Stub> user_;
    std::unique_ptr<user::TrustedDeviceUserService::Stub> devices_;
    // log_ and logMutex_ are declared after server_, so they would be destroyed before it.
    // TearDown resets server_ first so the sink never writes into a destroyed list.
    std::mutex logMutex_;
    QStringList log_;
};

TEST_F(DevBackendTest, PasswordSignInOnTrustedDeviceListsTheGroupsSites) {
    // A two-minute access lifetime, so the expiry can be bounded on both sides.
    options_.accessTtl = 120s;
    start();
    // Read in whole seconds before the call, giving the lower bound.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const auth::LoginResponse demo = signInDemo();
    EXPECT_EQ(demo.trust_level(), types::TRUSTED);
    EXPECT_FALSE(demo.access_token().empty());
    EXPECT_NE(demo.access_token(), demo.refresh_token());
    // Example: with before = T the expiry must be at least T + 119; the one second of slack allows
    // for whole-second rounding on the server.
    EXPECT_GE(demo.expires_at().seconds(), before + 119);
    // The upper bound uses a clock read taken after the call.
    EXPECT_LE(demo.expires_at().seconds(), QDateTime::currentSecsSinceEpoch() + 120);
    EXPECT_GT(demo.refresh_expires_at().seconds(), demo.expires_at().seconds());

    connection::ListAccessibleSitesResponse demoSites;
    ASSERT_TRUE(listSites(demo.access_token(), kOfficePc, &demoSites).ok());
    QStringList ids;
    for (const auto& site : demoSites.sites())
        ids << QString::fromStdString(site.endpoint_id());
    // QStringList equality checks order too, so the sites must come back in this exact order.
    EXPECT_EQ(ids, QStringList({"ep-lab-1", "ep-lab-2", "ep-gz-1"}));
    EXPECT_EQ(demoSites.sites(0).endpoint_address(), "10.231.0.1");
    EXPECT_EQ(demoSites.sites(0).endpoint_port(), 443);
    EXPECT_EQ(demoSites.sites(2).site_name(), "华南节点");

    // alice's group may not reach the southern site; her first sign-in on any device is untrusted,
    // and a one-time code sign-in trusts the device.
    auth::RequestLoginOTPByEmailRequest codeRequest;
    // A code sign-in needs no password. The backend has no mail gateway and writes the code to its
    // log, where codeFromLog finds it.
    codeRequest.set_email("alice@tavo.test");
    auth::RequestLoginOTPByEmailResponse codeResponse;
    ASSERT_TRUE(
        invoke(*auth_, &auth::AuthService::Stub::RequestLoginOTPByEmail, codeRequest, &codeResponse, kNewLaptop).ok());
    auth::LoginWithOTPRequest otp;
    otp.set_identifier("alice@tavo.test");
    otp.set_otp_code(codeFromLog(QStringLiteral("code for alice@tavo.test")).toStdString());
    auth::LoginResponse alice;
    ASSERT_TRUE(invoke(*auth_, &auth::AuthService::Stub::LoginWithOTP, otp, &alice, kNewLaptop).ok());
    connection::ListAccessibleSitesResponse aliceSites;
    ASSERT_TRUE(listSites(alice.access_token(), kNewLaptop, &aliceSites).ok());
    // One site fewer than demo's three, because this account's group cannot reach the southern
    // site.
    EXPECT_EQ(aliceSites.sites_size(), 2);
}

TEST_F(DevBackendTest, RefusedSignInsCarryLocalizedReasons) {
    start();
    struct Case {
        const char* label;
        std::string username;
        std::string password;
        const Device* device;
        int code;
        QString reason;
        QString message;
    };
    // Codes: 16 UNAUTHENTICATED, 7 PERMISSION_DENIED, 3 INVALID_ARGUMENT. A wrong password and an
    // unknown user give the same code, reason and message.
    const std::vector<Case> cases = {
        {"wrong password", "demo", "wrong-password", &kOfficePc, 16, "INVALID_CREDENTIALS",
         QStringLiteral("账号或密码错误")},
        {"unknown user", "nobody", "Demo@2025", &kOfficePc, 16, "INVALID_CREDENTIALS",
         QStringLiteral("账号或密码错误")},
        {"disabled account", "bob", "Bob@2025", &kOfficePc, 7, "USER_DISABLED",
         QStringLiteral("账号已停用，请联系管理员")},
        {"no device id", "demo", "Demo@2025", &kNoDevice, 3, "DEVICE_ID_MISSING", QStringLiteral("缺少设备标识")},
        {"empty password", "demo", "", &kOfficePc, 3, "CREDENTIALS_MISSING", QStringLiteral("请输入账号和密码")},
    };
    for (const Case& c : cases) {
        auth::LoginResponse response;
        const Outcome outcome = loginWithPassword(c.username, c.password, *c.device, &response);
        ASSERT_FALSE(outcome.ok()) << c.label;
        EXPECT_EQ(outcome.code(), c.code) << c.label;
        EXPECT_EQ(outcome.reason(), c.reason) << c.label;
        EXPECT_EQ(outcome.failure->message(), c.message) << c.label;
        // The mapped code is the status name, e.g. 16 gives "UNAUTHENTICATED".
        EXPECT_EQ(outcome.failure->code(), GrpcExceptionMapper::statusName(c.code)) << c.label;
    }
    // The e-mail address and the phone number work as sign-in names too.
    auth::LoginResponse response;
    // The e-mail is written in a different letter case, and the phone number carries its country
    // code with a dash, yet both sign-ins succeed.
    EXPECT_TRUE(loginWithPassword("DEMO@tavo.test", "Demo@2025", kOfficePc, &response).ok());
    EXPECT_TRUE(loginWithPassword("+86-13800138000", "Demo@2025", kOfficePc, &response).ok());
}

TEST_F(DevBackendTest, UntrustedDeviceIsVerifiedWithACodeAndRemembered) {
    start();
    auth::LoginResponse untrusted;
    // Password sign-in on an unknown device succeeds but gives only an untrusted session.
    ASSERT_TRUE(loginWithPassword("demo", "Demo@2025", kNewLaptop, &untrusted).ok());
    EXPECT_EQ(untrusted.trust_level(), types::UNTRUSTED);
    // Kept so that, after verification, the old session can be shown to be revoked.
    const std::string token = untrusted.access_token();

    connection::ListAccessibleSitesResponse sites;
    const Outcome refused = listSites(token, kNewLaptop, &sites);
    // 7 is PERMISSION_DENIED: an untrusted session cannot list sites.
    EXPECT_EQ(refused.code(), 7);
    EXPECT_EQ(refused.reason(), "DEVICE_UNTRUSTED");
    EXPECT_EQ(refused.failure->message(), QStringLiteral("当前设备未受信任，请先完成设备验证"));

    auth::ListSupportedMFAMethodsResponse methods;
    ASSERT_TRUE(invoke(*auth_, &auth::AuthService::Stub::ListSupportedMFAMethods,
                       auth::ListSupportedMFAMethodsRequest(), &methods, kNewLaptop, token)
                    .ok());
    // Both methods come in this order, sms then email, with the contact details masked.
    ASSERT_EQ(methods.methods_size(), 2);
    EXPECT_EQ(methods.methods(0).method_type(), "sms");
    EXPECT_EQ(methods.methods(0).masked_info(), "138****8000");
    EXPECT_EQ(methods.methods(1).method_type(), "email");
    EXPECT_EQ(methods.methods(1).masked_info(), "d***@tavo.test");

    auth::RequestDeviceTrustOTPByPhoneResponse sent;
    ASSERT_TRUE(invoke(*auth_, &auth::AuthService::Stub::RequestDeviceTrustOTPByPhone,
                       auth::RequestDeviceTrustOTPByPhoneRequest(), &sent, kNewLaptop, token)
                    .ok());
    // The phone code is read from the log, since no SMS is sent.
    const QString code = codeFromLog(QStringLiteral("device-trust code for demo"));
    ASSERT_EQ(code.size(), 6);

    // A second request within the resend interval is refused with a retry delay.
    const Outcome again = invoke(*auth_, &auth::AuthService::Stub::RequestDeviceTrustOTPByPhone,
                                 auth::RequestDeviceTrustOTPByPhoneRequest(), &sent, kNewLaptop, token);
    // 8 is RESOURCE_EXHAUSTED, and the details carry a RetryInfo delay.
    EXPECT_EQ(again.code(), 8);
    EXPECT_EQ(again.reason(), "OTP_TOO_FREQUENT");
    EXPECT_TRUE(again.failure->details()->contains(QStringLiteral("RetryInfo: retry after ")));

    auth::VerifyDeviceTrustRequest wrong;
    // The guess always differs from the real code: if the real code is "000000" the guess is
    // "111111", otherwise "000000".
    wrong.set_otp_code(code == QStringLiteral("000000") ? "111111" : "000000");
    auth::VerifyDeviceTrustResponse verified;
    const Outcome wrongOutcome =
        invoke(*auth_, &auth::AuthService::Stub::VerifyDeviceTrust, wrong, &verified, kNewLaptop, token);
    EXPECT_EQ(wrongOutcome.code(), 3);
    EXPECT_EQ(wrongOutcome.reason(), "OTP_INVALID");
    EXPECT_EQ(wrongOutcome.failure->message(), QStringLiteral("验证码错误"));

    auth::VerifyDeviceTrustRequest right;
    right.set_otp_code(code.toStdString());
    // One wrong guess leaves the code usable; the real code still verifies afterwards.
    ASSERT_TRUE(invoke(*auth_, &auth::AuthService::Stub::VerifyDeviceTrust, right, &verified, kNewLaptop, token).ok());
    EXPECT_EQ(verified.trust_level(), types::TRUSTED);
    // Verification ends the untrusted session and issues a new pair at the trusted level.
    EXPECT_NE(verified.access_token(), token);

    EXPECT_EQ(listSites(token, kNewLaptop, &sites).reason(), "TOKEN_INVALID"); // the untrusted session is gone
    ASSERT_TRUE(listSites(verified.access_token(), kNewLaptop, &sites).ok());
    // The trusted session sees all three of demo's sites.
    EXPECT_EQ(sites.sites_size(), 3);

    user::ListMyTrustedDevicesResponse devices;
    ASSERT_TRUE(invoke(*devices_, &user::TrustedDeviceUserService::Stub::ListMyTrustedDevices,
                       user::ListMyTrustedDevicesRequest(), &devices, kNewLaptop, verified.access_token())
                    .ok());
    // The office PC comes first and the new laptop second.
    ASSERT_EQ(devices.devices_size(), 2);
    const user::TrustedDeviceInfo& laptop = devices.devices(1);
    EXPECT_EQ(laptop.device_id(), kNewLaptop.id);
    EXPECT_EQ(laptop.device_name(), kNewLaptop.name);
    EXPECT_EQ(laptop.device_model(), kNewLaptop.model);
    // The backend records the peer's loopback address as the device's last IP.
    EXPECT_EQ(laptop.last_ip_address(), "127.0.0.1");
    EXPECT_TRUE(laptop.is_current_device());
    EXPECT_FALSE(devices.devices(0).is_current_device());

    // The trust is in the data file: a restarted backend trusts the laptop at once.
    server_.reset();
    // Reads the same data file, picks a new port and rebuilds the stubs.
    start();
    auth::LoginResponse afterRestart;
    ASSERT_TRUE(loginWithPassword("demo", "Demo@2025", kNewLaptop, &afterRestart).ok());
    // Trust set before the restart survives it.
    EXPECT_EQ(afterRestart.trust_level(), types::TRUSTED);
    // Sessions did not survive the restart.
    EXPECT_EQ(listSites(verified.access_token(), kNewLaptop, &sites).reason(), "TOKEN_INVALID");
}

TEST_F(DevBackendTest, OneTimeCodeSignInByPhone) {
    start();
    auth::RequestLoginOTPByPhoneRequest request;
    // Country code and number are sent apart; the backend joins them into one identifier.
    request.set_country_code("+86");
    request.set_phone("13800138000");
    auth::RequestLoginOTPByPhoneResponse masked;
    ASSERT_TRUE(invoke(*auth_, &auth::AuthService::Stub::RequestLoginOTPByPhone, request, &masked, kNewLaptop).ok());
    EXPECT_EQ(masked.masked_phone(), "138****8000");
    // The log marker uses the joined form "+86" followed by the number.
    const QString code = codeFromLog(QStringLiteral("sign-in code for +8613800138000"));
    ASSERT_EQ(code.size(), 6);

    auth::LoginWithOTPRequest login;
    login.set_identifier("+8613800138000");
    login.set_otp_code(code.toStdString());
    auth::LoginResponse response;
    ASSERT_TRUE(invoke(*auth_, &auth::AuthService::Stub::LoginWithOTP, login, &response, kNewLaptop).ok());
    // Unlike password sign-in, a code sign-in on a new device comes back trusted.
    EXPECT_EQ(response.trust_level(), types::TRUSTED);

    // A code works once.
    const Outcome reused = invoke(*auth_, &auth::AuthService::Stub::LoginWithOTP, login, &response, kNewLaptop);
    // A used code is gone, so it reads as never requested rather than as invalid.
    EXPECT_EQ(reused.reason(), "OTP_NOT_REQUESTED");

    // An unknown number gets the same answer, but no code goes anywhere.
    request.set_phone("13012345678");
    // An unknown number gets the same success and masked number, so the answer does not show
    // whether an account exists.
    ASSERT_TRUE(invoke(*auth_, &auth::AuthService::Stub::RequestLoginOTPByPhone, request, &masked, kNewLaptop).ok());
    EXPECT_EQ(masked.masked_phone(), "130****5678");
    // No code line was logged for it; only the line saying no account has that number.
    EXPECT_TRUE(codeFromLog(QStringLiteral("+8613012345678")).isEmpty());
    EXPECT_TRUE(logContains(QStringLiteral("+8613012345678, which no account has")));
}

TEST_F(DevBackendTest, OneTimeCodeDiesAfterTooManyWrongGuesses) {
    start();
    auth::RequestLoginOTPByEmailRequest request;
    request.set_email("demo@tavo.test");
    auth::RequestLoginOTPByEmailResponse masked;
    ASSERT_TRUE(invoke(*auth_, &auth::AuthService::Stub::RequestLoginOTPByEmail, request, &masked, kNewLaptop).ok());
    const QString code = codeFromLog(QStringLiteral("code for demo@tavo.test"));
    ASSERT_EQ(code.size(), 6);

    auth::LoginWithOTPRequest login;
    login.set_identifier("demo@tavo.test");
    // The guess always differs from the real code: if the real code is "999999" the guess is
    // "999998".
    login.set_otp_code(code == QStringLiteral("999999") ? "999998" : "999999");
    auth::LoginResponse response;
    QStringList reasons;
    // Five guesses: four are refused as invalid, and the fifth exceeds the limit.
    for (int i = 0; i < 5; ++i)
        reasons << invoke(*auth_, &auth::AuthService::Stub::LoginWithOTP, login, &response, kNewLaptop).reason();
    EXPECT_EQ(reasons,
              QStringList({"OTP_INVALID", "OTP_INVALID", "OTP_INVALID", "OTP_INVALID", "OTP_ATTEMPTS_EXCEEDED"}));
    // After too many guesses the code is discarded, so even the right one reads as not requested.
    login.set_otp_code(code.toStdString());
    EXPECT_EQ(invoke(*auth_, &auth::AuthService::Stub::LoginWithOTP, login, &response, kNewLaptop).reason(),
              "OTP_NOT_REQUESTED");
}

TEST_F(DevBackendTest, RefreshRotatesTheTokenPair) {
    start();
    const auth::LoginResponse first = signInDemo();
    auth::RefreshTokenRequest request;
    request.set_refresh_token(first.refresh_token());
    auth::RefreshTokenResponse refreshed;

    // The refresh token is bound to the device that signed in; presenting it from another device
    // is refused.
    const Outcome otherDevice = invoke(*auth_, &auth::AuthService::Stub::RefreshToken, request, &refreshed, kNewLaptop);
    EXPECT_EQ(otherDevice.reason(), "TOKEN_DEVICE_MISMATCH");

    // The mismatch above did not use up the refresh token.
    ASSERT_TRUE(invoke(*auth_, &auth::AuthService::Stub::RefreshToken, request, &refreshed, kOfficePc).ok());
    EXPECT_EQ(refreshed.trust_level(), types::TRUSTED);
    EXPECT_NE(refreshed.access_token(), first.access_token());
    EXPECT_NE(refreshed.refresh_token(), first.refresh_token());

    // Each refresh token works once: 16, REFRESH_TOKEN_INVALID.
    const Outcome reused = invoke(*auth_, &auth::AuthService::Stub::RefreshToken, request, &refreshed, kOfficePc);
    EXPECT_EQ(reused.code(), 16);
    EXPECT_EQ(reused.reason(), "REFRESH_TOKEN_INVALID");

    user::GetMyProfileResponse me;
    // Refreshing also revokes the old access token.
    EXPECT_EQ(profile(first.access_token(), kOfficePc, &me).reason(), "TOKEN_INVALID");
    ASSERT_TRUE(profile(refreshed.access_token(), kOfficePc, &me).ok());
    EXPECT_EQ(me.username(), "demo");
}

TEST_F(DevBackendTest, ExpiredAccessTokenIsUnauthenticatedWithChineseMessageAndReason) {
    // With a one-second access lifetime, the 1.2 s sleep below takes the token past its expiry.
    options_.accessTtl = 1s;
    start();
    const auth::LoginResponse session = signInDemo();
    user::GetMyProfileResponse me;
    ASSERT_TRUE(profile(session.access_token(), kOfficePc, &me).ok());
    std::this_thread::sleep_for(1200ms);

    const Outcome expired = profile(session.access_token(), kOfficePc, &me);
    ASSERT_EQ(expired.code(), 16);
    EXPECT_EQ(expired.failure->code(), QStringLiteral("UNAUTHENTICATED"));
    EXPECT_EQ(expired.failure->message(), QStringLiteral("登录已过期，请重新登录"));
    // The details are the status line, then the ErrorInfo reason and domain; further lines may
    // follow, hence the check is >= 3.
    const QStringList lines = expired.failure->details()->split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("gRPC UNAUTHENTICATED"));
    EXPECT_EQ(lines[1], QStringLiteral("ErrorInfo.reason: TOKEN_EXPIRED"));
    EXPECT_EQ(lines[2], QStringLiteral("ErrorInfo.domain: tavo.devbackend"));

    // The refresh token still buys a new pair, and signing out works with the expired token.
    auth::RefreshTokenRequest request;
    // The refresh lifetime is longer than the access lifetime, so the refresh token still works
    // after the access token expires.
    request.set_refresh_token(session.refresh_token());
    auth::RefreshTokenResponse refreshed;
    ASSERT_TRUE(invoke(*auth_, &auth::AuthService::Stub::RefreshToken, request, &refreshed, kOfficePc).ok());
    ASSERT_TRUE(profile(refreshed.access_token(), kOfficePc, &me).ok());
    auth::LogoutResponse out;
    // Logout ends the session behind the token, so the same token is refused afterwards.
    EXPECT_TRUE(invoke(*auth_, &auth::AuthService::Stub::Logout, auth::LogoutRequest(), &out, kOfficePc,
                       refreshed.access_token())
                    .ok());
    EXPECT_EQ(profile(refreshed.access_token(), kOfficePc, &me).reason(), "TOKEN_INVALID");
}

TEST_F(DevBackendTest, ExpiredRefreshTokenIsRefused) {
    // Sleeping 700 ms outlasts both lifetimes. The reason is REFRESH_TOKEN_EXPIRED, not the
    // INVALID seen for a reused token.
    options_.accessTtl = 200ms;
    options_.refreshTtl = 500ms;
    start();
    const auth::LoginResponse session = signInDemo();
    std::this_thread::sleep_for(700ms);
    auth::RefreshTokenRequest request;
    request.set_refresh_token(session.refresh_token());
    auth::RefreshTokenResponse refreshed;
    const Outcome outcome = invoke(*auth_, &auth::AuthService::Stub::RefreshToken, request, &refreshed, kOfficePc);
    EXPECT_EQ(outcome.code(), 16);
    EXPECT_EQ(outcome.reason(), "REFRESH_TOKEN_EXPIRED");
}

TEST_F(DevBackendTest, ClosedPortIsATransportFailureMappedToUnavailable) {
    // No backend is started; the stubs point at the port nobody listens on.
    connect(grpc::InsecureChannelCredentials(), "127.0.0.1:" + std::to_string(closedLoopbackPort()));
    public_::CheckVersionResponse response;
    const Outcome outcome = invoke(*public_, &public_::PublicService::Stub::CheckVersion,
                                   public_::CheckVersionRequest(), &response, kOfficePc);
    ASSERT_FALSE(outcome.ok());
    // The C++ library reports a refused connection as UNAVAILABLE itself; other libraries say
    // UNKNOWN with a "connection refused" message, which the mapper re-labels the same way.
    EXPECT_EQ(outcome.failure->code(), QStringLiteral("UNAVAILABLE"));
    // Matched without regard to case, since how the refusal text is written is up to the library.
    EXPECT_TRUE(outcome.failure->message().contains(QStringLiteral("refused"), Qt::CaseInsensitive))
        << outcome.failure->message().toStdString();
    EXPECT_TRUE(outcome.failure->details()->startsWith(QStringLiteral("gRPC UNAVAILABLE")));

    // Rebuilds the same failure as UNKNOWN with no trailers, to check the message-based
    // relabelling without needing a library that reports it that way.
    GrpcError asUnknown = GrpcErrorFactory::fromStatus(
        grpc::Status(grpc::StatusCode::UNKNOWN, outcome.status.error_message()), GrpcErrorFactory::Trailers());
    EXPECT_EQ(GrpcExceptionMapper().toGrpcException(asUnknown, {}).code(), QStringLiteral("UNAVAILABLE"));
}

TEST_F(DevBackendTest, OneTimeCredentialsAreFreshAndReachTheOcservPasswordFile) {
    // Inside the temporary directory, so each test gets its own file.
    const QString passwd = dir_.filePath(QStringLiteral("ocpasswd"));
    {
        QFile file(passwd);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A line the backend did not write; it must keep it across every rewrite.
        file.write("admin:*:$6$keep$line\n");
    }
    options_.ocservPasswdFile = passwd;
    // 400 ms, so the 600 ms sleep below lets the first two credentials expire.
    options_.credentialTtl = 400ms;
    start();
    const auth::LoginResponse session = signInDemo();

    connection::IssueOneTimeCredentialRequest request;
    request.set_endpoint_id("ep-gz-1");
    connection::IssueOneTimeCredentialResponse first;
    connection::IssueOneTimeCredentialResponse second;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(invoke(*sites_, &connection::NetworkSiteService::Stub::IssueOneTimeCredential, request, &first,
                       kOfficePc, session.access_token())
                    .ok());
    ASSERT_TRUE(invoke(*sites_, &connection::NetworkSiteService::Stub::IssueOneTimeCredential, request, &second,
                       kOfficePc, session.access_token())
                    .ok());
    EXPECT_EQ(first.site_id(), "s-gz");
    EXPECT_EQ(first.site_name(), "华南节点");
    EXPECT_EQ(first.endpoint_address(), "127.0.0.1");
    EXPECT_EQ(first.endpoint_port(), 4443);
    EXPECT_EQ(first.label(), "华南入口");
    EXPECT_TRUE(first.period_traffic_limit_enabled());
    // 100 GiB, i.e. 107374182400 bytes.
    EXPECT_EQ(first.period_traffic_limit_bytes(), 100ULL * 1024 * 1024 * 1024);
    EXPECT_EQ(first.traffic_period(), "monthly");
    EXPECT_GE(first.expires_at().seconds(), before);
    // Given the short lifetime, the expiry falls between the call time and one second after it.
    EXPECT_LE(first.expires_at().seconds(), QDateTime::currentSecsSinceEpoch() + 1);
    EXPECT_NE(first.username(), second.username());
    EXPECT_NE(first.one_time_password(), second.one_time_password());
    EXPECT_GE(first.one_time_password().size(), 16u);

    // Reads the file back fresh on each call, skipping empty lines so a trailing newline is not
    // counted.
    auto passwdLines = [&] {
        QFile file(passwd);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QStringList lines = passwdLines();
    // The foreign line, then one line for each credential, appended in issue order.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("admin:*:$6$keep$line"));
    // Each credential line has three fields: username, "*", and a hash that must verify against
    // the plain one-time password.
    for (const auto& [index, credential] : {std::pair{1, &first}, std::pair{2, &second}}) {
        const QStringList fields = lines[index].split(QLatin1Char(':'));
        ASSERT_EQ(fields.size(), 3);
        EXPECT_EQ(fields[0].toStdString(), credential->username());
        EXPECT_EQ(fields[1], QStringLiteral("*"));
        EXPECT_TRUE(
            devbackend::PasswordHasher::verify(QString::fromStdString(credential->one_time_password()), fields[2]));
    }

    // Once expired, the lines of earlier credentials go at the next issue; foreign lines stay.
    std::this_thread::sleep_for(600ms);
    connection::IssueOneTimeCredentialResponse third;
    // This issue comes after the first two expired, so it purges their lines before adding its
    // own.
    ASSERT_TRUE(invoke(*sites_, &connection::NetworkSiteService::Stub::IssueOneTimeCredential, request, &third,
                       kOfficePc, session.access_token())
                    .ok());
    lines = passwdLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("admin:*:$6$keep$line"));
    // "$6$" is the SHA-512 crypt prefix, the same scheme the foreign line uses.
    EXPECT_TRUE(lines[1].startsWith(QString::fromStdString(third.username()) + QStringLiteral(":*:$6$")));

    request.set_endpoint_id("ep-unknown");
    const Outcome missing = invoke(*sites_, &connection::NetworkSiteService::Stub::IssueOneTimeCredential, request,
                                   &third, kOfficePc, session.access_token());
    // 5 is NOT_FOUND, and the details name the missing resource as endpoint/ep-unknown.
    EXPECT_EQ(missing.code(), 5);
    EXPECT_EQ(missing.reason(), "ENDPOINT_NOT_FOUND");
    EXPECT_TRUE(missing.failure->details()->contains(QStringLiteral("ResourceInfo: endpoint/ep-unknown")));
}

TEST_F(DevBackendTest, PublicServiceAnswersOnTheWirePathWithoutASession) {
    start();
    struct Case {
        const char* platform;
        const char* version;
        bool hasUpdate;
        bool forceUpdate;
    };
    // A lower version forces the update; an equal one needs none. Neither an upper-case platform
    // name with a higher version nor an unknown platform gets an update.
    const std::vector<Case> cases = {
        {"linux", "0.9.0", true, true},
        {"linux", "1.0.0", false, false},
        {"LINUX", "2.0", false, false},
        {"plan9", "0.1", false, false},
    };
    for (const Case& c : cases) {
        public_::CheckVersionRequest request;
        request.set_platform(c.platform);
        request.set_current_version(c.version);
        public_::CheckVersionResponse response;
        // With no device headers and no token, the public service needs no session.
        ASSERT_TRUE(invoke(*public_, &public_::PublicService::Stub::CheckVersion, request, &response, kNoDevice).ok());
        EXPECT_EQ(response.has_update(), c.hasUpdate) << c.platform << " " << c.version;
        EXPECT_EQ(response.force_update(), c.forceUpdate) << c.platform << " " << c.version;
    }

    // The contract's path, spelled out, reaches the service.
    public_::CheckVersionRequest request;
    request.set_platform("linux");
    request.set_current_version("0.1.0");
    public_::CheckVersionResponse response;
    grpc::ClientContext context;
    // Sends the call by its literal method path rather than through the stub. This shows that the
    // path in the contract is the one the server routes on.
    const grpc::Status status = grpc::internal::BlockingUnaryCall(
        channel_.get(),
        grpc::internal::RpcMethod("/public.PublicService/CheckVersion", grpc::internal::RpcMethod::NORMAL_RPC),
        &context, request, &response);
    ASSERT_TRUE(status.ok()) << status.error_message();
    // The latest version is 1.0.0, which the table above uses as its boundary.
    EXPECT_EQ(response.latest_version(), "1.0.0");

    public_::GetUserAgreementResponse agreement;
    ASSERT_TRUE(invoke(*public_, &public_::PublicService::Stub::GetUserAgreement, public_::GetUserAgreementRequest(),
                       &agreement, kNoDevice)
                    .ok());
    EXPECT_EQ(agreement.agreement().title(), "TAVO零信任用户协议");
    // A positive time shows the update time was actually filled in.
    EXPECT_GT(agreement.agreement().updated_at().seconds(), 0);
    public_::GetUserPrivacyAgreementResponse privacy;
    ASSERT_TRUE(invoke(*public_, &public_::PublicService::Stub::GetUserPrivacyAgreement,
                       public_::GetUserPrivacyAgreementRequest(), &privacy, kNoDevice)
                    .ok());
    EXPECT_EQ(privacy.agreement().title(), "TAVO零信任隐私政策");
}

TEST_F(DevBackendTest, ProfilePasswordChangeAndDeviceRemoval) {
    start();
    const auth::LoginResponse session = signInDemo();
    const std::string token = session.access_token();
    user::GetMyProfileResponse me;
    ASSERT_TRUE(profile(token, kOfficePc, &me).ok());
    EXPECT_EQ(me.phone(), "13800138000");
    EXPECT_EQ(me.phone_country_code(), "+86");
    EXPECT_EQ(me.email(), "demo@tavo.test");
    EXPECT_EQ(me.group_name(), "研发部");
    EXPECT_TRUE(me.is_enabled());
    // The profile carries an account expiry time.
    EXPECT_TRUE(me.has_user_expires_at());

    // A second session of the same account, on a device verified by code.
    auth::RequestLoginOTPByEmailRequest codeRequest;
    // Signing in by code on the laptop creates a second, trusted session for demo.
    codeRequest.set_email("demo@tavo.test");
    auth::RequestLoginOTPByEmailResponse masked;
    ASSERT_TRUE(
        invoke(*auth_, &auth::AuthService::Stub::RequestLoginOTPByEmail, codeRequest, &masked, kNewLaptop).ok());
    EXPECT_EQ(masked.masked_email(), "d***@tavo.test");
    auth::LoginWithOTPRequest otp;
    otp.set_identifier("demo@tavo.test");
    otp.set_otp_code(codeFromLog(QStringLiteral("code for demo@tavo.test")).toStdString());
    auth::LoginResponse laptop;
    ASSERT_TRUE(invoke(*auth_, &auth::AuthService::Stub::LoginWithOTP, otp, &laptop, kNewLaptop).ok());

    struct Case {
        const char* oldPassword;
        const char* newPassword;
        QString reason;
        QString badRequest;
    };
    // Each refusal is 3 and carries a BadRequest field violation. Example: "short" is 5
    // characters, below the minimum of 6.
    const std::vector<Case> refused = {
        {"not-it", "Fresh@2026", "OLD_PASSWORD_INCORRECT", QStringLiteral("BadRequest: old_password - 旧密码错误")},
        {"Demo@2025", "short", "NEW_PASSWORD_LENGTH", QStringLiteral("BadRequest: new_password - 新密码需为6-20位")},
        {"Demo@2025", "Demo@2025", "NEW_PASSWORD_UNCHANGED",
         QStringLiteral("BadRequest: new_password - 新密码不能与旧密码相同")},
    };
    user::ChangeMyPasswordResponse changed;
    for (const Case& c : refused) {
        user::ChangeMyPasswordRequest request;
        request.set_old_password(c.oldPassword);
        request.set_new_password(c.newPassword);
        const Outcome outcome =
            invoke(*user_, &user::UserService::Stub::ChangeMyPassword, request, &changed, kOfficePc, token);
        EXPECT_EQ(outcome.code(), 3) << c.newPassword;
        EXPECT_EQ(outcome.reason(), c.reason);
        EXPECT_TRUE(outcome.failure->details()->contains(c.badRequest)) << outcome.failure->details()->toStdString();
    }
    user::ChangeMyPasswordRequest change;
    change.set_old_password("Demo@2025");
    change.set_new_password("Fresh@2026");
    // The session that changed the password carries out the change.
    ASSERT_TRUE(invoke(*user_, &user::UserService::Stub::ChangeMyPassword, change, &changed, kOfficePc, token).ok());
    auth::LoginResponse response;
    // Once changed, the old password fails like any wrong password.
    EXPECT_EQ(loginWithPassword("demo", "Demo@2025", kOfficePc, &response).reason(), "INVALID_CREDENTIALS");
    EXPECT_TRUE(loginWithPassword("demo", "Fresh@2026", kOfficePc, &response).ok());
    EXPECT_TRUE(profile(token, kOfficePc, &me).ok()); // the changing session goes on
    EXPECT_EQ(profile(laptop.access_token(), kNewLaptop, &me).reason(), "TOKEN_INVALID"); // the others end

    // Removing devices: not the calling one; the laptop's trust goes away.
    user::RemoveTrustedDeviceRequest remove;
    user::RemoveTrustedDeviceResponse removed;
    remove.set_device_id(kOfficePc.id);
    // 9 is FAILED_PRECONDITION: the device making the call cannot remove itself.
    const Outcome self = invoke(*devices_, &user::TrustedDeviceUserService::Stub::RemoveTrustedDevice, remove, &removed,
                                kOfficePc, token);
    EXPECT_EQ(self.code(), 9);
    EXPECT_EQ(self.failure->message(), QStringLiteral("无法移除当前使用的设备"));
    remove.set_device_id(kNewLaptop.id);
    ASSERT_TRUE(invoke(*devices_, &user::TrustedDeviceUserService::Stub::RemoveTrustedDevice, remove, &removed,
                       kOfficePc, token)
                    .ok());
    // Removing the laptop a second time finds nothing.
    EXPECT_EQ(invoke(*devices_, &user::TrustedDeviceUserService::Stub::RemoveTrustedDevice, remove, &removed, kOfficePc,
                     token)
                  .reason(),
              "DEVICE_NOT_FOUND");
    user::ListMyTrustedDevicesResponse devices;
    ASSERT_TRUE(invoke(*devices_, &user::TrustedDeviceUserService::Stub::ListMyTrustedDevices,
                       user::ListMyTrustedDevicesRequest(), &devices, kOfficePc, token)
                    .ok());
    ASSERT_EQ(devices.devices_size(), 1);
    EXPECT_EQ(devices.devices(0).device_id(), kOfficePc.id);
    EXPECT_TRUE(devices.devices(0).is_current_device());
    // With its trust removed, the laptop signs in untrusted again.
    EXPECT_EQ(loginWithPassword("demo", "Fresh@2026", kNewLaptop, &response).ok(), true);
    EXPECT_EQ(response.trust_level(), types::UNTRUSTED);
}

TEST_F(DevBackendTest, ServesTls) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    // Skipped, not failed, when no certificate can be made.
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl is not installed; cannot make a test certificate";
    const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
    const QString key = dir_.filePath(QStringLiteral("key.pem"));
    QProcess make;
    // A self-signed EC certificate valid for one day. Its subjectAltName lists the loopback IP, so
    // the certificate matches the IP target the channel dials.
    make.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                         "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                         "-keyout", key, "-out", cert});
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    options_.tlsCertFile = cert;
    options_.tlsKeyFile = key;
    start(); // connects in plaintext first

    public_::CheckVersionResponse response;
    const Outcome plaintext = invoke(*public_, &public_::PublicService::Stub::CheckVersion,
                                     public_::CheckVersionRequest(), &response, kNoDevice);
    // When the call unexpectedly succeeds, failure is empty; the guard compares an empty string
    // instead of dereferencing it.
    EXPECT_EQ(plaintext.failure ? plaintext.failure->code() : QString(), QStringLiteral("UNAVAILABLE"));

    QFile pem(cert);
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    grpc::SslCredentialsOptions ssl;
    // The self-signed certificate serves as its own root of trust.
    ssl.pem_root_certs = pem.readAll().toStdString();
    // The same backend and port, now through secure credentials.
    connect(grpc::SslCredentials(ssl), "127.0.0.1:" + std::to_string(server_->port()));
    public_::CheckVersionRequest request;
    request.set_platform("linux");
    request.set_current_version("0.5.0");
    const Outcome secure = invoke(*public_, &public_::PublicService::Stub::CheckVersion, request, &response, kNoDevice);
    ASSERT_TRUE(secure.ok()) << secure.status.error_message();
    // 0.5.0 is below 1.0.0, so an update is offered.
    EXPECT_TRUE(response.has_update());
}

} // namespace
} // namespace tavo
