// Backend presets, the endpoint's host and port, and replacing the address at run time.

#include "core/config/app_config_notifier.h"
#include "core/network/grpc/channel/grpc_channel.h"
#include "features/logs/application/activity_recorder.h"
#include "shared/toast/app_toast.h"

#include <gtest/gtest.h>


namespace tavo {
namespace {

// parseAppEnvironment trims the name and ignores case. It accepts prod or production, and staging
// or stage. Anything else, including dev, test, empty and prod2, falls back to dev, so there is no
// prefix matching.
TEST(AppEnvironmentTest, BuildNamesChooseThePreset) {
    const std::vector<std::pair<QString, AppEnvironment>> cases = {
        {"prod", AppEnvironment::prod},
        {" Production\n", AppEnvironment::prod},
        {"STAGING", AppEnvironment::staging},
        {"stage", AppEnvironment::staging},
        {"dev", AppEnvironment::dev},
        {"test", AppEnvironment::dev},
        {"", AppEnvironment::dev},
        {"prod2", AppEnvironment::dev},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(parseAppEnvironment(name), expected) << name.toStdString();
}

// The hosts are the build's; the ports and TLS are every build's.
TEST(AppEnvironmentTest, PresetsUseTheirEnvironmentsPortAndTlsAndTheBuildNameChoosesOne) {
    // Expected port for each environment; staging and dev share one port.
    const std::pair<AppEnvironment, int> ports[] = {
        {AppEnvironment::prod, 8443}, {AppEnvironment::staging, 31443}, {AppEnvironment::dev, 31443}};
    for (const auto& [environment, port] : ports) {
        const GrpcConfig preset = AppConfig::presetFor(environment);
        EXPECT_EQ(preset.port(), port) << static_cast<int>(environment);
        EXPECT_TRUE(preset.useTls) << static_cast<int>(environment);
        EXPECT_FALSE(preset.host().isEmpty()) << static_cast<int>(environment);
    }
    // Dev and staging must yield identical presets, host included.
    EXPECT_EQ(AppConfig::presetFor(AppEnvironment::dev), AppConfig::presetFor(AppEnvironment::staging))
        << "dev talks to the staging backend";

    // The environment name comes from a build definition, and fromBuildPreset must equal parsing
    // that name and taking its preset.
    const AppEnvironment built = parseAppEnvironment(QStringLiteral(TAVO_TEST_ENVIRONMENT_NAME));
    EXPECT_EQ(AppConfig::fromBuildPreset(), (AppConfig{built, AppConfig::presetFor(built)}));
}

// withDeveloperOverride keeps the preset when the endpoint is blank after trimming, whatever the
// TLS text says. Otherwise the trimmed endpoint replaces it, and TLS is off only for false, 0, off
// or no in any case. Every other TLS text turns TLS on, the empty one included. The environment
// never changes.
TEST(AppEnvironmentTest, ADeveloperEndpointReplacesThePresetForOneRun) {
    const AppConfig preset{AppEnvironment::prod, {QStringLiteral("api.example:8443"), true}};
    const std::vector<std::tuple<QString, QString, GrpcConfig>> cases = {
        {"", "0", preset.grpcConfig},
        {"  ", "", preset.grpcConfig},
        {"127.0.0.1:50051", "", {"127.0.0.1:50051", true}},
        {" 127.0.0.1:50051\n", "off", {"127.0.0.1:50051", false}},
        {"backend.lab:9000", "FALSE", {"backend.lab:9000", false}},
        {"backend.lab:9000", "0", {"backend.lab:9000", false}},
        {"backend.lab:9000", "1", {"backend.lab:9000", true}},
        {"backend.lab:9000", "no", {"backend.lab:9000", false}},
        {"backend.lab:9000", "on", {"backend.lab:9000", true}},
    };
    for (const auto& [endpoint, tls, expected] : cases) {
        const AppConfig config = preset.withDeveloperOverride(endpoint, tls);
        EXPECT_EQ(config.grpcConfig, expected) << endpoint.toStdString() << " / " << tls.toStdString();
        EXPECT_EQ(config.environment, preset.environment);
    }
}

// host is the text before the first colon. port comes from the text between the first and second
// colon, and falls back to 443 when that text is missing, empty or not a number.
TEST(GrpcConfigTest, EndpointSplitsIntoHostAndPortWith443AsFallback) {
    const std::vector<std::tuple<QString, QString, int>> cases = {
        {"api.example:9000", "api.example", 9000},   {"api.example", "api.example", 443},
        {"api.example:https", "api.example", 443},   {"api.example:", "api.example", 443},
        {"10.0.0.1:31443:extra", "10.0.0.1", 31443},
    };
    for (const auto& [endpoint, host, port] : cases) {
        const GrpcConfig config{endpoint, true};
        EXPECT_EQ(config.host(), host) << endpoint.toStdString();
        EXPECT_EQ(config.port(), port) << endpoint.toStdString();
    }
}

class RecordingToastHost : public ToastHost {
public:
    // Collects each request instead of drawing it, so tests can compare kind and title.
    void show(const ToastRequest& request) override { shown << request; }
    QList<ToastRequest> shown;
};

class AppConfigNotifierTest : public ::testing::Test {
protected:
    // The host must be set before any test step can show a toast.
    AppConfigNotifierTest() { toast_.setHost(&toasts_); }

    // Members are built in declaration order, so container_, activity_, toast_ and toasts_ exist
    // before notifier_ takes them.
    StateContainer container_;
    ActivityRecorder activity_;
    AppToast toast_;
    RecordingToastHost toasts_;
    AppConfigNotifier notifier_{container_, activity_, toast_,
                                AppConfig{AppEnvironment::staging, {QStringLiteral("a.example:31443"), true}}};
    // Built from the notifier, it follows the notifier's config and emits channelReplaced each
    // time it rebuilds.
    GrpcChannel channel_{notifier_};
};

// resetGrpcConfig trims the endpoint and keeps the environment. It rebuilds the channel once and
// shows one success toast that names the endpoint and whether TLS is on or off.
TEST_F(AppConfigNotifierTest, ResetTrimsRebuildsAndAnnounces) {
    int replaced = 0;
    QObject::connect(&channel_, &GrpcChannel::channelReplaced, [&] { ++replaced; });
    notifier_.resetGrpcConfig({QStringLiteral("  b.example:9000 "), true});
    EXPECT_EQ(notifier_.state().grpcConfig, (GrpcConfig{QStringLiteral("b.example:9000"), true}));
    EXPECT_EQ(notifier_.state().environment, AppEnvironment::staging);
    EXPECT_EQ(channel_.config().port(), 9000);
    EXPECT_EQ(replaced, 1);
    ASSERT_EQ(toasts_.shown.size(), 1);
    EXPECT_EQ(toasts_.shown[0].kind, ToastKind::success);
    EXPECT_EQ(toasts_.shown[0].title, QStringLiteral("SaaS 配置已重置：endpoint=b.example:9000，TLS 加密开启"));

    // Only the TLS flag changes: rebuilt, "关闭".
    notifier_.resetGrpcConfig({QStringLiteral("b.example:9000"), false});
    EXPECT_EQ(replaced, 2);
    EXPECT_EQ(toasts_.shown.last().title, QStringLiteral("SaaS 配置已重置：endpoint=b.example:9000，TLS 加密关闭"));
}

// An endpoint that trims to the current one, or a blank one, causes no state change and no toast.
// A blank endpoint is ignored even though its TLS flag differs.
TEST_F(AppConfigNotifierTest, SameOrEmptyAddressChangesNothing) {
    int changes = 0;
    QObject::connect(&notifier_, &StateNotifierBase::stateChanged, [&] { ++changes; });
    notifier_.resetGrpcConfig({QStringLiteral(" a.example:31443 "), true});
    notifier_.resetGrpcConfig({QStringLiteral("   "), false});
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(toasts_.shown.isEmpty());
    EXPECT_EQ(notifier_.state().grpcConfig.endpoint, QStringLiteral("a.example:31443"));
}

} // namespace
} // namespace tavo
