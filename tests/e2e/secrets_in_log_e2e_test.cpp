// A whole run as the app makes it — password sign-in with the device-trust second factor against the
// reference backend, a one-time credential for an endpoint, connect through the real ocserv gateway
// and tavo-daemon, disconnect — and then what the log file and the activity stream hold: every line
// of the run, and none of the secrets used on the way (root only, like the other end-to-end tests).

#include "app/app_container.h"
#include "app/bootstrap.h"
#include "app/record_adapters.h"
#include "core/device/linux_device_info_source.h"
#include "core/logging/app_logger.h"
#include "gateway_testbed.h"
#include "platform/daemon/daemon_host_channel.h"
#include "support/reference_backend.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <boxstore/box_store.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavo::test {
namespace {

using namespace std::chrono_literals;

const QString kDemoPassword = QStringLiteral("Demo@2025");

class NoSettingsChannel : public HostChannel {
public:
    QString name() const override { return QStringLiteral("test/settings"); }
    QVariant invokeMethod(const QString&, const QVariantMap&) override { return false; }
};

class SecretsInLogE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!daemon::testing::isRoot())
            GTEST_SKIP() << "needs root: runs ocserv and tavo-daemon in network namespaces it creates";
        ASSERT_TRUE(dir_.isValid());
        testbed_ = std::make_unique<GatewayTestbed>();
        testbed_->startGateway(TunnelVariant::split);

        // The app's own log file, written as in production.
        previousListener_ = AppLogger::setRootListener({});
        initDesktopLogFile(dir_.path());
        configureLogging();

        backend_ = std::make_unique<ReferenceBackend>(QString::fromStdString(testbed_->passwordFile()));

        store_ = std::make_unique<boxstore::BoxStore>(dir_.path().toStdString());
        openStartupBoxes(*store_);
        DeviceInfo device = wait(deviceInfo_.getDeviceInfo());
        DaemonHostChannelOptions daemonOptions;
        daemonOptions.socketPath = QString::fromStdString(testbed_->daemonSocket());
        container_ = std::make_unique<AppContainer>(
            *store_,
            StartupServices{storage_, deviceInfo_, std::move(device), std::nullopt,
                            std::make_unique<NoSettingsChannel>(), std::make_shared<DaemonHostChannel>(daemonOptions)});
        container_->appConfig.resetGrpcConfig({backend_->endpoint(), false});

        vpn::VpnAdapter& adapter = container_->vpn.adapter();
        QObject::connect(&adapter, &vpn::VpnAdapter::stateStream,
                         [this](vpn::VpnState state) { states_.push_back(state); });
        QObject::connect(&adapter, &vpn::VpnAdapter::logStream,
                         [this](const vpn::VpnLog& log) { activity_ << log.message; });
    }

    void TearDown() override {
        if (container_) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return container_->grpcChannel.callsInFlight() == 0; }, 5000));
            wait(container_->dispose());
        }
        container_.reset();
        backend_.reset();
        store_.reset();
        if (testbed_)
            AppLogger::setRootListener(previousListener_);
        testbed_.reset();
    }

    bool waitForState(vpn::VpnState state, std::chrono::milliseconds timeout) {
        QElapsedTimer timer;
        timer.start();
        while (std::find(states_.begin(), states_.end(), state) == states_.end()) {
            if (timer.elapsed() > timeout.count())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return true;
    }

    QString logText() const {
        QFile file(dir_.filePath(QStringLiteral("tavo.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir_;
    std::unique_ptr<GatewayTestbed> testbed_;
    AppLogger::Listener previousListener_;
    SecureStorageService storage_{QStringLiteral("tavo-e2e"), SecretPersistence::memoryOnly};
    LinuxDeviceInfoSource source_;
    DeviceInfoService deviceInfo_{source_, storage_};
    std::unique_ptr<ReferenceBackend> backend_;
    std::unique_ptr<boxstore::BoxStore> store_;
    std::unique_ptr<AppContainer> container_;
    std::vector<vpn::VpnState> states_;
    QStringList activity_;
};

TEST_F(SecretsInLogE2eTest, AFullRunLogsNoSecret) {
    QStringList secrets{kDemoPassword};

    // Sign-in on a device the account does not trust yet, then the second factor.
    wait(container_->auth.loginWithPassword(QStringLiteral("demo"), kDemoPassword));
    ASSERT_TRUE(container_->auth.currentAuthInfo());
    secrets << container_->auth.currentAuthInfo()->accessToken << container_->auth.currentAuthInfo()->refreshToken;
    wait(container_->auth.requestDeviceTrustOtp(QStringLiteral("sms")));
    const QString code = backend_->codeFromLog(QStringLiteral("device-trust code for demo"));
    ASSERT_FALSE(code.isEmpty());
    wait(container_->auth.verifyDeviceTrust(code));
    ASSERT_TRUE(container_->auth.isSignedIn());
    secrets << container_->auth.currentAuthInfo()->accessToken << container_->auth.currentAuthInfo()->refreshToken;

    // A one-time credential for the first endpoint, as connection control asks for it.
    const auto sites = wait(container_->networkSiteClient.listAccessibleSites({}));
    ASSERT_GT(sites.sites_size(), 0);
    connection::IssueOneTimeCredentialRequest request;
    request.set_endpoint_id(sites.sites(0).endpoint_id());
    const auto credential = wait(container_->networkSiteClient.issueOneTimeCredential(request));
    const QString oneTimeUser = QString::fromStdString(credential.username());
    const QString oneTimePassword = QString::fromStdString(credential.one_time_password());
    secrets << oneTimeUser << oneTimePassword;

    // Connect to the endpoint (the seeded lab endpoint is the gateway the test runs), carry a
    // little traffic, disconnect.
    ASSERT_EQ(credential.endpoint_address(), "10.231.0.1");
    vpn::VpnAdapter& adapter = container_->vpn.adapter();
    vpn::VpnConfig config;
    config.serverUrl = QStringLiteral("https://%1:%2/")
                           .arg(QString::fromStdString(credential.endpoint_address()))
                           .arg(credential.endpoint_port());
    config.serverPort = credential.endpoint_port();
    config.username = oneTimeUser;
    config.password = oneTimePassword;
    config.userAgent = QStringLiteral("TAVO/1.0");
    config.endpointId = QString::fromStdString(request.endpoint_id());
    wait(adapter.connect(config));
    ASSERT_TRUE(waitForState(vpn::VpnState::connected, 20s)) << testbed_->gatewayLog();
    const auto ping = testbed_->inClient({"ping", "-c", "1", "-W", "3", "192.168.231.1"});
    EXPECT_EQ(ping.exitCode, 0) << ping.out << ping.err;
    wait(adapter.disconnect());
    ASSERT_TRUE(waitForState(vpn::VpnState::idle, 15s));

    const QString log = logText();
    // The run is in the log, the library's header lines included, only without their values.
    ASSERT_TRUE(log.contains(QStringLiteral("[OC] Set-Cookie: webvpncontext=<redacted>"))) << log.toStdString();
    ASSERT_TRUE(log.contains(QStringLiteral("[STATE] connected")));
    for (const QString& text : {log, activity_.join(QLatin1Char('\n'))}) {
        for (const QString& secret : std::as_const(secrets)) {
            ASSERT_FALSE(secret.isEmpty());
            EXPECT_FALSE(text.contains(secret)) << "found " << secret.toStdString();
        }
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("(?<!\\d)%1(?!\\d)").arg(code))))
            << "found the device-trust code " << code.toStdString();
        // Session cookies appear only as names: cleared, or with the value redacted.
        const QRegularExpression cookie(QStringLiteral("webvpn\\w*=(?!<redacted>|;|$)"),
                                        QRegularExpression::MultilineOption);
        const QRegularExpressionMatch leaked = cookie.match(text);
        EXPECT_FALSE(leaked.hasMatch()) << "cookie value at: " << text.mid(leaked.capturedStart(), 80).toStdString();
    }

    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(dir_.filePath(QStringLiteral("tavo.log"))).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

} // namespace
} // namespace tavo::test
