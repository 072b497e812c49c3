// The device description from the Linux sources, and the stable identifier.

#include "core/device/device_info_service.h"
#include "core/device/linux_device_info_source.h"
#include "core/storage/secure_storage_service.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavo {
namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(LinuxDeviceInfoSourceTest, ReadsTheSystemFiles) {
    QTemporaryDir root;
    writeFile(root.filePath("etc/os-release"), "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
                                               "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    writeFile(root.filePath("etc/machine-info"), "PRETTY_HOSTNAME='张三的电脑'\n");
    writeFile(root.filePath("sys/class/dmi/id/product_name"), "ThinkPad X1 Carbon Gen 9\n");
    writeFile(root.filePath("sys/class/dmi/id/sys_vendor"), "LENOVO\n");
    const LinuxDeviceInfoSource source(root.path());
    EXPECT_EQ(source.osVersion(), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(source.systemVersion(), "12");
    EXPECT_EQ(source.computerName(), "张三的电脑");
    EXPECT_EQ(source.hardwareModel(), "ThinkPad X1 Carbon Gen 9");
    EXPECT_EQ(source.hardwareVendor(), "LENOVO");

    // Without the files: the hostname, the CPU architecture, the kernel.
    writeFile(root.filePath("sys/class/dmi/id/product_name"), "To Be Filled By O.E.M.\n");
    QFile::remove(root.filePath("etc/machine-info"));
    QFile::remove(root.filePath("etc/os-release"));
    EXPECT_EQ(source.computerName(), QSysInfo::machineHostName());
    EXPECT_EQ(source.hardwareModel(), QSysInfo::currentCpuArchitecture());
    EXPECT_TRUE(source.osVersion().startsWith("Linux "));
}

class StubbornSource : public LinuxDeviceInfoSource {
public:
    std::optional<QString> systemGuid() const override { return guid; }
    std::optional<QString> guid;
};

TEST(DeviceInfoServiceTest, IdentifierIsMadeOnceStoredAndReadBack) {
    SecureStorageService storage(QStringLiteral("tavo-test"), SecretPersistence::memoryOnly);
    StubbornSource source;
    source.guid = "0123456789abcdef0123456789abcdef";
    DeviceInfoService first(source, storage);
    EXPECT_EQ(test::wait(first.getDeviceId()), "linux_0123456789abcdef0123456789abcdef");
    EXPECT_EQ(test::wait(storage.readString("device_id")), "linux_0123456789abcdef0123456789abcdef");

    source.guid = "ffffffffffffffffffffffffffffffff";
    DeviceInfoService later(source, storage); // a later start reads it back unchanged
    const DeviceInfo info = test::wait(later.getDeviceInfo());
    EXPECT_EQ(info.deviceId, "linux_0123456789abcdef0123456789abcdef");
    EXPECT_EQ(info.devicePlatform, "Linux");
    EXPECT_EQ(info.platformType(), DevicePlatformType::linux);
    EXPECT_EQ(info.platformIdentifier(), "linux");
    EXPECT_EQ(info.terminalName, "TAVO App");
    EXPECT_EQ(info.isPhysicalDevice, true);
    EXPECT_EQ(info.manufacturer, std::nullopt);
    EXPECT_EQ(info.createdAt, info.updatedAt);
    EXPECT_TRUE(info.toJson().startsWith("{\"deviceId\":\"linux_0123456789abcdef0123456789abcdef\",\"deviceName\":"));
    EXPECT_FALSE(info.toMap().contains("manufacturer"));
}

TEST(DeviceInfoServiceTest, EveryCallAnswersTheSameCachedValues) {
    SecureStorageService storage(QStringLiteral("tavo-test"), SecretPersistence::memoryOnly);
    StubbornSource source;
    source.guid = "0123456789abcdef0123456789abcdef";
    DeviceInfoService service(source, storage);
    // Start-up reads the description; each sign-in then asks for the identifier again.
    const DeviceInfo first = test::wait(service.getDeviceInfo());
    for (int call = 1; call <= 3; ++call) {
        EXPECT_EQ(test::wait(service.getDeviceId()), "linux_0123456789abcdef0123456789abcdef") << "call " << call;
        EXPECT_EQ(test::wait(service.getDeviceInfo()), first) << "call " << call;
    }
}

TEST(DeviceInfoServiceTest, WithoutAMachineIdTheIdentifierIsRandom) {
    SecureStorageService storage(QStringLiteral("tavo-test"), SecretPersistence::memoryOnly);
    StubbornSource source;
    DeviceInfoService service(source, storage);
    const QString id = test::wait(service.getDeviceId());
    EXPECT_TRUE(QRegularExpression("^linux_[a-z0-9]{32}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(DeviceInfoService::_generateRandomString(), DeviceInfoService::_generateRandomString());
}

} // namespace
} // namespace tavo
