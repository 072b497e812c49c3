#include "core/network/grpc/channel/grpc_channel.h"

#include "core/config/app_config_notifier.h"
#include "core/network/grpc/channel/metadata_encoding.h"
#include "core/network/grpc/grpc_error_factory.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <google/protobuf/message.h>
#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <grpcpp/support/client_callback.h>
#include <grpcpp/support/proto_buffer_reader.h>

#include <coroutine>
#include <unordered_map>
#include <utility>

namespace tavo {

struct GrpcChannel::Connection {
    std::shared_ptr<grpc::Channel> channel;
    QElapsedTimer age;
    // Methods registered with this channel, as the generated stubs register theirs, so a call
    // does not intern its path again.
    std::unordered_map<std::string_view, grpc::internal::RpcMethod> methods;
    int inFlight = 0;
    QElapsedTimer sinceLastCall;
};

namespace {

// One call in flight. gRPC's callback and the awaiting coroutine share it, so neither outlives
// what the other still touches.
struct PendingUnaryCall {
    grpc::ClientContext context;
    grpc::Status status;
    std::coroutine_handle<> waiter;
};

// Starts the call when the coroutine suspends; gRPC completes it on one of its own threads, and
// the coroutine is resumed from the Qt main thread's event loop.
class UnaryCallAwaiter {
public:
    UnaryCallAwaiter(grpc::Channel* channel, const grpc::internal::RpcMethod& method,
                     std::shared_ptr<PendingUnaryCall> pending, const google::protobuf::Message& request,
                     google::protobuf::Message& response)
        : channel_(channel), method_(method), pending_(std::move(pending)), request_(request), response_(response) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter) {
        pending_->waiter = waiter;
        grpc::internal::CallbackUnaryCall<google::protobuf::Message, google::protobuf::Message>(
            channel_, method_, &pending_->context, &request_, &response_, [pending = pending_](grpc::Status status) {
                pending->status = std::move(status);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [pending] { pending->waiter.resume(); }, Qt::QueuedConnection);
            });
    }

    grpc::Status await_resume() { return std::move(pending_->status); }

private:
    grpc::Channel* channel_;
    const grpc::internal::RpcMethod& method_;
    std::shared_ptr<PendingUnaryCall> pending_;
    const google::protobuf::Message& request_;
    google::protobuf::Message& response_;
};

GrpcMetadata copyMetadata(const std::multimap<grpc::string_ref, grpc::string_ref>& entries) {
    GrpcMetadata copy;
    copy.reserve(entries.size());
    for (const auto& [key, value] : entries)
        copy.emplace_back(std::string(key.data(), key.size()), std::string(value.data(), value.size()));
    return copy;
}

GrpcError cancelledBeforeStart() {
    GrpcError error;
    error.code = static_cast<int>(grpc::StatusCode::CANCELLED);
    error.message = QStringLiteral("Cancelled before the call started");
    return error;
}

} // namespace

GrpcChannel::GrpcChannel(const GrpcConfig& config, QObject* parent) : QObject(parent), config_(config) {
    idleRelease_.setSingleShot(true);
    idleRelease_.setInterval(idleTimeout);
    connect(&idleRelease_, &QTimer::timeout, this, [this] {
        if (callsInFlight_ == 0)
            retire(std::exchange(connection_, nullptr));
    });
}

GrpcChannel::GrpcChannel(AppConfigNotifier& config, QObject* parent) : GrpcChannel(config.state().grpcConfig, parent) {
    connect(&config, &StateNotifierBase::stateChanged, this, [this, &config] { reset(config.state().grpcConfig); });
}

GrpcChannel::~GrpcChannel() {
    retire(std::move(connection_));
}

void GrpcChannel::retire(std::shared_ptr<Connection> connection) {
    // gRPC still finishes a call on its own thread after the completion callback has run, and
    // a channel destroyed in that moment breaks its completion queue. A replaced channel is
    // therefore released only once it has been idle for a while. Without an event loop (the
    // process is ending) it is left to the exit.
    QCoreApplication* application = QCoreApplication::instance();
    if (!connection || !application)
        return;
    QTimer::singleShot(retireGrace, application, [connection = std::move(connection)]() mutable {
        const bool idle = connection->inFlight == 0 && connection->sinceLastCall.hasExpired(retireGrace.count());
        if (!idle)
            retire(std::move(connection));
    });
}

void GrpcChannel::reset(const GrpcConfig& config) {
    config_ = config;
    // The next call opens a channel to the new address; calls in flight finish on the old one.
    retire(std::exchange(connection_, nullptr));
    Q_EMIT channelReplaced();
}

void GrpcChannel::reconnectNow() {
    // Resetting gRPC's back-off is not enough: a channel that has failed to connect keeps failing
    // calls at once until a new attempt has succeeded. A new channel lets the next call wait for
    // its connection; the old one goes once its calls have finished.
    if (connection_ && connection_->channel->GetState(false) == GRPC_CHANNEL_TRANSIENT_FAILURE)
        open();
}

grpc::ChannelArguments GrpcChannel::channelArguments() {
    using std::chrono::milliseconds;
    const auto ms = [](auto duration) {
        return static_cast<int>(std::chrono::duration_cast<milliseconds>(duration).count());
    };
    grpc::ChannelArguments arguments;
    // The shortest time a connection attempt is given before it counts as failed.
    arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, ms(connectTimeout));
    arguments.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS, ms(idleTimeout));
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, ms(keepAliveInterval));
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, ms(keepAliveTimeout));
    arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
    // Each channel gets its own connection: a rebuilt channel never reuses the replaced one's.
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // gRPC replaces a "user-agent" entry of the call metadata with its own transport user agent,
    // so the app's goes in front of it: "TAVO App/1.0.0 grpc-c++/…".
    arguments.SetUserAgentPrefix("TAVO App/" TAVO_APP_VERSION);
    return arguments;
}

void GrpcChannel::open() {
    const std::string target = (config_.host() + QLatin1Char(':') + QString::number(config_.port())).toStdString();
    const auto credentials =
        config_.useTls ? grpc::SslCredentials(grpc::SslCredentialsOptions()) : grpc::InsecureChannelCredentials();
    auto connection = std::make_shared<Connection>();
    connection->channel = grpc::CreateCustomChannel(target, credentials, channelArguments());
    connection->age.start();
    connection->sinceLastCall.start();
    const bool replacing = connection_ != nullptr;
    // Calls in flight hold their own reference to the old channel and finish on it.
    retire(std::exchange(connection_, std::move(connection)));
    if (replacing)
        Q_EMIT channelReplaced();
}

std::shared_ptr<grpc::Channel> GrpcChannel::channel() {
    const auto lifetime = std::chrono::duration_cast<std::chrono::milliseconds>(connectionLifetime).count();
    if (!connection_ || connection_->age.hasExpired(lifetime))
        open();
    return connection_->channel;
}

const grpc::internal::RpcMethod& GrpcChannel::registeredMethod(Connection& connection, const char* path) {
    const auto found = connection.methods.find(path);
    if (found != connection.methods.end())
        return found->second;
    return connection.methods
        .try_emplace(path, path, grpc::internal::RpcMethod::NORMAL_RPC,
                     std::static_pointer_cast<grpc::ChannelInterface>(connection.channel))
        .first->second;
}

QCoro::Task<UnaryCallResult> GrpcChannel::unary(const UnaryCall& call) {
    channel(); // opens the channel, or replaces an over-age one, before this call
    const std::shared_ptr<Connection> connection = connection_;
    const grpc::internal::RpcMethod& method = registeredMethod(*connection, call.method);

    auto pending = std::make_shared<PendingUnaryCall>();
    for (const auto& [key, value] : call.options.metadata)
        pending->context.AddMetadata(key, encodeMetadataValue(key, value));
    if (call.options.canceller) {
        if (call.options.canceller->isCancelled())
            throw cancelledBeforeStart();
        call.options.canceller->onCancel([weak = std::weak_ptr<PendingUnaryCall>(pending)] {
            if (const auto alive = weak.lock())
                alive->context.TryCancel();
        });
    }

    ++callsInFlight_;
    ++connection->inFlight;
    idleRelease_.stop();
    const grpc::Status status =
        co_await UnaryCallAwaiter(connection->channel.get(), method, pending, call.request, call.response);
    --connection->inFlight;
    connection->sinceLastCall.start();
    if (--callsInFlight_ == 0)
        idleRelease_.start();
    if (!status.ok())
        throw GrpcErrorFactory::fromStatus(status, pending->context);
    co_return UnaryCallResult{copyMetadata(pending->context.GetServerInitialMetadata()),
                              copyMetadata(pending->context.GetServerTrailingMetadata())};
}

} // namespace tavo
