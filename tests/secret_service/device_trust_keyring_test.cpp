// Device-trust verification as the app does it: the real dependency container against the
// reference backend on a loopback port, the device identifier and the sign-in record in a real
// keyring (gnome-keyring in a private D-Bus session; run through scripts/testbed/with-secret-service,
// as ctest does). Without a keyring every test here skips.

#include "support/app_fixture.h"

#include "support/reference_backend.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tavo::test {
namespace {

const QString kService = QStringLiteral("com.tavo.client.devicetrust");
const QString kDeviceIdKey = QStringLiteral("device_id");

class DeviceTrustKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("TAVO_TEST_SECRET_SERVICE") != QLatin1String("gnome-keyring"))
            GTEST_SKIP() << "needs the private keyring of scripts/testbed/with-secret-service";
        ASSERT_TRUE(dir_.isValid());
        wait(storage_.deleteKey(kDeviceIdKey));

        backend_ = std::make_unique<ReferenceBackend>();

        // Start-up as bootstrap runs it: the device description first, then the container.
        store_ = std::make_unique<boxstore::BoxStore>(dir_.path().toStdString());
        openStartupBoxes(*store_);
        DeviceInfo device = wait(deviceInfo_.getDeviceInfo());
        deviceId_ = device.deviceId;
        container_ = std::make_unique<AppContainer>(
            *store_, StartupServices{storage_, deviceInfo_, std::move(device), std::nullopt,
                                     std::make_unique<MemorySettingsChannel>(),
                                     std::make_shared<DaemonHostChannel>(DaemonHostChannelOptions{
                                         .socketPath = dir_.filePath(QStringLiteral("no-daemon.sock"))})});
        container_->toast.setHost(&toasts_);
        container_->appConfig.resetGrpcConfig({backend_->endpoint(), false});
    }

    void TearDown() override {
        if (container_) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return container_->grpcChannel.callsInFlight() == 0; }, 5000));
            wait(container_->dispose());
        }
        container_.reset();
        backend_.reset();
        if (qEnvironmentVariable("TAVO_TEST_SECRET_SERVICE") == QLatin1String("gnome-keyring"))
            wait(storage_.deleteKey(kDeviceIdKey));
    }

    QTemporaryDir dir_;
    LogCapture log_;
    SecureStorageService storage_{kService};
    LinuxDeviceInfoSource source_;
    DeviceInfoService deviceInfo_{source_, storage_};
    QString deviceId_;
    RecordingToastHost toasts_;
    std::unique_ptr<ReferenceBackend> backend_;
    std::unique_ptr<boxstore::BoxStore> store_;
    std::unique_ptr<AppContainer> container_;
};

TEST_F(DeviceTrustKeyringTest, VerifiedDeviceKeepsItsIdentifierInTheKeyring) {
    ASSERT_EQ(storage_.persistence(), SecretPersistence::secretService);
    ASSERT_FALSE(deviceId_.isEmpty());

    // This machine is not among the devices the seeded account trusts.
    wait(container_->auth.loginWithPassword(QStringLiteral("demo"), QStringLiteral("Demo@2025")));
    ASSERT_TRUE(container_->auth.currentAuthInfo());
    ASSERT_EQ(container_->auth.currentAuthInfo()->trustLevel, TrustLevel::untrusted);
    wait(container_->auth.requestDeviceTrustOtp(QStringLiteral("sms")));
    const QString code = backend_->codeFromLog(QStringLiteral("device-trust code for demo"));
    ASSERT_FALSE(code.isEmpty());
    wait(container_->auth.verifyDeviceTrust(code));
    ASSERT_TRUE(container_->auth.isSignedIn());

    // Both sign-ins saved the identifier of this device, never an empty one.
    const QStringList saved =
        log_.lines(QStringLiteral("AuthLocalDataSource")).filter(QStringLiteral("Device ID saved: "));
    EXPECT_EQ(saved, QStringList(2, QStringLiteral("INFO Device ID saved: ") + deviceId_));
    EXPECT_EQ(wait(SecureStorageService(kService).readString(kDeviceIdKey)), deviceId_);
}

} // namespace
} // namespace tavo::test
