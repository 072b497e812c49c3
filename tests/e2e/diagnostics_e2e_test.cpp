// The diagnostics archive after a whole run as a user makes it — password sign-in with the
// device-trust second factor against the reference backend, the endpoint list, connect through the
// real ocserv gateway and tavo-daemon, a ping through the tunnel, disconnect — holds the run
// (the app log, the activity log, the connection's traces) and none of the secrets used on the
// way: the password, the tokens, the one-time code, the one-time credential, the gateway's
// cookies (root only, like the other end-to-end tests).
#include "app/diagnostics/diagnostics_report.h"
#include "gateway_testbed.h"
#include "support/app_fixture.h"
#include "support/reference_backend.h"

#include <QRegularExpression>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

namespace tavo::test {
namespace {

using namespace std::chrono_literals;
using vpn::VpnState;

const QString kDemoPassword = QStringLiteral("Demo@2025");

// Every file of a tar.gz in memory, by name.
QMap<QString, QString> unpack(const QByteArray& bytes) {
    QMap<QString, QString> files;
    struct archive* reader = archive_read_new();
    archive_read_support_filter_gzip(reader);
    archive_read_support_format_tar(reader);
    if (archive_read_open_memory(reader, bytes.constData(), size_t(bytes.size())) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            QByteArray data(qsizetype(archive_entry_size(entry)), '\0');
            archive_read_data(reader, data.data(), size_t(data.size()));
            files.insert(QString::fromUtf8(archive_entry_pathname(entry)), QString::fromUtf8(data));
        }
    }
    archive_read_free(reader);
    return files;
}

class DiagnosticsE2e : public AppFixture {
protected:
    void SetUp() override {
        if (!daemon::testing::isRoot())
            GTEST_SKIP() << "needs root: runs ocserv and tavo-daemon in network namespaces it creates";
        testbed_ = std::make_unique<GatewayTestbed>();
        AppFixture::SetUp();
        testbed_->startGateway(TunnelVariant::split);
        // The app's own log file, written as in production.
        previousListener_ = AppLogger::setRootListener({});
        initDesktopLogFile(dir.path());
        configureLogging();
        backend_ = std::make_unique<ReferenceBackend>(QString::fromStdString(testbed_->passwordFile()));
        makeContainer(QString::fromStdString(testbed_->daemonSocket()));
        container->appConfig.resetGrpcConfig({backend_->endpoint(), false});
    }

    void TearDown() override {
        if (container) {
            wait(container->dispose());
            EXPECT_TRUE(QTest::qWaitFor([this] { return container->grpcChannel.callsInFlight() == 0; }, 5000));
        }
        container.reset();
        backend_.reset();
        store.reset();
        if (testbed_)
            AppLogger::setRootListener(previousListener_);
        testbed_.reset();
    }

    bool waitForState(VpnState state, std::chrono::milliseconds timeout) {
        return QTest::qWaitFor([&] { return container->vpnNotifier.state() == state; }, int(timeout.count()));
    }

    std::unique_ptr<GatewayTestbed> testbed_;
    std::unique_ptr<ReferenceBackend> backend_;
    AppLogger::Listener previousListener_;
};

TEST_F(DiagnosticsE2e, TheArchiveOfAFullRunHoldsTheRunAndNoSecret) {
    QStringList secrets{kDemoPassword};

    wait(container->auth.loginWithPassword(QStringLiteral("demo"), kDemoPassword));
    ASSERT_TRUE(container->auth.currentAuthInfo());
    secrets << container->auth.currentAuthInfo()->accessToken << container->auth.currentAuthInfo()->refreshToken;
    wait(container->auth.requestDeviceTrustOtp(QStringLiteral("sms")));
    const QString code = backend_->codeFromLog(QStringLiteral("device-trust code for demo"));
    ASSERT_FALSE(code.isEmpty());
    wait(container->auth.verifyDeviceTrust(code));
    ASSERT_TRUE(container->auth.isSignedIn());
    secrets << container->auth.currentAuthInfo()->accessToken << container->auth.currentAuthInfo()->refreshToken;

    // The endpoint the window would select, and the connect the window would make.
    AccessEndpointsNotifier& endpoints = container->accessEndpoints;
    endpoints.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoints.state().hasData(); }, 15000));
    endpoints.selectEndpoint(*endpoints.findEndpointById(QStringLiteral("ep-lab-1")));
    wait(container->vpnNotifier.connect(QStringLiteral("ep-lab-1")));
    ASSERT_TRUE(waitForState(VpnState::connected, 30s)) << testbed_->gatewayLog();
    const auto ping = testbed_->inClient({"ping", "-c", "1", "-W", "3", "192.168.231.1"});
    EXPECT_EQ(ping.exitCode, 0) << ping.out << ping.err;
    wait(container->vpnNotifier.disconnect());
    ASSERT_TRUE(waitForState(VpnState::idle, 20s));
    waitForActivityFlush();

    const QStringList credentials = backend_->issuedCredentials();
    ASSERT_EQ(credentials.size(), 2) << "one credential, user name and password";
    secrets << credentials;

    const QMap<QString, QString> files = unpack(wait(DiagnosticsReport(*container, dir.path()).archive()));
    for (const char* name : {"versions.txt", "readiness.txt", "connection.txt", "network.txt", "daemon-journal.txt",
                             "settings.txt", "activity.log", "tavo.log"})
        ASSERT_TRUE(files.contains(QStringLiteral("tavo-diagnostics/") + QLatin1String(name))) << name;
    // The run is there: the sign-in, the connect and its end, the library's lines, the readiness.
    const QString activity = files.value(QStringLiteral("tavo-diagnostics/activity.log"));
    EXPECT_TRUE(activity.contains(QStringLiteral("连接成功！您的连接已加密"))) << activity.toStdString();
    EXPECT_TRUE(activity.contains(QStringLiteral("已断开连接")));
    const QString appLog = files.value(QStringLiteral("tavo-diagnostics/tavo.log"));
    EXPECT_TRUE(appLog.contains(QStringLiteral("[STATE] connected")));
    EXPECT_TRUE(appLog.contains(QStringLiteral("Set-Cookie: webvpn")));
    EXPECT_TRUE(files.value(QStringLiteral("tavo-diagnostics/readiness.txt")).contains(QStringLiteral("status=ready")))
        << files.value(QStringLiteral("tavo-diagnostics/readiness.txt")).toStdString();
    EXPECT_TRUE(files.value(QStringLiteral("tavo-diagnostics/versions.txt")).contains(QStringLiteral("daemon: pid=")))
        << files.value(QStringLiteral("tavo-diagnostics/versions.txt")).toStdString();

    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        SCOPED_TRACE(file.key().toStdString());
        for (const QString& secret : std::as_const(secrets)) {
            ASSERT_FALSE(secret.isEmpty());
            EXPECT_FALSE(file.value().contains(secret)) << "found " << secret.toStdString();
        }
        EXPECT_FALSE(file.value().contains(QRegularExpression(QStringLiteral("(?<!\\d)%1(?!\\d)").arg(code))))
            << "found the one-time code " << code.toStdString();
        // Gateway cookies appear only as names: cleared, or with the value redacted.
        const QRegularExpression cookie(QStringLiteral("webvpn\\w*=(?!<redacted>|;|$)"),
                                        QRegularExpression::MultilineOption);
        const QRegularExpressionMatch leaked = cookie.match(file.value());
        EXPECT_FALSE(leaked.hasMatch()) << "cookie value at: " << file.value().mid(leaked.capturedStart(), 80).toStdString();
    }
}

} // namespace
} // namespace tavo::test
