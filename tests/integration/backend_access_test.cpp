// The app's backend path against the reference backend over a loopback socket: the shared
// channel, the clients with their interceptors and call options, the auth repository and the
// authentication state. Secrets are kept in memory here (the Secret Service has its own tests).

#include "core/auth/application/auth_notifier.h"
#include "core/auth/data/datasources/auth_local_datasource.h"
#include "core/auth/data/repositories/auth_repository_impl.h"
#include "core/config/app_config_notifier.h"
#include "core/device/device_info_service.h"
#include "core/device/linux_device_info_source.h"
#include "core/network/grpc/channel/grpc_channel.h"
#include "core/network/grpc/clients/auth_service_client.h"
#include "core/network/grpc/clients/network_site_service_client.h"
#include "core/network/grpc/clients/public_service_client.h"
#include "core/network/grpc/clients/trusted_device_user_service_client.h"
#include "core/network/grpc/interceptors/auth_interceptor.h"
#include "core/network/grpc/interceptors/logging_interceptor.h"
#include "core/network/grpc/mappers/grpc_error_mapper.h"
#include "core/network/grpc/options/call_options_service.h"
#include "core/storage/secure_storage_service.h"
#include "devbackend/dev_backend_server.h"
#include "features/logs/application/activity_recorder.h"
#include "shared/exceptions/base_exception.h"
#include "shared/exceptions/grpc_error.h"
#include "shared/toast/app_toast.h"
#include "support/wait.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace tavo {
namespace {

using namespace std::chrono_literals;

// The device the seeded data trusts for "demo".
const QString kOfficePcId = QStringLiteral("linux_0f3c9a7e5b2d4c1a8e6f0b9d7c5a3e1f");

// One call as the backend's call sink reported it: the full method path and its metadata pairs.
// value() returns the text of the first entry whose name equals key exactly, or nullopt when there
// is none, which lets a test tell an absent "authorization" entry from an empty one.
struct ReceivedCall {
    std::string method;
    devbackend::DevBackendOptions::Metadata metadata;

    std::optional<std::string> value(const std::string& key) const {
        for (const auto& [name, text] : metadata) {
            if (name == key)
                return text;
        }
        return std::nullopt;
    }
};

// Keeps every toast request AppToast routes to it, in order, so tests can count and inspect them;
// nothing is displayed.
class RecordingToastHost : public ToastHost {
public:
    void show(const ToastRequest& request) override { shown << request; }
    QList<ToastRequest> shown;
};

// Binding to port 0 makes the kernel pick a free loopback port, and getsockname reads which one.
// Because the socket never listens and is closed before returning, a connection to that port is
// refused, which is the unreachable backend the mapping test needs.
int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Only the id and name vary between tests; the platform, OS version, terminal name and app version
// fixed here are what the sign-in test expects in the metadata, e.g. a user-agent beginning with
// the terminal name, a slash and the app version.
DeviceInfo deviceNamed(const QString& id, const QString& name) {
    DeviceInfo info;
    info.deviceId = id;
    info.deviceName = name;
    info.deviceModel = QStringLiteral("OptiPlex 7090");
    info.devicePlatform = QStringLiteral("Linux");
    info.osVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    info.terminalName = QStringLiteral("TAVO App");
    info.appVersion = QStringLiteral("1.0.0");
    info.buildNumber = QStringLiteral("1");
    return info;
}

// The app's backend stack as the dependency container wires it, on one device.
struct AppStack {
    AppStack(int port, const DeviceInfo& device, std::optional<AuthInfo> preloaded = std::nullopt)
        : configNotifier(container, activity, toast,
                         AppConfig{AppEnvironment::dev, {QStringLiteral("127.0.0.1:%1").arg(port), false}}),
          channel(configNotifier), storage(QStringLiteral("tavo-test"), SecretPersistence::memoryOnly),
          deviceInfo(source, storage), callOptions(device, QStringLiteral("zh-CN,en-US;q=0.90")),
          authClient(channel, authInterceptor, logging), sites(channel, authInterceptor, logging, callOptions),
          devices(channel, authInterceptor, logging, callOptions), publicClient(channel, logging, callOptions),
          local(storage), repository(authClient, local, deviceInfo, callOptions, mapper),
          auth(container, repository, activity, toast, std::move(preloaded)) {
        // The interceptor and the call options are constructed before the auth notifier, so their
        // session links can only be set once it exists. Writing the device id is awaited so the id
        // is stored before a test makes its first call.
        toast.setHost(&toasts);
        authInterceptor.setSession(&auth);
        callOptions.setAuthSession(&auth);
        test::wait(storage.writeString(QStringLiteral("device_id"), device.deviceId));
    }

    // Reordering these declarations changes construction order: a member moved above one it takes
    // in its constructor would receive an object not yet built.
    StateContainer container;
    ActivityRecorder activity;
    AppToast toast;
    RecordingToastHost toasts;
    AppConfigNotifier configNotifier;
    GrpcChannel channel;
    SecureStorageService storage;
    LinuxDeviceInfoSource source;
    DeviceInfoService deviceInfo;
    CallOptionsService callOptions;
    LoggingInterceptor logging;
    AuthInterceptor authInterceptor;
    AuthServiceClient authClient;
    NetworkSiteServiceClient sites;
    TrustedDeviceUserServiceClient devices;
    PublicServiceClient publicClient;
    AuthLocalDataSource local;
    GrpcExceptionMapper mapper;
    AuthRepositoryImpl repository;
    AuthNotifier auth;
};

// Each test starts a fresh backend on its own data file. The backend reports log lines and
// received calls through the sinks set up below; mutex_ guards log_ and calls_ between those sinks
// and the helpers that read them.
class BackendAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Port 0 lets the backend choose a free port when it starts; start() reads the chosen one
        // back through port().
        options_.port = 0;
        options_.dataFile = dir_.filePath(QStringLiteral("data.json"));
        // Every log line is kept so codeFromLog can find the one-time codes the backend writes to
        // its log.
        options_.logSink = [this](const QString& line) {
            const std::lock_guard lock(mutex_);
            log_ << line;
        };
        options_.callSink = [this](const std::string& method, const devbackend::DevBackendOptions::Metadata& metadata) {
            const std::lock_guard lock(mutex_);
            calls_.push_back({method, metadata});
        };
    }
    // The stack is released before the server, and only after up to 5 s of waiting for no call in
    // flight, so a detached sign-out call never outlives the channel it runs on.
    void TearDown() override {
        // A sign-out's remote call is not awaited by anyone: let it finish before the stack goes.
        if (app_) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return app_->channel.callsInFlight() == 0; }, 5000));
        }
        app_.reset();
        server_.reset();
    }

    // The backend reads options_ at construction, so tests change token lifetimes before calling
    // this. The default device is the office PC the seeded data trusts, so password sign-in yields
    // a trusted session.
    void start(const DeviceInfo& device = deviceNamed(kOfficePcId, QStringLiteral("办公室电脑"))) {
        server_ = std::make_unique<devbackend::DevBackendServer>(options_);
        server_->start();
        app_ = std::make_unique<AppStack>(server_->port(), device);
    }

    // Returns copies, in the order received, made under the lock, so the server may keep recording
    // while the test looks at the result.
    std::vector<ReceivedCall> callsTo(const std::string& method) {
        const std::lock_guard lock(mutex_);
        std::vector<ReceivedCall> matching;
        for (const auto& call : calls_) {
            if (call.method == method)
                matching.push_back(call);
        }
        return matching;
    }

    // Scans newest line first, so the latest code for a marker wins when several were issued. A
    // line counts when it contains the marker and ": " plus six digits plus " (valid"; for such a
    // line with ": 123456 (valid" the result is "123456". No match gives an empty string.
    QString codeFromLog(const QString& marker) {
        const std::lock_guard lock(mutex_);
        for (auto line = log_.crbegin(); line != log_.crend(); ++line) {
            const auto match = QRegularExpression(QStringLiteral(": (\\d{6}) \\(valid")).match(*line);
            if (line->contains(marker) && match.hasMatch())
                return match.captured(1);
        }
        return {};
    }

    // Password sign-in with the seeded demo account from whatever device start() was given; the
    // default office PC makes it a full sign-in.
    void signInDemo() {
        test::wait(app_->auth.loginWithPassword(QStringLiteral("demo"), QStringLiteral("Demo@2025")));
        ASSERT_TRUE(app_->auth.isSignedIn());
    }

    // One authenticated list call, so it passes through the auth interceptor with its token
    // handling; the seeded demo account sees 3 sites.
    QCoro::Task<int> countSites() {
        const auto response = co_await app_->sites.listAccessibleSites({});
        co_return response.sites_size();
    }

    // Drives the task to its end and returns the exception it finished with, or nullptr on
    // success; tests use it both to inspect a failure and to make a call whose outcome they do not
    // check.
    std::exception_ptr failureOf(QCoro::Task<int> task) {
        try {
            test::wait(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    QTemporaryDir dir_;
    devbackend::DevBackendOptions options_;
    std::unique_ptr<devbackend::DevBackendServer> server_;
    std::unique_ptr<AppStack> app_;
    std::mutex mutex_;
    QStringList log_;
    std::vector<ReceivedCall> calls_;
};

// Besides the session state, checks that the stored record matches, that the device id AppStack
// wrote survives sign-in, and that the new access token is accepted by a list call.
TEST_F(BackendAccessTest, PasswordSignInStoresTheRecordAndAuthorizesLaterCalls) {
    start();
    signInDemo();
    const AuthInfo info = *app_->auth.currentAuthInfo();
    EXPECT_EQ(info.trustLevel, TrustLevel::trusted);
    EXPECT_TRUE(info.hasValidRefreshToken());
    EXPECT_EQ(test::wait(app_->local.getAuthInfo()), info.copyWith({}));
    EXPECT_EQ(test::wait(app_->storage.readString(QStringLiteral("device_id"))), kOfficePcId);
    EXPECT_EQ(test::wait(countSites()), 3);

    // The sign-in carries the device metadata and no token; the list call carries the token.
    const auto signIn = callsTo("/auth.AuthService/LoginWithPassword");
    ASSERT_EQ(signIn.size(), 1u);
    EXPECT_EQ(signIn[0].value("device-id"), kOfficePcId.toStdString());
    EXPECT_EQ(signIn[0].value("device-platform"), "Linux");
    EXPECT_EQ(signIn[0].value("os-version"), "Debian GNU/Linux 12 (bookworm)");
    // rfind with position 0 is a starts-with test: the user-agent must begin with the app name and
    // version followed by the gRPC library's own token. value_or("") makes a missing entry fail
    // the comparison rather than throw.
    EXPECT_EQ(signIn[0].value("user-agent").value_or("").rfind("TAVO App/1.0.0 grpc-c++/", 0), 0u);
    EXPECT_EQ(signIn[0].value("accept-language"), "zh-CN,en-US;q=0.90");
    // nullopt means the sign-in carried no authorization entry at all.
    EXPECT_EQ(signIn[0].value("authorization"), std::nullopt);
    const auto list = callsTo("/connection.NetworkSiteService/ListAccessibleSites");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value("authorization"), "Bearer " + info.accessToken.toStdString());
}

TEST_F(BackendAccessTest, SignOutEndsTheSessionRemotelyAndKeepsTheDeviceId) {
    start();
    signInDemo();
    // Copied before logout, because afterwards currentAuthInfo is empty and the token would be
    // gone.
    const std::string token = app_->auth.currentAuthInfo()->accessToken.toStdString();
    test::wait(app_->auth.logout());
    // Signed out is a data state with no auth info, not an error; the stored record is removed
    // while the device id stays.
    EXPECT_TRUE(app_->auth.state().hasData());
    EXPECT_EQ(app_->auth.currentAuthInfo(), std::nullopt);
    EXPECT_EQ(test::wait(app_->local.getAuthInfo()), std::nullopt);
    EXPECT_EQ(test::wait(app_->storage.readString(QStringLiteral("device_id"))), kOfficePcId);
    // The remote sign-out is not awaited; it carries the token that was just deleted.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !callsTo("/auth.AuthService/Logout").empty(); }, 5000));
    EXPECT_EQ(callsTo("/auth.AuthService/Logout")[0].value("authorization"), "Bearer " + token);
}

// Non-ASCII text cannot travel as plain gRPC metadata, so the device name goes out percent-encoded
// and the backend's list of trusted devices must hand back the original text.
TEST_F(BackendAccessTest, ChineseDeviceNameTravelsPercentEncodedAndArrivesIntact) {
    const QString name = QStringLiteral("张三的电脑 (办公室)");
    start(deviceNamed(QStringLiteral("linux_cafe0000000000000000000000000001"), name));
    // A one-time-code sign-in trusts the device at once, under the name the backend decoded.
    test::wait(app_->repository.requestLoginOtpByEmail(QStringLiteral("alice@tavo.test")));
    test::wait(app_->auth.loginWithOtp(QStringLiteral("alice@tavo.test"),
                                       codeFromLog(QStringLiteral("code for alice@tavo.test"))));
    ASSERT_TRUE(app_->auth.isSignedIn());
    const auto devices = test::wait(app_->devices.listMyTrustedDevices({}));
    QStringList names;
    for (const auto& device : devices.devices())
        names << QString::fromStdString(device.device_name());
    // On failure the names the backend returned are printed joined by '|'.
    EXPECT_TRUE(names.contains(name)) << names.join(QLatin1Char('|')).toStdString();
    const auto sent = callsTo("/user.TrustedDeviceUserService/ListMyTrustedDevices");
    ASSERT_EQ(sent.size(), 1u);
    // The metadata value equals Qt's percent encoding of the same name, the form the app sends.
    EXPECT_EQ(sent[0].value("device-name"), QUrl::toPercentEncoding(name).toStdString());
}

// A refused password sign-in does not throw from loginWithPassword: the failure is kept in the
// state, one error toast is shown and nothing is stored.
TEST_F(BackendAccessTest, RefusedSignInKeepsTheFailureInTheStateWithTheServersTexts) {
    start();
    test::wait(app_->auth.loginWithPassword(QStringLiteral("demo"), QStringLiteral("wrong-password")));
    ASSERT_TRUE(app_->auth.state().hasError());
    EXPECT_FALSE(app_->auth.isSignedIn());
    // If the stored error is not a GrpcException the catch does not match and the exception
    // escapes the test, which gtest reports as a failure.
    try {
        std::rethrow_exception(app_->auth.state().error());
    } catch (const GrpcException& failure) {
        EXPECT_EQ(failure.code(), QStringLiteral("UNAUTHENTICATED"));
        // The message is the server's localized text, and the same text is the toast's description
        // below.
        EXPECT_EQ(failure.message(), QStringLiteral("账号或密码错误")); // LocalizedMessage
        EXPECT_TRUE(failure.details()->contains(QStringLiteral("ErrorInfo.reason: INVALID_CREDENTIALS")));
    }
    ASSERT_EQ(app_->toasts.shown.size(), 1);
    EXPECT_EQ(app_->toasts.shown[0].kind, ToastKind::error);
    EXPECT_EQ(app_->toasts.shown[0].description, QStringLiteral("账号或密码错误"));
    EXPECT_EQ(test::wait(app_->local.getAuthInfo()), std::nullopt);

    // The next attempt starts from loading and ends in data.
    signInDemo();
}

// On a device the seeded data does not trust, password sign-in gives a session with untrusted
// level, and isSignedIn stays false until the second factor verifies the device.
TEST_F(BackendAccessTest, UntrustedDeviceIsVerifiedThroughTheSecondFactor) {
    start(deviceNamed(QStringLiteral("linux_test-laptop-0001"), QStringLiteral("测试笔记本")));
    test::wait(app_->auth.loginWithPassword(QStringLiteral("demo"), QStringLiteral("Demo@2025")));
    ASSERT_TRUE(app_->auth.state().hasData());
    EXPECT_EQ(app_->auth.currentAuthInfo()->trustLevel, TrustLevel::untrusted);
    EXPECT_FALSE(app_->auth.isSignedIn());

    const auto methods = test::wait(app_->auth.listSupportedMfaMethods());
    // The seeded backend offers two methods with sms first, which is the one requested next.
    ASSERT_EQ(methods.size(), 2);
    EXPECT_EQ(methods[0].method_type(), "sms");
    test::wait(app_->auth.requestDeviceTrustOtp(QStringLiteral("sms")));
    EXPECT_EQ(app_->toasts.shown.last().title, QStringLiteral("验证码已发送"));

    // A malformed code is refused by the backend and surfaces as GrpcException with trust
    // unchanged; the real code from the log then raises both the live state and the stored record
    // to trusted.
    EXPECT_THROW(test::wait(app_->auth.verifyDeviceTrust(QStringLiteral("00000x"))), GrpcException);
    EXPECT_EQ(app_->auth.currentAuthInfo()->trustLevel, TrustLevel::untrusted); // unchanged
    test::wait(app_->auth.verifyDeviceTrust(codeFromLog(QStringLiteral("device-trust code for demo"))));
    EXPECT_TRUE(app_->auth.isSignedIn());
    EXPECT_EQ(test::wait(app_->local.getAuthInfo())->trustLevel, TrustLevel::trusted);
    EXPECT_EQ(test::wait(countSites()), 3);
}

// The code request takes the country code and number apart and returns the masked number from the
// backend; sign-in then uses both joined as one identifier.
TEST_F(BackendAccessTest, PhoneCodeRequestReturnsTheMaskedNumber) {
    start();
    EXPECT_EQ(test::wait(app_->repository.requestLoginOtpByPhone(QStringLiteral("+86"), QStringLiteral("13800138000"))),
              QStringLiteral("138****8000"));
    test::wait(app_->auth.loginWithOtp(QStringLiteral("+8613800138000"),
                                       codeFromLog(QStringLiteral("sign-in code for +8613800138000"))));
    EXPECT_TRUE(app_->auth.isSignedIn());
}

// With a 300 ms access lifetime and a 500 ms pause, three calls start before any is awaited, so
// all three go out with the expired token and fail. They share one refresh and each is replayed
// once: the backend sees 3 + 3 = 6 list calls, 1 refresh and exactly 3 calls with the new token.
TEST_F(BackendAccessTest, CallsFailingTogetherShareOneRefreshAndAreReplayedOnce) {
    options_.accessTtl = 300ms;
    start();
    signInDemo();
    const AuthInfo before = *app_->auth.currentAuthInfo();
    QTest::qWait(500); // the access token has expired, the refresh token has not

    auto first = countSites();
    auto second = countSites();
    auto third = countSites();
    EXPECT_EQ(test::wait(std::move(first)), 3);
    EXPECT_EQ(test::wait(std::move(second)), 3);
    EXPECT_EQ(test::wait(std::move(third)), 3);

    EXPECT_EQ(callsTo("/auth.AuthService/RefreshToken").size(), 1u);
    const auto lists = callsTo("/connection.NetworkSiteService/ListAccessibleSites");
    ASSERT_EQ(lists.size(), 6u);
    const AuthInfo after = *app_->auth.currentAuthInfo();
    EXPECT_NE(after.accessToken, before.accessToken);
    int replayedWithNewToken = 0;
    for (const auto& call : lists)
        replayedWithNewToken += call.value("authorization") == "Bearer " + after.accessToken.toStdString();
    EXPECT_EQ(replayedWithNewToken, 3);
    // The refreshed record is also what storage now holds.
    EXPECT_EQ(test::wait(app_->local.getAuthInfo()), after);
    // A refresh replaces the tokens but keeps tempToken and openid from the sign-in.
    EXPECT_EQ(after.tempToken, before.tempToken);
    EXPECT_EQ(after.openid, before.openid);
}

// With 200 ms access and 300 ms refresh lifetimes, the 500 ms pause expires both. No refresh is
// attempted, the session is ended, and the caller sees the list call's own failure, code 16, which
// is gRPC UNAUTHENTICATED.
TEST_F(BackendAccessTest, ExpiredRefreshTokenSignsOutAndTheCallerSeesTheFirstFailure) {
    options_.accessTtl = 200ms;
    options_.refreshTtl = 300ms;
    start();
    signInDemo();
    QTest::qWait(500);

    const std::exception_ptr failure = failureOf(countSites());
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const GrpcError& error) {
        EXPECT_EQ(error.code, 16);
    }
    EXPECT_TRUE(callsTo("/auth.AuthService/RefreshToken").empty());
    EXPECT_EQ(callsTo("/connection.NetworkSiteService/ListAccessibleSites").size(), 1u);
    // The sign-out call is detached; 100 ms lets it reach the backend before counting.
    QTest::qWait(100); // the remote sign-out is not awaited
    EXPECT_EQ(callsTo("/auth.AuthService/Logout").size(), 1u);
    EXPECT_TRUE(app_->auth.state().hasData());
    EXPECT_EQ(app_->auth.currentAuthInfo(), std::nullopt);
    EXPECT_EQ(test::wait(app_->local.getAuthInfo()), std::nullopt);
    EXPECT_EQ(test::wait(app_->storage.readString(QStringLiteral("device_id"))), kOfficePcId);

    // Signed out: the authenticated clients send no "authorization" entry at all.
    failureOf(countSites());
    const auto lists = callsTo("/connection.NetworkSiteService/ListAccessibleSites");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1].value("authorization"), std::nullopt);
}

// Restarting on the same port keeps the app's channel pointed at it; the data file is reused, but
// the sessions, held in memory, are gone.
TEST_F(BackendAccessTest, SessionForgottenByARestartedBackendSignsOutOnceWithoutFurtherCalls) {
    start();
    signInDemo();
    // The backend keeps sessions in memory: after a restart it knows neither token.
    options_.port = server_->port();
    server_.reset();
    server_ = std::make_unique<devbackend::DevBackendServer>(options_);
    server_->start();

    // Three concurrent calls all fail with the expired session and share one refresh, which the
    // restarted backend refuses. None is replayed, so there are 3 list calls and each caller
    // receives code 16 from its first attempt.
    auto first = countSites();
    auto second = countSites();
    auto third = countSites();
    for (auto* call : {&first, &second, &third}) {
        const std::exception_ptr failure = failureOf(std::move(*call));
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const GrpcError& error) {
            EXPECT_EQ(error.code, 16); // the first attempt's failure
        }
    }
    EXPECT_EQ(callsTo("/auth.AuthService/RefreshToken").size(), 1u);
    EXPECT_EQ(callsTo("/connection.NetworkSiteService/ListAccessibleSites").size(), 3u); // no replays
    EXPECT_TRUE(app_->auth.state().hasData());
    EXPECT_EQ(app_->auth.currentAuthInfo(), std::nullopt);
    EXPECT_EQ(test::wait(app_->local.getAuthInfo()), std::nullopt);
    // A refused refresh is told through the activity log only, never a toast.
    EXPECT_TRUE(std::none_of(app_->toasts.shown.cbegin(), app_->toasts.shown.cend(),
                             [](const ToastRequest& toast) { return toast.kind == ToastKind::error; }));

    // Nothing more goes out with the forgotten tokens, not even a sign-out the backend would refuse.
    failureOf(countSites());
    QTest::qWait(200);
    EXPECT_TRUE(callsTo("/auth.AuthService/Logout").empty());
    EXPECT_EQ(callsTo("/auth.AuthService/RefreshToken").size(), 1u);
    const auto lists = callsTo("/connection.NetworkSiteService/ListAccessibleSites");
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(lists[3].value("authorization"), std::nullopt);
}

// The canceller is triggered right after the call starts; the caller receives code 1, which is
// gRPC CANCELLED, and the channel's in-flight count returns to zero.
TEST_F(BackendAccessTest, CancellingClosesTheCallAtOnce) {
    start();
    signInDemo();
    auto canceller = std::make_shared<CallCanceller>();
    auto call = app_->sites.listAccessibleSites({}, CallOptions{{}, canceller});
    canceller->cancel();
    try {
        test::wait(std::move(call));
        FAIL() << "a cancelled call must not deliver a response";
    } catch (const GrpcError& error) {
        EXPECT_EQ(error.code, 1);
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return app_->channel.callsInFlight() == 0; }, 5000));

    // A call cancelled before it starts never leaves the app: nothing is in flight after it.
    EXPECT_THROW(test::wait(app_->sites.listAccessibleSites({}, CallOptions{{}, canceller})), GrpcError);
    EXPECT_EQ(app_->channel.callsInFlight(), 0);
    EXPECT_TRUE(app_->auth.isSignedIn());
}

// A refresh made with the public call options bypasses the auth handling: the refusal reaches the
// caller directly as GrpcError, exactly one refresh call is sent, and no sign-out follows.
TEST_F(BackendAccessTest, BypassingCallsGoStraightToTheCaller) {
    start();
    auth::RefreshTokenRequest request;
    request.set_refresh_token("not-a-token");
    EXPECT_THROW(test::wait(app_->authClient.refreshToken(request, app_->callOptions.publicCallOptions())), GrpcError);
    EXPECT_EQ(callsTo("/auth.AuthService/RefreshToken").size(), 1u);
    EXPECT_TRUE(callsTo("/auth.AuthService/Logout").empty());
}

// The channel is reset to a loopback port with no listener; the repository maps the failure to
// GrpcException with the status name "UNAVAILABLE", where the clients themselves throw GrpcError.
TEST_F(BackendAccessTest, UnreachableBackendMapsToUnavailable) {
    start();
    app_->configNotifier.resetGrpcConfig({QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()), false});
    try {
        test::wait(app_->repository.requestLoginOtpByEmail(QStringLiteral("demo@tavo.test")));
        FAIL() << "expected a failure";
    } catch (const GrpcException& failure) {
        EXPECT_EQ(failure.code(), QStringLiteral("UNAVAILABLE"));
    }
}

// The second server is built from the same options_: port 0 gives it another free port, and it
// reads the same data file while keeping its own sessions.
TEST_F(BackendAccessTest, ResettingTheAddressMovesTheNextCallsToTheNewServer) {
    start();
    signInDemo();
    const int firstPort = server_->port();
    devbackend::DevBackendServer second(options_);
    second.start();
    ASSERT_NE(second.port(), firstPort);

    const std::size_t before = app_->toasts.shown.size();
    // Spaces around the endpoint are trimmed before the channel uses it, and the change is
    // announced with exactly one toast.
    app_->configNotifier.resetGrpcConfig({QStringLiteral("  127.0.0.1:%1  ").arg(second.port()), false});
    EXPECT_EQ(app_->channel.config().endpoint, QStringLiteral("127.0.0.1:%1").arg(second.port()));
    ASSERT_EQ(app_->toasts.shown.size(), before + 1);
    EXPECT_EQ(app_->toasts.shown.last().title,
              QStringLiteral("SaaS 配置已重置：endpoint=127.0.0.1:%1，TLS 加密关闭").arg(second.port()));

    // The same settings again change nothing and show nothing.
    app_->configNotifier.resetGrpcConfig({QStringLiteral("127.0.0.1:%1").arg(second.port()), false});
    EXPECT_EQ(app_->toasts.shown.size(), before + 1);

    // Sessions live in each server's memory: the second one does not know our tokens, which
    // shows the call (and the refresh) went there with the tokens kept.
    const std::size_t listsBefore = callsTo("/connection.NetworkSiteService/ListAccessibleSites").size();
    const std::size_t refreshesBefore = callsTo("/auth.AuthService/RefreshToken").size();
    // Exactly one list call and one refresh attempt arrive, showing both went to the second server
    // with the tokens kept; the call fails there, and its outcome is not checked.
    failureOf(countSites());
    EXPECT_EQ(callsTo("/connection.NetworkSiteService/ListAccessibleSites").size(), listsBefore + 1);
    EXPECT_EQ(callsTo("/auth.AuthService/RefreshToken").size(), refreshesBefore + 1);
}

} // namespace
} // namespace tavo
