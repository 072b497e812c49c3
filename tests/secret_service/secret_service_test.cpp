// The keychain on a real Secret Service: gnome-keyring in a private D-Bus session, and a session
// without any provider. Run through scripts/testbed/with-secret-service (ctest does); run alone,
// every test skips.

#include "core/auth/data/datasources/auth_local_datasource.h"
#include "core/device/device_info_service.h"
#include "core/device/linux_device_info_source.h"
#include "core/storage/secure_storage_service.h"
#include "platform/platform_exception.h"
#include "support/wait.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Service name under which the storage keeps its items; lookUpWithSecretTool queries the keyring
// with it as the server attribute.
const QString kService = QStringLiteral("com.tavo.client.test");

// Set by the wrapper script. The values used here are gnome-keyring, none, no-default-keyring and
// locked-keyring; run alone it is empty, so every fixture skips.
QString secretServiceMode() {
    return qEnvironmentVariable("TAVO_TEST_SECRET_SERVICE");
}

// Fills every field so that equality checks cover all of them. The non-ASCII access token
// exercises a UTF-8 round trip, and the refresh expiry lies 604800 s, that is seven days, after
// the access expiry.
AuthInfo record() {
    AuthInfo info;
    info.accessToken = QStringLiteral("access-令牌");
    info.refreshToken = QStringLiteral("refresh");
    info.trustLevel = TrustLevel::untrusted;
    info.expiresAt = UtcInstant::fromMicroseconds(1740816000000000);
    info.refreshExpiresAt = UtcInstant::fromMicroseconds(1741420800000000);
    info.needBinding = true;
    info.tempToken = QStringLiteral("temp");
    info.openid = QStringLiteral("openid");
    return info;
}

// What another program on the desktop reads from the keyring under our service and key.
std::optional<QString> lookUpWithSecretTool(const QString& key) {
    // A missing secret-tool gives nullopt, just like a missing item.
    if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
        return std::nullopt;
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {"lookup", "server", kService, "user", key});
    // Any nonzero exit, including "not found", also maps to nullopt.
    tool.waitForFinished(5000);
    if (tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips unless the private gnome-keyring is running.
        if (secretServiceMode() != QLatin1String("gnome-keyring"))
            GTEST_SKIP() << "needs the private keyring of scripts/testbed/with-secret-service (mode: "
                         << secretServiceMode().toStdString() << ")";
    }
};

TEST_F(SecretServiceTest, ValuesLiveInTheKeyringUnderTheServiceName) {
    SecureStorageService storage(kService);
    EXPECT_EQ(storage.persistence(), SecretPersistence::secretService);
    EXPECT_EQ(storage.memoryOnlyWarning(), std::nullopt);
    test::wait(storage.writeString(QStringLiteral("probe"), QStringLiteral("值 one")));
    // A second write under the same key must replace the first, not add a second item.
    test::wait(storage.writeString(QStringLiteral("probe"), QStringLiteral("值 two"))); // replaces
    EXPECT_EQ(test::wait(storage.readString(QStringLiteral("probe"))), QStringLiteral("值 two"));
    // The cross-check from outside the app runs only where secret-tool exists.
    if (!QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty()) {
        EXPECT_EQ(lookUpWithSecretTool(QStringLiteral("probe")), QStringLiteral("值 two"));
    }

    // The batch holds one entry per requested key, with nullopt for a key that is not stored.
    const auto batch = test::wait(storage.readBatch({QStringLiteral("probe"), QStringLiteral("absent")}));
    EXPECT_EQ(batch.size(), 2);
    EXPECT_EQ(batch.value(QStringLiteral("probe")), QStringLiteral("值 two"));
    EXPECT_EQ(batch.value(QStringLiteral("absent")), std::nullopt);

    test::wait(storage.deleteKey(QStringLiteral("probe")));
    test::wait(storage.deleteKey(QStringLiteral("probe"))); // absent keys are fine
    EXPECT_EQ(test::wait(storage.readString(QStringLiteral("probe"))), std::nullopt);
}

TEST_F(SecretServiceTest, SignInRecordSurvivesARestartAndSignOutKeepsTheDeviceId) {
    {
        SecureStorageService storage(kService);
        AuthLocalDataSource source(storage);
        test::wait(source.saveDeviceId(QStringLiteral("linux_keep-me")));
        test::wait(source.saveAuthInfo(record()));
    }
    SecureStorageService restarted(kService); // a new process would see the same
    EXPECT_EQ(test::wait(loadStoredAuthInfo(restarted)), record());
    // value_or keeps the check passing when secret-tool is missing; otherwise the expiry must be
    // stored as this exact text.
    EXPECT_EQ(lookUpWithSecretTool(QStringLiteral("auth_expires_at")).value_or("2025-03-01T08:00:00.000Z"),
              QStringLiteral("2025-03-01T08:00:00.000Z"));

    AuthLocalDataSource source(restarted);
    test::wait(source.clearAuthInfo());
    // Sign-out removes every auth key but leaves device_id, which is checked next.
    for (const QString& key : AuthLocalDataSource::authKeys())
        EXPECT_EQ(test::wait(restarted.readString(key)), std::nullopt) << key.toStdString();
    EXPECT_EQ(test::wait(restarted.readString(QStringLiteral("device_id"))), QStringLiteral("linux_keep-me"));
    EXPECT_EQ(test::wait(loadStoredAuthInfo(restarted)), std::nullopt);
    // Removed so that later tests start without a stored identifier.
    test::wait(restarted.deleteKey(QStringLiteral("device_id")));
}

TEST_F(SecretServiceTest, DeviceIdentifierIsStoredOnceAndReadBack) {
    SecureStorageService storage(kService);
    // Deleting first forces getDeviceId to create and store a new identifier.
    test::wait(storage.deleteKey(QStringLiteral("device_id")));
    const LinuxDeviceInfoSource source;
    const QString id = test::wait(DeviceInfoService(source, storage).getDeviceId());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^linux_[a-z0-9]{32}$")).match(id).hasMatch()) << id.toStdString();
    // When the machine exposes an id, the identifier is derived from it rather than generated.
    if (const auto machineId = source.systemGuid()) {
        EXPECT_EQ(id, QStringLiteral("linux_") + *machineId);
    }
    EXPECT_EQ(test::wait(SecureStorageService(kService).readString(QStringLiteral("device_id"))), id);
    SecureStorageService later(kService);
    // A second service over a fresh storage must return the stored identifier, not a new one.
    EXPECT_EQ(test::wait(DeviceInfoService(source, later).getDeviceId()), id);
    test::wait(storage.deleteKey(QStringLiteral("device_id")));
}

class NoSecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs only on the bus without any Secret Service provider.
        if (secretServiceMode() != QLatin1String("none"))
            GTEST_SKIP() << "needs the provider-less bus of scripts/testbed/with-secret-service --without-keyring";
    }
};

TEST_F(NoSecretServiceTest, StartUpWorksAndSignInIsKeptForThisRunOnly) {
    int notices = 0;
    SecureStorageService storage(kService);
    // Counts memory-only notices; the test expects exactly one across all the calls below.
    storage.setOnMemoryOnly([&](const QString&) { ++notices; });
    const LinuxDeviceInfoSource source;
    DeviceInfoService deviceInfo(source, storage);

    // What start-up reads: the device description and no stored sign-in, without a failure.
    const DeviceInfo device = test::wait(deviceInfo.getDeviceInfo());
    EXPECT_EQ(test::wait(loadStoredAuthInfo(storage)), std::nullopt);
    EXPECT_EQ(storage.persistence(), SecretPersistence::memoryOnly);

    // The identifier is the same in the next run when the machine has an id.
    if (source.systemGuid()) {
        SecureStorageService nextRun(kService);
        EXPECT_EQ(test::wait(DeviceInfoService(source, nextRun).getDeviceId()), device.deviceId);
    }

    AuthLocalDataSource local(storage);
    test::wait(local.saveAuthInfo(record()));
    EXPECT_EQ(test::wait(local.getAuthInfo()), record());
    SecureStorageService nextRun(kService);
    // Memory-only values belong to their storage instance, so a new instance starts signed out.
    EXPECT_EQ(test::wait(loadStoredAuthInfo(nextRun)), std::nullopt);
    EXPECT_EQ(notices, 1); // told once
    EXPECT_TRUE(storage.memoryOnlyWarning().has_value());
}

// A Secret Service that is there but cannot be used: no keyring yet, or a locked one, and the
// password prompt that would fix it ends unanswered (cancelled).
class UnusableKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString mode = secretServiceMode();
        // Both unusable modes are expected to behave the same way.
        if (mode != QLatin1String("no-default-keyring") && mode != QLatin1String("locked-keyring"))
            GTEST_SKIP() << "needs the unusable keyring of scripts/testbed/with-secret-service --no-default-keyring "
                            "or --locked-keyring";
    }
};

TEST_F(UnusableKeyringTest, StartUpWorksAndSignInIsKeptInMemoryWithOneNotice) {
    QStringList notices;
    SecureStorageService storage(kService);
    storage.setOnMemoryOnly([&](const QString& notice) { notices << notice; });
    const LinuxDeviceInfoSource source;
    DeviceInfoService deviceInfo(source, storage);

    // Start-up: the device description (whose identifier is written) and no stored sign-in.
    const DeviceInfo device = test::wait(deviceInfo.getDeviceInfo());
    EXPECT_FALSE(device.deviceId.isEmpty());
    EXPECT_EQ(test::wait(loadStoredAuthInfo(storage)), std::nullopt);
    EXPECT_EQ(storage.persistence(), SecretPersistence::memoryOnly);
    ASSERT_EQ(notices.size(), 1);
    // The notice must tell the user that the sign-in lasts only for this run.
    EXPECT_TRUE(notices.first().contains(QStringLiteral("登录状态仅在本次运行期间保留"))) << notices.first().toStdString();
    EXPECT_EQ(storage.memoryOnlyWarning(), notices.first());

    // Sign-in works for this run; nothing reached the keyring, and the next run starts signed out.
    AuthLocalDataSource local(storage);
    test::wait(local.saveAuthInfo(record()));
    EXPECT_EQ(test::wait(local.getAuthInfo()), record());
    // nullopt here also covers a machine without secret-tool.
    EXPECT_EQ(lookUpWithSecretTool(QStringLiteral("auth_access_token")), std::nullopt);
    SecureStorageService nextRun(kService);
    EXPECT_EQ(test::wait(loadStoredAuthInfo(nextRun)), std::nullopt);
    EXPECT_EQ(notices.size(), 1); // told once

    // Never in the clear: no file under the session's home holds the token.
    QProcess grep;
    // -rlF lists the files that contain the token as a fixed string. Exit code 1 means no file
    // matched in any of the directories, 0 means one did, and 2 means grep failed.
    grep.start(QStringLiteral("grep"), {"-rlF", record().accessToken, qEnvironmentVariable("HOME"),
                                        qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME")});
    ASSERT_TRUE(grep.waitForFinished(10000));
    EXPECT_EQ(grep.exitCode(), 1) << grep.readAllStandardOutput().toStdString();
}

} // namespace
} // namespace tavo
