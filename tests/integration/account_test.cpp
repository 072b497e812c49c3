// The account's state holders of the app core against the reference backend on a loopback port:
// the profile, the password change, and the trusted devices with a second device that is a real
// app core of its own (another device id, its own boxes).
#include "support/app_fixture.h"
#include "support/reference_backend.h"

#include <QTest>

namespace tavo {

// Tests the profile, password change and trusted-device state holders of the app core against the
// reference backend, with a second app core acting as another computer of the same user. PrintTo
// lets gtest show ToastRequest values in failed comparisons as kind number, title and description,
// with "-" when there is no description. The Account fixture sets a fast retry policy before the
// container is built and points gRPC at the backend. It clears activities and toasts after setup
// and after sign-in, so each test sees only its own records. Helpers wait for the profile or
// device list to stop loading, and teardown waits until no calls are in flight.
void PrintTo(const ToastRequest& toast, std::ostream* os) {
    *os << "toast(" << static_cast<int>(toast.kind) << ", " << toast.title.toStdString() << ", "
        << toast.description.value_or(QStringLiteral("-")).toStdString() << ")";
}

namespace {

using test::AppFixture;

constexpr char kProfileMethod[] = "/user.UserService/GetMyProfile";
constexpr char kListDevicesMethod[] = "/user.TrustedDeviceUserService/ListMyTrustedDevices";
constexpr char kRemoveDeviceMethod[] = "/user.TrustedDeviceUserService/RemoveTrustedDevice";

// Rethrows to learn the exception's type: a BaseException gives its code, anything else a fixed
// text.
QString failureCode(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const BaseException& e) {
        return e.code();
    } catch (...) {
    }
    return QStringLiteral("not an app failure");
}

// Another computer of the same user: its own device id, boxes and (memory-only) keychain.
struct SecondDevice {
    // Builds its own store in its own temporary directory and opens the startup boxes before the
    // container is made. The device id and name are overridden so the backend sees a distinct
    // device, and the daemon socket path lies inside that directory.
    SecondDevice(test::ReferenceBackend& backend, DeviceInfoService& deviceInfoService, DeviceInfo info) {
        store = std::make_unique<boxstore::BoxStore>(dir.path().toStdString());
        openStartupBoxes(*store);
        info.deviceId = QStringLiteral("second-device-0001");
        info.deviceName = QStringLiteral("第二台电脑");
        container = std::make_unique<AppContainer>(
            *store, StartupServices{secureStorage, deviceInfoService, info, std::nullopt,
                                    std::make_unique<test::MemorySettingsChannel>(),
                                    std::make_shared<DaemonHostChannel>(DaemonHostChannelOptions{
                                        .socketPath = dir.path() + QStringLiteral("/no-daemon.sock")})});
        container->appConfig.resetGrpcConfig({backend.endpoint(), false});
    }
    // Waits up to 5 s for this device's calls in flight before its members go; the wait's result
    // is ignored.
    ~SecondDevice() {
        (void)QTest::qWaitFor([this] { return container->grpcChannel.callsInFlight() == 0; }, 5000);
    }

    // Declared first, so it is destroyed last: the directory outlives the store and container that
    // use it.
    QTemporaryDir dir;
    // Memory-only persistence: the second device's secrets are kept only in memory.
    SecureStorageService secureStorage{QStringLiteral("second"), SecretPersistence::memoryOnly};
    std::unique_ptr<boxstore::BoxStore> store;
    std::unique_ptr<AppContainer> container;
};

class Account : public AppFixture {
protected:
    void SetUp() override {
        // A failing first fetch is tried twice more, quickly.
        retryPolicy = RetryPolicy{.maxRetries = 2, .base = std::chrono::milliseconds(5)};
        AppFixture::SetUp();
        makeContainer();
        container->appConfig.resetGrpcConfig({backend.endpoint(), false});
        forgetWhatHappened();
    }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([this] { return container->grpcChannel.callsInFlight() == 0; }, 5000));
        container.reset();
    }

    // Signs in any container, this one or the second device's, with the code the backend logged
    // for the phone.
    void signIn(AppContainer& app, const QString& phone = QStringLiteral("13800138000")) {
        test::wait(app.authRepository.requestLoginOtpByPhone(QStringLiteral("+86"), phone));
        test::wait(app.auth.loginWithOtp(QStringLiteral("+86") + phone,
                                         backend.codeFromLog(QStringLiteral("sign-in code for +86") + phone)));
        ASSERT_TRUE(app.auth.isSignedIn());
    }
    void signIn() {
        ASSERT_NO_FATAL_FAILURE(signIn(*container));
        forgetWhatHappened();
    }

    // The activity log and the toasts start empty from here.
    void forgetWhatHappened() {
        // Flushes pending activity writes before clearing, so none land after the clear.
        waitForActivityFlush();
        test::wait(container->activities.clear());
        toasts.shown.clear();
    }

    std::optional<AccountInfo> settledProfile() {
        AccountNotifier& account = container->account;
        account.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !account.state().isLoading(); }, 10000));
        // value_or flattens both cases: no value yet and a signed-out value both give nullopt.
        return account.state().value().value_or(std::nullopt);
    }

    TrustedDevices settledDevices() {
        TrustedDeviceNotifier& devices = container->trustedDevices;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !devices.state().isLoading(); }, 10000));
        return devices.state().value().value_or(TrustedDevices{});
    }

    QStringList recorded() {
        waitForActivityFlush();
        return activityTexts();
    }

    test::ReferenceBackend backend;
};

TEST_F(Account, TheProfileFollowsTheSignIn) {
    // Signed out, the profile settles to nullopt without a backend call.
    EXPECT_EQ(settledProfile(), std::nullopt);
    EXPECT_EQ(backend.callCount(kProfileMethod), 0) << "no call while signed out";

    ASSERT_NO_FATAL_FAILURE(signIn());
    // Signing in starts a profile fetch by itself; wait for its result before reading the profile.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return container->account.state().value().value_or(std::nullopt).has_value(); }, 10000));
    const AccountInfo profile = *settledProfile();
    EXPECT_EQ(profile.username, "demo");
    EXPECT_EQ(profile.phoneCountryCode + profile.phone, "+8613800138000");
    EXPECT_EQ(profile.email, "demo@tavo.test");
    EXPECT_TRUE(profile.isEnabled);
    // The fetch of the screen itself tells nobody.
    EXPECT_TRUE(toasts.shown.isEmpty());
    EXPECT_TRUE(recorded().isEmpty()) << qPrintable(recorded().join('\n'));

    test::wait(container->auth.logout());
    EXPECT_EQ(settledProfile(), std::nullopt);
}

TEST_F(Account, RefreshingWhileSignedOutWarnsWithoutACall) {
    test::wait(container->account.getMyProfile());
    EXPECT_TRUE(container->account.state().hasData());
    EXPECT_EQ(*container->account.state().value(), std::nullopt);
    EXPECT_EQ(backend.callCount(kProfileMethod), 0);
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::warning, "未登录，无法刷新账号信息", std::nullopt}}));
    EXPECT_EQ(recorded(), QStringList{"warning 未登录，无法刷新账号信息"});

    toasts.shown.clear();
    // Signed out, changePassword shows a warning toast and also throws.
    EXPECT_THROW(test::wait(container->account.changePassword("Demo@2025", "Other@2025")), AppException);
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::warning, "未登录，无法修改密码", std::nullopt}}));
}

TEST_F(Account, ARefreshRecordsItsOutcomeWithoutASuccessToast) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    settledProfile();
    const int before = backend.callCount(kProfileMethod);
    test::wait(container->account.getMyProfile());
    EXPECT_EQ(backend.callCount(kProfileMethod), before + 1);
    EXPECT_EQ(container->account.state().value().value_or(std::nullopt)->username, "demo");
    EXPECT_TRUE(toasts.shown.isEmpty());
    const QStringList texts = recorded();
    EXPECT_TRUE(texts.contains("info 正在刷新账号信息")) << qPrintable(texts.join('\n'));
    EXPECT_TRUE(texts.contains("success 账号信息已更新")) << qPrintable(texts.join('\n'));
}

TEST_F(Account, AWrongOldPasswordFailsWithTheBackendsTextAndTheRightOneChangesIt) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    settledProfile();

    try {
        test::wait(container->account.changePassword("Wrong@2025", "Newer@2025"));
        FAIL() << "a wrong old password was accepted";
    } catch (const GrpcException& e) {
        EXPECT_EQ(e.code(), "INVALID_ARGUMENT");
    }
    // The toast's description and the activity record carry the backend's text about the old
    // password.
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::error, "参数错误", "旧密码错误"}}));
    EXPECT_TRUE(recorded().contains("error 修改密码: 旧密码错误")) << qPrintable(recorded().join('\n'));

    toasts.shown.clear();
    test::wait(container->account.changePassword("Demo@2025", "Newer@2025"));
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::success, "密码修改成功", std::nullopt}}));
    const QStringList texts = recorded();
    // Requires the profile-updated record to come at or after the password-changed one; indexOf
    // gives -1 for a missing record.
    EXPECT_GE(texts.indexOf("success 账号信息已更新"), texts.indexOf("success 密码修改成功"))
        << "the profile is fetched again after the change\n"
        << qPrintable(texts.join('\n'));
    EXPECT_TRUE(container->auth.isSignedIn()) << "the session that changed the password goes on";

    // The next sign-in needs the new password.
    EXPECT_ANY_THROW(test::wait(container->authRepository.loginWithPassword("demo", "Demo@2025")));
    EXPECT_NO_THROW(test::wait(container->authRepository.loginWithPassword("demo", "Newer@2025")));
}

TEST_F(Account, ASecondDeviceIsListedAndRemovingItEndsItsSession) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // Same user on a second device; its profile fetch shows its session works before it is
    // removed.
    SecondDevice second(backend, deviceInfoService, container->deviceInfo);
    ASSERT_NO_FATAL_FAILURE(signIn(*second.container));
    test::wait(second.container->accountRepository.getMyProfile());

    TrustedDeviceNotifier& devices = container->trustedDevices;
    // Adding a viewer starts the list fetch; the second device is expected last in the list.
    devices.addViewer();
    const TrustedDevices listed = settledDevices();
    EXPECT_EQ(listed.currentDeviceId, container->deviceInfo.deviceId);
    ASSERT_GE(listed.devices.size(), 2);
    EXPECT_EQ(listed.devices.back().deviceId, "second-device-0001");
    EXPECT_EQ(listed.devices.back().deviceName, "第二台电脑");
    EXPECT_TRUE(recorded().contains("success 可信设备列表加载完成"));
    EXPECT_TRUE(toasts.shown.isEmpty()) << "listing shows no toast";

    // The device the app runs on is refused before any call.
    EXPECT_FALSE(test::wait(devices.removeTrustedDevice(container->deviceInfo.deviceId)));
    EXPECT_EQ(backend.callCount(kRemoveDeviceMethod), 0);
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::warning, "无法移除当前使用的设备", std::nullopt}}));

    toasts.shown.clear();
    const int lists = backend.callCount(kListDevicesMethod);
    EXPECT_TRUE(test::wait(devices.removeTrustedDevice("second-device-0001")));
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::success, "已移除可信设备", std::nullopt}}));
    ASSERT_TRUE(devices.state().hasData());
    ASSERT_EQ(devices.state().value()->devices.size(), listed.devices.size() - 1);
    EXPECT_NE(devices.state().value()->devices.back().deviceId, "second-device-0001");
    // The row is dropped from local state; the list call count stays the same.
    EXPECT_EQ(backend.callCount(kListDevicesMethod), lists) << "the row goes without a new fetch";

    // The removed device's next call is refused as unauthenticated.
    std::exception_ptr failure;
    try {
        test::wait(second.container->accountRepository.getMyProfile());
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure) << "the removed device still gets its profile";
    EXPECT_EQ(failureCode(failure), "UNAUTHENTICATED");

    // Removing it again fails at the backend: the list stays, an error toast tells why.
    toasts.shown.clear();
    // The backend no longer knows the device: false result, one error toast with the backend's
    // text, list length unchanged.
    EXPECT_FALSE(test::wait(devices.removeTrustedDevice("second-device-0001")));
    ASSERT_EQ(toasts.shown.size(), 1);
    EXPECT_EQ(toasts.shown[0].kind, ToastKind::error);
    EXPECT_EQ(toasts.shown[0].description, "设备不存在");
    EXPECT_EQ(devices.state().value()->devices.size(), listed.devices.size() - 1);
    devices.removeViewer();
}

TEST_F(Account, AFailingListIsRetriedQuietlyThenShownAndTheUserRetries) {
    // Signed out: every attempt fails, each one recorded, none toasted.
    TrustedDeviceNotifier& devices = container->trustedDevices;
    // The viewer starts the fetch while signed out; with two retries, three attempts fail, each
    // recorded as an error and none toasted.
    devices.addViewer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices.state().hasError(); }, 10000));
    EXPECT_TRUE(toasts.shown.isEmpty());
    const QStringList failures = recorded().filter(QStringLiteral("error 加载可信设备: "));
    EXPECT_EQ(failures.size(), 3) << qPrintable(recorded().join('\n'));

    ASSERT_NO_FATAL_FAILURE(signIn());
    // After sign-in, an explicit refresh recovers from the error state.
    test::wait(devices.refreshDevices());
    ASSERT_TRUE(devices.state().hasData());
    EXPECT_EQ(devices.state().value()->currentDeviceId, container->deviceInfo.deviceId);
    EXPECT_TRUE(recorded().contains("info 正在加载可信设备列表...")) << qPrintable(recorded().join('\n'));
    devices.removeViewer();
}

TEST_F(Account, TheDeviceListIsForgottenWhenNobodyShowsIt) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    TrustedDeviceNotifier& devices = container->trustedDevices;
    // Two viewers share one fetch; only removing the last puts the state back to loading with no
    // value, and a new viewer fetches again, for two calls in all.
    devices.addViewer();
    devices.addViewer();
    settledDevices();
    EXPECT_EQ(backend.callCount(kListDevicesMethod), 1);
    devices.removeViewer();
    EXPECT_TRUE(devices.state().hasData()) << "one viewer is left";
    devices.removeViewer();
    EXPECT_TRUE(devices.state().isLoading());
    EXPECT_EQ(devices.state().value(), std::nullopt);

    devices.addViewer();
    settledDevices();
    EXPECT_EQ(backend.callCount(kListDevicesMethod), 2);
    devices.removeViewer();
}

} // namespace
} // namespace tavo
