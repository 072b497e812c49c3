#pragma once

// A real app core over real box files in a temporary folder: the three boxes, the dependency
// container, a toast host that keeps what it is asked to show, and the log records.
#include "app/app_container.h"
#include "app/bootstrap.h"
#include "app/record_adapters.h"
#include "core/device/linux_device_info_source.h"
#include "core/logging/app_logger.h"
#include "platform/daemon/daemon_host_channel.h"
#include "platform/platform_exception.h"
#include "support/qt_printers.h"
#include "support/wait.h"

#include <QTemporaryDir>
#include <boxstore/box_store.h>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace tavo::test {

class RecordingToastHost : public ToastHost {
public:
    void show(const ToastRequest& request) override { shown.append(request); }
    QList<ToastRequest> shown;
};

// A settings channel of the test's own: answers from memory, or fails when told to.
class MemorySettingsChannel : public HostChannel {
public:
    QString name() const override { return QStringLiteral("test/settings"); }
    QVariant invokeMethod(const QString& method, const QVariantMap& arguments) override {
        calls.append(method);
        if (failing.contains(method))
            throw PlatformException(QStringLiteral("HOST_REFUSED"), QStringLiteral("登录项注册被拒绝"));
        if (method == QLatin1String("setLoginItemEnabled"))
            enabled = arguments.value(QStringLiteral("enabled")).toBool();
        return enabled;
    }
    bool enabled = false;
    QStringList failing;
    QStringList calls;
};

class LogCapture {
public:
    LogCapture() {
        previous_ = AppLogger::setRootListener([this](const LogRecord& record) { records.append(record); });
    }
    ~LogCapture() { AppLogger::setRootListener(std::move(previous_)); }
    QStringList lines(const QString& logger) const {
        QStringList result;
        for (const auto& record : records)
            if (record.loggerName == logger)
                result.append(logLevelName(record.level) + QLatin1Char(' ') + record.message);
        return result;
    }
    QList<LogRecord> records;

private:
    AppLogger::Listener previous_;
};

class AppFixture : public testing::Test {
protected:
    void SetUp() override { openStore(); }

    void openStore() {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<boxstore::BoxStore>(dir.path().toStdString());
        openStartupBoxes(*store);
    }

    // Builds the container; holders start loading from the boxes at once. Secrets stay in
    // memory and, unless one is given, the daemon socket is one nobody listens on.
    AppContainer& makeContainer(std::optional<QString> daemonSocket = std::nullopt) {
        auto channel = std::make_unique<MemorySettingsChannel>();
        settingsChannel = channel.get();
        container = std::make_unique<AppContainer>(
            *store,
            StartupServices{secureStorage, deviceInfoService, wait(deviceInfoService.getDeviceInfo()), std::nullopt,
                            std::move(channel),
                            std::make_shared<DaemonHostChannel>(DaemonHostChannelOptions{
                                .socketPath = daemonSocket.value_or(dir.path() + QStringLiteral("/no-daemon.sock"))})},
            retryPolicy);
        container->toast.setHost(&toasts);
        // Start-up queued the "sign-in is not remembered" warning of the memory-only keychain;
        // the tests here look at what their own actions record.
        container->activityRecorder.clearBuffer();
        return *container;
    }

    boxstore::Box& box(const char* name) { return store->box(name); }

    // Waits past the activity recorder's debounce so queued entries are delivered.
    static void waitForActivityFlush() {
        test::wait(QCoro::sleepFor(ActivityRecorder::debounce + std::chrono::milliseconds(150)));
    }

    QStringList activityTexts() const {
        QStringList texts;
        for (const auto& record : container->activities.state().value().value_or(ActivityList{}))
            texts.append(activityTypeName(record.type) + QLatin1Char(' ') + record.message);
        return texts;
    }

    QTemporaryDir dir;
    LogCapture log;
    SecureStorageService secureStorage{QStringLiteral("test"), SecretPersistence::memoryOnly};
    LinuxDeviceInfoSource deviceInfoSource;
    DeviceInfoService deviceInfoService{deviceInfoSource, secureStorage};
    RecordingToastHost toasts;
    std::unique_ptr<boxstore::BoxStore> store;
    MemorySettingsChannel* settingsChannel = nullptr;
    std::unique_ptr<AppContainer> container;
    // How the container's holders retry a failing first fetch.
    RetryPolicy retryPolicy;
};

} // namespace tavo::test
