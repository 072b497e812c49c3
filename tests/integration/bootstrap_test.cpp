/*
 * Tests start-up with XDG_DATA_HOME and XDG_CONFIG_HOME pointed at a temporary folder, running
 * bootstrap() in this process and also launching the built program against the same environment to
 * see how it stops. SetUp must run before any bootstrap() call: it sets the environment and the
 * application name that the data folder is derived from, and records the folder expected, <data
 * home>/tavo. runApp gives back the child's exit code and standard error, or -1 with "still
 * running" when it does not exit within 20 s, in which case it is killed.
 */
#include "app/bootstrap.h"
#include "features/settings/data/datasources/app_settings_local_data_source.h"
#include "support/qt_printers.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Start-up against a private XDG data folder, in this process and as the real `tavo` program.
class Bootstrap : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        QCoreApplication::setApplicationName("tavo");
        supportDir = home.path() + "/tavo";
    }

    // Runs the app program against the same folders; it must stop at start-up.
    std::pair<int, QString> runApp() {
        QProcess app;
        app.setProgram(TAVO_APP_EXE);
        // The child inherits this process's environment including the qputenv changes, so it uses
        // the same data and config folders.
        app.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        app.start();
        if (!app.waitForFinished(20000)) {
            app.kill();
            app.waitForFinished();
            return {-1, "still running"};
        }
        return {app.exitCode(), QString::fromUtf8(app.readAllStandardError())};
    }

    QTemporaryDir home;
    QString supportDir;
};

TEST_F(Bootstrap, OpensLogAndBoxesInTheDataFolderAndBuildsTheContainer) {
    auto app = test::wait(bootstrap());
    EXPECT_EQ(app->supportDirectory, supportDir);
    EXPECT_TRUE(QFile::exists(supportDir + "/tavo.log"));
    // Each startup box must exist with its .box file and a .lock file beside it.
    for (const char* box : kStartupBoxes) {
        EXPECT_TRUE(QFile::exists(supportDir + "/" + box + ".box")) << box;
        EXPECT_TRUE(QFile::exists(supportDir + "/" + box + ".lock")) << box;
    }
    EXPECT_EQ(test::wait(app->container->settings.future()), AppSettings{});
    EXPECT_EQ(AppSettingsLocalDataSource(app->store->box(AppSettingsLocalDataSource::boxName)).read(), AppSettings{});
}

// The first instance holds the box locks, so the launched program must exit with 1 and name the
// settings box.
TEST_F(Bootstrap, ASecondInstanceStopsWithTheLockError) {
    auto first = test::wait(bootstrap());
    const auto [code, output] = runApp();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.contains("appSupportDir: " + supportDir)) << output;
    EXPECT_TRUE(output.contains("start-up failed")) << output;
    EXPECT_TRUE(output.contains("app_settings_box")) << output;
}

TEST_F(Bootstrap, ACorruptBoxStopsStartUpWithItsError) {
    ASSERT_TRUE(QDir().mkpath(supportDir));
    QFile box(supportDir + "/login_history_box.box");
    ASSERT_TRUE(box.open(QIODevice::WriteOnly));
    // One frame of 13 bytes with key kind 7 and a correct checksum: not a torn tail, a bad frame.
    const QByteArray frame =
        QByteArray::fromHex("0d00000007") + QByteArray::fromHex("00010203") + QByteArray::fromHex("e6769b0f");
    box.write(frame);
    box.close();
    const auto [code, output] = runApp();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.contains("Unsupported key type. Frame might be corrupted.")) << output;
}

// A plain file named tavo where the data folder should be makes bootstrap() throw.
TEST_F(Bootstrap, UnusableDataFolderStopsStartUp) {
    QFile blocker(home.path() + "/tavo");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_THROW(test::wait(bootstrap()), std::exception);
}

} // namespace
} // namespace tavo
