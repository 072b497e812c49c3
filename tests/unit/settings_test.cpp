/*
 * Tests the settings notifier over a real settings box: first-start defaults, saving theme, DTLS,
 * ignored version and autostart with their toasts and activity entries, and what a failing store
 * or a refusing host leaves behind. The fixture builds the app container, waits for the first
 * settings value, and reads the stored record back through a fresh data source on the same box.
 * The desktop-notification switch is stored under its own key in that box. LaunchAtStartupService
 * is checked both against a real XDG autostart entry in a temporary folder and against an
 * in-memory channel told to fail named calls.
 */
#include "core/desktop/launch_at_startup_service.h"
#include "features/settings/data/datasources/app_settings_local_data_source.h"
#include "platform/autostart/xdg_autostart_channel.h"
#include "support/app_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <csignal>
#include <sys/resource.h>

namespace tavo {
namespace {

using test::AppFixture;

// Makes every further append to files in this process fail, as a full disk would, until destroyed.
class FullDisk {
public:
    explicit FullDisk(const std::string& boxFile) {
        // Ignoring SIGXFSZ makes a write past the limit return an error instead of ending the
        // process.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // The soft limit becomes the box file's current size, so the file cannot grow by one byte;
        // the hard limit is left alone, which lets the destructor raise the soft limit back.
        limit.rlim_cur = static_cast<rlim_t>(QFileInfo(QString::fromStdString(boxFile)).size());
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restoring the saved limits ends the failure, so writes after the scope succeed again.
    ~FullDisk() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

class Settings : public AppFixture {
protected:
    AppSettingsNotifier& settings() { return container->settings; }
    boxstore::Box& settingsBox() { return box(AppSettingsLocalDataSource::boxName); }
    // A new data source reads what is in the box itself, not the notifier's state.
    std::optional<AppSettings> stored() { return AppSettingsLocalDataSource(settingsBox()).read(); }
    // Building the container starts loading settings; the future yields the first value, which on
    // an empty box is the defaults that get stored.
    AppSettings ready() {
        makeContainer();
        return test::wait(settings().future());
    }
};

TEST_F(Settings, FirstStartStoresTheDefaults) {
    EXPECT_EQ(ready(), AppSettings{});
    EXPECT_EQ(stored(), AppSettings{});
    EXPECT_EQ(settings().themeMode(), ThemeMode::system);
}

TEST_F(Settings, SetThemeSavesRecordsAndToasts) {
    ready();
    test::wait(settings().setTheme(AppThemePreference::dark));
    EXPECT_EQ(stored()->theme, AppThemePreference::dark);
    EXPECT_EQ(settings().themeMode(), ThemeMode::dark);
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::success, "主题模式已更新", std::nullopt}}));
    waitForActivityFlush();
    EXPECT_EQ(activityTexts(), QStringList{"success 主题模式已更新"});
}

TEST_F(Settings, SetThemeToTheCurrentThemeDoesNothing) {
    ready();
    // Setting the theme to its current value must add no dead entry, show no toast and record no
    // activity.
    const auto deadBefore = settingsBox().deadEntries();
    test::wait(settings().setTheme(AppThemePreference::system));
    EXPECT_EQ(settingsBox().deadEntries(), deadBefore) << "nothing written";
    EXPECT_TRUE(toasts.shown.isEmpty());
    waitForActivityFlush();
    EXPECT_TRUE(activityTexts().isEmpty());
}

// Unlike the theme, DTLS is saved even when unchanged: the dead-entry count rises by one, so a new
// frame replaced the old one.
TEST_F(Settings, SetDtlsToItsCurrentValueIsWrittenAgainAndToasted) {
    ready();
    const auto deadBefore = settingsBox().deadEntries();
    test::wait(settings().setDtlsEnabled(true));
    EXPECT_EQ(settingsBox().deadEntries(), deadBefore + 1);
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::success, "DTLS 设置已更新", std::nullopt}}));
}

TEST_F(Settings, AWriteByAnyoneReachesTheStateAtOnce) {
    ready();
    AppSettings changed;
    changed.dtlsEnabled = false;
    // A write made directly through a data source shows in the notifier's state with no waiting,
    // so the notifier follows the box.
    AppSettingsLocalDataSource(settingsBox()).write(changed);
    EXPECT_EQ(settings().state().value(), changed);
}

TEST_F(Settings, StoredValuesSurviveARestart) {
    ready();
    test::wait(settings().setIgnoredVersion(QStringLiteral("2.1.0")));
    // Container and store are torn down in that order before reopening, so the value is read back
    // from disk.
    container.reset();
    store.reset();
    openStore();
    EXPECT_EQ(ready().ignoredVersion, QString("2.1.0"));
}

TEST_F(Settings, IgnoredVersionWithAFailingStoreRecordsOneErrorAndNoToast) {
    ready();
    {
        // The size limit applies only to the save inside this scope.
        FullDisk full(settingsBox().path());
        test::wait(settings().setIgnoredVersion(QStringLiteral("9.9.9")));
    }
    // The failed save leaves an error state and reverts the value, reports through exactly one
    // activity entry and no toast, and leaves the theme mode as it was.
    EXPECT_TRUE(settings().state().hasError());
    EXPECT_EQ(settings().state().value()->ignoredVersion, std::nullopt) << "the store announced the old value again";
    EXPECT_EQ(stored()->ignoredVersion, std::nullopt);
    EXPECT_TRUE(toasts.shown.isEmpty());
    waitForActivityFlush();
    ASSERT_EQ(activityTexts().size(), 1);
    EXPECT_TRUE(activityTexts().first().startsWith("error 保存已忽略版本: ")) << activityTexts().first().toStdString();
    EXPECT_EQ(settings().themeMode(), ThemeMode::system);
}

TEST_F(Settings, AutoStartRefusedByTheHostKeepsTheStoredValue) {
    ready();
    // With the host refusing registration, the save does not happen: the stored value stays false,
    // and the refusal text reaches both the toast and the activity entry.
    settingsChannel->failing = QStringList{"setLoginItemEnabled"};
    test::wait(settings().setAutoStartOnBoot(true));
    EXPECT_FALSE(stored()->autoStartOnBoot);
    EXPECT_TRUE(settings().state().hasError());
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::error, "操作失败", QString("登录项注册被拒绝")}}));
    waitForActivityFlush();
    EXPECT_EQ(activityTexts(), QStringList{"error 更新开机自启设置: 登录项注册被拒绝"});
}

TEST_F(Settings, AutoStartRegistersThenSaves) {
    ready();
    // Registration comes first and then the save: the channel ends enabled and the stored value
    // true.
    test::wait(settings().setAutoStartOnBoot(true));
    EXPECT_TRUE(settingsChannel->enabled);
    EXPECT_TRUE(stored()->autoStartOnBoot);
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::success, "开机自启设置已更新", std::nullopt}}));
}

// The desktop-notification switch: its own key beside the settings record, default on.
class NotificationSetting : public Settings {
protected:
    DesktopNotificationSettingNotifier& notifier() { return container->notificationSetting; }
    bool settled() {
        ready();
        return test::wait(notifier().future());
    }
    std::optional<boxstore::Value> storedValue() {
        // Reads the raw value under the switch's own key, which is absent until the user changes
        // it.
        return settingsBox().get(std::string(DesktopNotificationSettingRepository::key));
    }
};

TEST_F(NotificationSetting, IsOnUntilTurnedOffAndTheOffSurvivesARestart) {
    EXPECT_TRUE(settled());
    EXPECT_FALSE(storedValue().has_value()) << "nothing is written until the user changes it";
    test::wait(notifier().setEnabled(false));
    EXPECT_FALSE(notifier().isEnabled());
    EXPECT_EQ(toasts.shown, (QList<ToastRequest>{{ToastKind::success, "桌面通知设置已更新", std::nullopt}}));
    waitForActivityFlush();
    EXPECT_EQ(activityTexts(), QStringList{"success 桌面通知设置已更新"});

    // After a restart the switch reads as off, while the settings record is still the default one.
    container.reset();
    store.reset();
    openStore();
    EXPECT_FALSE(settled());
    EXPECT_EQ(stored(), AppSettings{}) << "the settings record is untouched";
}

TEST_F(NotificationSetting, AFailingStoreKeepsTheOldValueAndReportsIt) {
    settled();
    {
        // The failed write leaves an error state, keeps the switch on and shows a single error
        // toast.
        FullDisk full(settingsBox().path());
        test::wait(notifier().setEnabled(false));
    }
    EXPECT_TRUE(notifier().state().hasError());
    EXPECT_TRUE(notifier().isEnabled()) << "the store announced the old value again";
    ASSERT_EQ(toasts.shown.size(), 1);
    EXPECT_EQ(toasts.shown.first().kind, ToastKind::error);
}

TEST_F(NotificationSetting, AnotherValueUnderTheKeyCountsAsOn) {
    // A text value under the key, even the word "off", does not turn the switch off.
    settingsBox().put(std::string(DesktopNotificationSettingRepository::key), boxstore::Value::text("off"));
    EXPECT_TRUE(settled());
}

TEST(AppSettingsCopyWith, KeepsCloseActionAndCannotClearIgnoredVersion) {
    AppSettings settings;
    settings.closeAction = CloseActionPreference::exit;
    settings.ignoredVersion = QString("1.0.0");
    // copyWith changes only what is passed: closeAction keeps exit, and a null ignoredVersion
    // keeps the old version, so it cannot be cleared this way.
    const AppSettings next = settings.copyWith({.theme = AppThemePreference::light, .ignoredVersion = std::nullopt});
    EXPECT_EQ(next.theme, AppThemePreference::light);
    EXPECT_EQ(next.closeAction, CloseActionPreference::exit);
    EXPECT_EQ(next.ignoredVersion, QString("1.0.0"));
}

// Launch at login, over the real XDG autostart entry in a temporary config folder.
class LaunchAtStartup : public testing::Test {
protected:
    QTemporaryDir dir;
    // The program path contains spaces, so the entry's Exec line must quote it.
    XdgAutostartChannel channel{dir.path() + "/autostart", "/opt/TAVO Zero Trust/bin/tavo"};
    LaunchAtStartupService service{channel};
    test::LogCapture log;

    QStringList lines() const { return log.lines("LaunchAtStartupService"); }
};

TEST_F(LaunchAtStartup, EnableWritesAnAutostartEntryThatRunsThisProgram) {
    test::wait(service.setEnabled(true));
    QSettings entry(channel.entryPath(), QSettings::IniFormat);
    EXPECT_EQ(entry.value("Desktop Entry/Type").toString(), "Application");
    QFile file(channel.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Exec=\"/opt/TAVO Zero Trust/bin/tavo\"\n"));
    EXPECT_TRUE(test::wait(service.isEnabled()));
    EXPECT_EQ(lines(), QStringList{"INFO 开机自启动已启用（Linux）"});

    test::wait(service.setEnabled(false));
    EXPECT_FALSE(QFile::exists(channel.entryPath()));
    EXPECT_FALSE(test::wait(service.isEnabled()));
}

// The session's autostart list shows the app under the names the application menu shows.
TEST_F(LaunchAtStartup, AutostartEntryCarriesTheDesktopEntrysNamesAndIcon) {
    // Collects the Name, Comment and Icon lines with any locale suffix, sorted so their order in
    // the file does not matter.
    const auto namingLines = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QRegularExpression naming(QStringLiteral("^(Name|Comment|Icon)(\\[[a-zA-Z_]+\\])?="));
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (naming.match(line).hasMatch())
                lines << line;
        lines.sort();
        return lines;
    };
    test::wait(service.setEnabled(true));
    // The macro names the installed desktop entry; its naming lines must appear unchanged in the
    // autostart entry.
    const QStringList installed = namingLines(QStringLiteral(TAVO_DESKTOP_ENTRY));
    EXPECT_TRUE(installed.contains(QStringLiteral("Name[en]=TAVO Zero Trust"))) << installed.join(' ').toStdString();
    EXPECT_EQ(namingLines(channel.entryPath()), installed);
}

TEST_F(LaunchAtStartup, HiddenEntryCountsAsNotRegistered) {
    test::wait(service.setEnabled(true));
    QFile file(channel.entryPath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // An entry marked Hidden=true counts as removed under the XDG autostart rules, so isEnabled
    // reports false though the file still exists.
    file.write("Hidden=true\n");
    file.close();
    EXPECT_FALSE(test::wait(service.isEnabled()));
}

TEST_F(LaunchAtStartup, InitRestoresAMissingRegistrationFromTheSettings) {
    // With no entry and the setting on, init registers the entry and logs the restore before it
    // finishes.
    test::wait(service.init(true));
    EXPECT_TRUE(QFile::exists(channel.entryPath()));
    EXPECT_EQ(lines(), (QStringList{"INFO 开机自启动已启用（Linux）", "INFO 开机自启动已启用（从设置恢复）",
                                    "INFO LaunchAtStartupService 初始化完成"}));
}

TEST_F(LaunchAtStartup, InitLeavesAnExistingRegistrationAloneWhenTheSettingIsOff) {
    test::wait(service.setEnabled(true));
    // init(false) leaves an existing entry in place.
    test::wait(service.init(false));
    EXPECT_TRUE(QFile::exists(channel.entryPath()));
}

TEST(LaunchAtStartupHost, UnansweredCheckCountsAsNotRegisteredSoRegistrationIsTried) {
    test::MemorySettingsChannel channel;
    channel.failing = QStringList{"isLoginItemEnabled"};
    LaunchAtStartupService service(channel);
    test::LogCapture log;
    test::wait(service.init(true));
    // A failed status check is logged as a warning and treated as not registered, so registration
    // is still attempted, as the recorded call order shows.
    EXPECT_EQ(channel.calls, (QStringList{"isLoginItemEnabled", "setLoginItemEnabled"}));
    EXPECT_TRUE(channel.enabled);
    EXPECT_EQ(log.lines("LaunchAtStartupService").first(),
              "WARNING 检查开机自启动状态失败: PlatformException(HOST_REFUSED, 登录项注册被拒绝, null)");
}

TEST(LaunchAtStartupHost, FailingRegistrationAtStartIsLoggedNotThrown) {
    test::MemorySettingsChannel channel;
    channel.failing = QStringList{"setLoginItemEnabled"};
    LaunchAtStartupService service(channel);
    test::LogCapture log;
    // A failing registration during init is logged as severe and does not throw.
    EXPECT_NO_THROW(test::wait(service.init(true)));
    EXPECT_EQ(log.lines("LaunchAtStartupService").last(), "SEVERE 初始化开机自启动服务失败");
}

} // namespace
} // namespace tavo
