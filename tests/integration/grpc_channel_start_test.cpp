// When the app starts gRPC. Once started, gRPC keeps its timer threads (each wakes every second)
// for the rest of the process, so an app that has not talked to the backend yet — signed out,
// idle in the tray — must not have started it. Each test runs in a process of its own.
#include "support/app_fixture.h"
#include "support/reference_backend.h"

#include <grpc/grpc.h>

#include <QTest>

namespace tavo {
namespace {

using test::AppFixture;

class GrpcChannelStart : public AppFixture {
protected:
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([this] { return container->grpcChannel.callsInFlight() == 0; }, 5000));
        container.reset();
    }
};

TEST_F(GrpcChannelStart, TheFirstBackendCallStartsGrpcAndReachesTheAddressInForce) {
    AppContainer& app = makeContainer();
    int replaced = 0;
    QObject::connect(&app.grpcChannel, &GrpcChannel::channelReplaced, [&] { ++replaced; });
    app.appConfig.resetGrpcConfig({QStringLiteral("127.0.0.1:9"), false});
    EXPECT_EQ(replaced, 1);
    // The holders have started and a signed-out start has settled: still no gRPC in the process.
    QTest::qWait(100);
    EXPECT_FALSE(grpc_is_initialized()) << "gRPC was started before any backend call";

    test::ReferenceBackend backend; // a server of its own starts gRPC in this process
    app.appConfig.resetGrpcConfig({backend.endpoint(), false});
    const auto masked = test::wait(app.authRepository.requestLoginOtpByEmail(QStringLiteral("demo@tavo.test")));
    EXPECT_TRUE(masked.has_value());
    EXPECT_EQ(backend.callCount("/auth.AuthService/RequestLoginOTPByEmail"), 1);
}

} // namespace
} // namespace tavo
