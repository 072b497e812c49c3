// One authenticated unary call (ListAccessibleSites) to the reference backend on a loopback
// port, three ways, side by side in one process:
//   BareStubBlocking  — the generated stub's blocking call, the same metadata set by hand;
//   BareStubCallback  — the generated stub's callback call, waited for on a condition variable;
//   AppCallPath       — NetworkSiteServiceClient: AuthInterceptor, LoggingInterceptor, the call
//                       options, the shared channel, the coroutine resumed on the Qt main thread.
// scripts/bench-grpc runs it and prints the medians and the ratio.

#include "core/auth/application/auth_session.h"
#include "core/config/app_config_notifier.h"
#include "core/network/grpc/channel/grpc_channel.h"
#include "core/network/grpc/clients/network_site_service_client.h"
#include "core/network/grpc/interceptors/auth_interceptor.h"
#include "core/network/grpc/interceptors/logging_interceptor.h"
#include "core/network/grpc/options/call_options_service.h"
#include "devbackend/dev_backend_server.h"
#include "features/logs/application/activity_recorder.h"
#include "shared/toast/app_toast.h"
#include "support/wait.h"

#include "auth/auth.grpc.pb.h"
#include "connection/network_site.grpc.pb.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <condition_variable>
#include <mutex>

namespace tavo {
namespace {

// The device the seeded data trusts for "demo".
DeviceInfo officePc() {
    DeviceInfo info;
    info.deviceId = QStringLiteral("linux_0f3c9a7e5b2d4c1a8e6f0b9d7c5a3e1f");
    info.deviceName = QStringLiteral("Office PC");
    info.deviceModel = QStringLiteral("OptiPlex 7090");
    info.devicePlatform = QStringLiteral("Linux");
    info.osVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    info.appVersion = QStringLiteral("1.0.0");
    return info;
}

class SignedInSession : public AuthSession {
public:
    std::optional<AuthInfo> currentAuthInfo() const override { return info; }
    QCoro::Task<void> refreshToken() override { co_return; }
    QCoro::Task<void> logout(RemoteLogout) override { co_return; }
    AuthInfo info;
};

// The server and a signed-in session, shared by every benchmark.
struct Environment {
    // Construction order matters: the server starts before the port is read back into target,
    // sign-in runs before the session is handed to callOptions, and the app client is built last
    // from the config that names the same target. A failed sign-in throws, so no benchmark runs
    // without a token.
    Environment() {
        // Port 0 lets the server take any free loopback port; the real one comes from
        // server->port() after start().
        options.port = 0;
        options.dataFile = dir.filePath(QStringLiteral("data.json"));
        // Server log lines are dropped so they do not mix with the benchmark's output.
        options.logSink = [](const QString&) {};
        server = std::make_unique<devbackend::DevBackendServer>(options);
        server->start();
        target = "127.0.0.1:" + std::to_string(server->port());

        const auto channel = grpc::CreateChannel(target, grpc::InsecureChannelCredentials());
        grpc::ClientContext context;
        // Sign-in carries only the public metadata, since there is no session yet.
        for (const auto& [key, value] : callOptions.publicCallOptions().metadata)
            context.AddMetadata(key, value);
        auth::LoginWithPasswordRequest request;
        request.set_username("demo");
        request.set_password("Demo@2025");
        auth::LoginResponse response;
        const grpc::Status status =
            auth::AuthService::NewStub(channel)->LoginWithPassword(&context, request, &response);
        if (!status.ok())
            throw std::runtime_error("sign-in failed: " + status.error_message());
        session.info.accessToken = QString::fromStdString(response.access_token());
        session.info.refreshToken = QString::fromStdString(response.refresh_token());
        session.info.trustLevel = TrustLevel::trusted;
        // The session is attached only after its tokens are filled in, so authCallOptions, which
        // addAuthMetadata reads on every bare call, sees a signed-in session.
        callOptions.setAuthSession(&session);
        // The bare stub reuses the sign-in channel for the whole run.
        bareStub = connection::NetworkSiteService::NewStub(channel);
        config = std::make_unique<AppConfigNotifier>(
            container, activity, toast, AppConfig{AppEnvironment::dev, {QString::fromStdString(target), false}});
        appChannel = std::make_unique<GrpcChannel>(*config);
        // The app side gets its own GrpcChannel from the config, with both interceptors and the
        // shared call options.
        sites = std::make_unique<NetworkSiteServiceClient>(*appChannel, authInterceptor, logging, callOptions);
    }

    QTemporaryDir dir;
    devbackend::DevBackendOptions options;
    std::unique_ptr<devbackend::DevBackendServer> server;
    std::string target;
    CallOptionsService callOptions{officePc(), QStringLiteral("zh-CN,en-US;q=0.90")};
    SignedInSession session;
    // One channel per side for the whole run, as the app keeps one.
    std::unique_ptr<connection::NetworkSiteService::Stub> bareStub;
    StateContainer container;
    ActivityRecorder activity;
    AppToast toast;
    std::unique_ptr<AppConfigNotifier> config;
    std::unique_ptr<GrpcChannel> appChannel;
    // session is declared above, so this pointer refers to an already constructed member. The
    // interceptor and the bare calls read the same tokens.
    AuthInterceptor authInterceptor{&session};
    LoggingInterceptor logging;
    std::unique_ptr<NetworkSiteServiceClient> sites;
};

// The function-local static is built on the first call, which comes before the first timed loop.
// Server start and sign-in therefore fall outside every measurement, and QCoreApplication already
// exists in main by then.
Environment& environment() {
    static Environment shared;
    return shared;
}

// Copies the auth metadata into a fresh context each time, because a gRPC ClientContext serves a
// single call.
void addAuthMetadata(grpc::ClientContext& context) {
    for (const auto& [key, value] : environment().callOptions.authCallOptions().metadata)
        context.AddMetadata(key, value);
}

void BareStubBlocking(benchmark::State& state) {
    auto& stub = environment().bareStub;
    for (auto _ : state) {
        // A new context per iteration; reusing one across calls is not allowed by gRPC.
        grpc::ClientContext context;
        addAuthMetadata(context);
        connection::ListAccessibleSitesResponse response;
        if (!stub->ListAccessibleSites(&context, {}, &response).ok())
            state.SkipWithError("call failed");
        benchmark::DoNotOptimize(response);
    }
}

void BareStubCallback(benchmark::State& state) {
    auto& stub = environment().bareStub;
    // The request lives outside the loop, since the callback API takes a pointer and each call
    // completes before the next iteration.
    const connection::ListAccessibleSitesRequest request;
    for (auto _ : state) {
        grpc::ClientContext context;
        addAuthMetadata(context);
        connection::ListAccessibleSitesResponse response;
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<grpc::Status> outcome;
        // The callback runs on a gRPC thread. The stack variables it captures stay alive because
        // this iteration blocks below until outcome is set.
        stub->async()->ListAccessibleSites(&context, &request, &response, [&](grpc::Status status) {
            const std::lock_guard lock(mutex);
            outcome = std::move(status);
            finished.notify_one();
        });
        std::unique_lock lock(mutex);
        // The predicate covers a notify that lands before the wait starts, and spurious wakeups.
        finished.wait(lock, [&] { return outcome.has_value(); });
        if (!outcome->ok())
            state.SkipWithError("call failed");
        benchmark::DoNotOptimize(response);
    }
}

void AppCallPath(benchmark::State& state) {
    NetworkSiteServiceClient& sites = *environment().sites;
    // One event loop runs the whole measurement, as in the app.
    test::wait([&]() -> QCoro::Task<void> {
        for (auto _ : state) {
            // Each iteration awaits one full call through the interceptors before the next one
            // starts.
            const auto response = co_await sites.listAccessibleSites({});
            benchmark::DoNotOptimize(response);
        }
    }());
}

// Real time rather than the main thread's CPU time, because the callback and coroutine variants
// spend the call waiting while other threads work. CPU time would hide that wait.
BENCHMARK(BareStubBlocking)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BareStubCallback)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(AppCallPath)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavo

int main(int argc, char** argv) {
    // The application object must exist before any benchmark builds Environment's Qt objects or
    // runs AppCallPath's event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; anything left is reported and the program exits with
    // 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
