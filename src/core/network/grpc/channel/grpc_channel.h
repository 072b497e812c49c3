#pragma once

#include "core/config/grpc_config.h"
#include "core/network/grpc/unary_call.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <grpcpp/impl/rpc_method.h>

#include <chrono>
#include <map>
#include <memory>
#include <string_view>

namespace grpc {
class Channel;
class ChannelArguments;
} // namespace grpc

namespace tavo {

class AppConfigNotifier;

// The one client channel to the backend, built from the backend setting in force and rebuilt
// whenever it changes. A replaced channel takes no new calls; calls in flight on it finish.
// The gRPC channel is opened by the first call, not before: gRPC starts its threads (whose
// timers wake every second for the rest of the process) only once the app talks to the backend.
// Also the last step of every client's interceptor chain: it starts the call with gRPC's
// callback API and resumes the awaiting coroutine on the Qt main thread.
class GrpcChannel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds connectTimeout{10};
    static constexpr std::chrono::seconds idleTimeout{15};
    static constexpr std::chrono::seconds connectionLifetime{3000};
    static constexpr std::chrono::seconds keepAliveInterval{5};
    static constexpr std::chrono::seconds keepAliveTimeout{5};
    // How long a replaced channel must have been idle before it is released.
    static constexpr std::chrono::milliseconds retireGrace{2000};

    explicit GrpcChannel(const GrpcConfig& config, QObject* parent = nullptr);
    // Follows the notifier: every change of its state replaces the channel.
    explicit GrpcChannel(AppConfigNotifier& config, QObject* parent = nullptr);
    ~GrpcChannel() override;

    void reset(const GrpcConfig& config);
    // A retry the user asked for: a channel that failed to connect connects again with the next
    // call rather than after gRPC's reconnect back-off (until then its calls fail at once).
    void reconnectNow();
    const GrpcConfig& config() const { return config_; }
    // The current channel, opened now if no call has needed it yet; one older than the
    // connection lifetime is replaced first.
    std::shared_ptr<grpc::Channel> channel();

    // The terminal invoker: sends the call as it is.
    QCoro::Task<UnaryCallResult> unary(const UnaryCall& call);

    // Calls started and not yet resumed with their outcome.
    int callsInFlight() const { return callsInFlight_; }

    // The channel arguments (exposed for tests).
    static grpc::ChannelArguments channelArguments();

Q_SIGNALS:
    // The backend setting changed or the channel grew too old: later calls go on a new channel.
    void channelReplaced();

private:
    struct Connection;
    void open();
    static void retire(std::shared_ptr<Connection> connection);
    const grpc::internal::RpcMethod& registeredMethod(Connection& connection, const char* path);

    GrpcConfig config_;
    std::shared_ptr<Connection> connection_;
    int callsInFlight_ = 0;
    // After the idle time-out without calls the channel is released: gRPC then shuts down and its
    // threads end, instead of waking every second for the rest of the process.
    QTimer idleRelease_;
};

} // namespace tavo
