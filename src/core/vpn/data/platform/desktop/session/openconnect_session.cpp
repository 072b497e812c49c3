#include "core/vpn/data/platform/desktop/session/openconnect_session.h"

#include "core/logging/app_logger.h"
#include "core/vpn/data/platform/desktop/cmd_pipe_writer.h"
#include "core/vpn/data/platform/desktop/daemon/blocking_call.h"
#include "core/vpn/data/platform/desktop/daemon/tavo_daemon_manager.h"
#include "core/vpn/data/platform/desktop/session/progress_line_redactor.h"
#include "core/vpn/data/platform/desktop/session/progress_listener.h"
#include "core/vpn/data/platform/desktop/session/worker_mailbox.h"
#include "core/vpn/data/platform/desktop/session/worker_startup_message.h"
#include "core/vpn/data/platform/desktop/worker/openconnect_worker_linux.h"
#include "platform/platform_exception.h"
#include "shared/exceptions/failure_text.h"

#include <QStringDecoder>
#include <qcoro/qcorosignal.h>

#include <pthread.h>

#include <cstring>
#include <stdexcept>

namespace tavo::vpn {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("OpenConnectSession"));
}

bool isFinal(VpnState state) {
    return state == VpnState::idle || state == VpnState::error;
}

} // namespace

OpenConnectSession::OpenConnectSession(OpenConnectSessionOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    // A reconnect started before the network has settled after waking (the daemon has not yet
    // moved the gateway's route to a new uplink) can hang: its connection attempt leaves through
    // the paused tunnel and waits for the kernel to give up, minutes later. The library abandons
    // such an attempt when paused again, and the next one finds the route as it is now.
    sessionCheckRetry_.setInterval(sessionCheckRetryInterval);
    QObject::connect(&sessionCheckRetry_, &QTimer::timeout, this, [this] {
        if (!worker_ || currentState_ != VpnState::connecting || !inMainloop_ || sessionCheckRetriesLeft_ <= 0) {
            sessionCheckRetry_.stop();
            return;
        }
        --sessionCheckRetriesLeft_;
        logger().debug(QStringLiteral("会话检查未完成，重新连接"));
        worker_->mailbox->requestSessionCheck();
    });
}

OpenConnectSession::~OpenConnectSession() {
    // Not disposed, or disposed while its worker was still cleaning up: nothing is delivered any
    // more, and the worker stops at its next step (a blocked library call is cancelled through
    // its command pipe, a daemon request ends with its reply). It is waited for here, since its
    // thread uses the library and the daemon channel, which must not go away under it; dispose()
    // waits for it without blocking the event loop.
    if (worker_) {
        worker_->mailbox->kill();
        worker_->mailbox->detach();
        if (worker_->thread.joinable())
            worker_->thread.join();
    }
    progressListener_.reset();
}

void OpenConnectSession::_setState(VpnState state) {
    if (state == VpnState::connected)
        inMainloop_ = true;
    else if (isFinal(state))
        inMainloop_ = false;
    if (state != VpnState::connecting)
        sessionCheckRetry_.stop();
    if (state == currentState_)
        return;
    currentState_ = state;
    if (!stateClosed_)
        Q_EMIT stateStream(state);
}

QCoro::Task<void> OpenConnectSession::start(VpnConfig config) {
    if (worker_) {
        if (!isFinal(currentState_))
            throw std::logic_error("Worker 已经在运行");
        logger().debug(QStringLiteral("清理上一个已结束的 Worker"));
        co_await _stopWorkerAndWait();
        _cleanup(Force::yes);
    }
    commandDescriptor_ = {};

    try {
        if (!shimBindings_) {
            shimBindings_ = OpenConnectShimBindings::bind();
            logger().debug(QStringLiteral("Shim 库已加载"));
        }

        auto mailbox = std::make_shared<WorkerMailbox>(
            this, [this](const auto& from, const WorkerMessage& message) { _onWorkerMessage(from, message); },
            [this](const auto& from) { _onWorkerExit(from); });
        messagePort_ = mailbox;
        exitPort_ = mailbox;

        progressListener_ = std::make_unique<ProgressListener>(
            this, [this](int level, char* message) { _relayProgress(level, message); },
            [free = shimBindings_->free_message_function()](char* message) { free(message); });
        logger().debug(QStringLiteral("Progress 回调已创建 (listener, address: %1)").arg(progressListener_->address()));

        WorkerStartupMessage startup{
            .sendPort = mailbox,
            .config = std::move(config),
            .progressCallbackAddress = progressListener_->address(),
            .hostChannelToken = options_.daemonChannel,
            .libraryName = options_.libraryName,
        };
        auto worker = std::make_unique<Worker>();
        worker->mailbox = mailbox;
        worker->thread = std::thread(&OpenConnectWorkerLinux::entry, std::move(startup));
        pthread_setname_np(worker->thread.native_handle(), "OpenConnectWork");
        worker_ = std::move(worker);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        logger().error(QStringLiteral("Worker 启动失败: ") + text);
        _cleanup();
        throw;
    }
    co_return;
}

QCoro::Task<void> OpenConnectSession::stop() {
    if (!worker_) {
        _setState(VpnState::idle);
        co_return;
    }
    logger().debug(QStringLiteral("停止 Worker, currentState=") + toString(currentState_));
    if (currentState_ == VpnState::connected || inMainloop_) {
        _sendCancelCommand();
        co_return;
    }
    // An attempt under way goes on while the teardown waits for the daemon: it would create the
    // tunnel, routes and DNS behind the teardown's back and leave them when killed afterwards.
    // So it is stopped first and awaited; the messages it sent until then have been taken in, and
    // the teardown covers the interface and address it announced.
    co_await _stopWorkerAndWait();
    co_await _mainSideTeardown(tunnelInterface_, tunnelAddress_);
    _cleanup(Force::yes);
}

QCoro::Task<void> OpenConnectSession::_stopWorkerAndWait() {
    if (!worker_)
        co_return;
    worker_->mailbox->kill();
    auto thread = std::make_shared<std::thread>(std::move(worker_->thread));
    // The killed worker stops at its next step (a blocked library call is cancelled through its
    // command pipe, a daemon request ends with its reply), frees the library handle and ends.
    // Named, not a temporary inside co_await: GCC 12 destroys such a closure twice.
    auto join = [thread] {
        if (thread->joinable())
            thread->join();
    };
    co_await runBlocking(join);
}

QCoro::Task<void> OpenConnectSession::dispose() {
    co_await stop();
    stateClosed_ = true;
    statisticsClosed_ = true;
    sessionClosed_ = true;
    errorClosed_ = true;
    logClosed_ = true;
    // A connected worker got the cancel command: it tears its network down and reports idle
    // (stored, no longer published). Whatever the session started ends before dispose() does, so
    // the process can exit once it returns.
    while (worker_)
        co_await qCoro(this, &OpenConnectSession::workerEnded);
    while (!teardowns_.empty()) {
        QCoro::Task<void> teardown = std::move(teardowns_.front());
        teardowns_.erase(teardowns_.begin());
        co_await std::move(teardown);
    }
}

bool OpenConnectSession::checkSession() {
    if (!worker_ || currentState_ != VpnState::connected)
        return false;
    const bool requested = worker_->mailbox->requestSessionCheck();
    logger().debug(QStringLiteral("检查会话: ") +
                   (requested ? QStringLiteral("已请求重连") : QStringLiteral("无法请求")));
    if (requested) {
        sessionCheckRetriesLeft_ = sessionCheckRetries;
        sessionCheckRetry_.start();
    }
    return requested;
}

void OpenConnectSession::_sendStatsCommand() {
    CmdPipeWriter::instance().sendStats(commandDescriptor_.number());
}

void OpenConnectSession::_sendCancelCommand() {
    CmdPipeWriter::instance().sendCancel(commandDescriptor_.number());
}

void OpenConnectSession::_onWorkerMessage(const std::shared_ptr<WorkerMailbox>& from, const WorkerMessage& message) {
    if (!messagePort_ || from != messagePort_)
        return;
    switch (message.type) {
    case MessageType::state: {
        const VpnState state = std::get<VpnState>(message.payload);
        logger().debug(QStringLiteral("[STATE] ") + vpnStateName(state));
        _setState(state);
        break;
    }
    case MessageType::stats:
        if (!statisticsClosed_)
            Q_EMIT statisticsStream(std::get<VpnStats>(message.payload));
        break;
    case MessageType::session:
        if (!sessionClosed_)
            Q_EMIT sessionStream(std::get<SessionInfo>(message.payload));
        break;
    case MessageType::error: {
        const auto& error = std::get<VpnErrorEvent>(message.payload);
        logger().error(QStringLiteral("[%1] %2").arg(vpnErrorCodeName(error.code), error.message));
        if (!errorClosed_)
            Q_EMIT errorStream(error);
        _setState(VpnState::error);
        break;
    }
    case MessageType::cmdFd:
        commandDescriptor_ = std::get<CommandDescriptor>(message.payload);
        logger().debug(QStringLiteral("收到 cmd_fd: %1").arg(commandDescriptor_.number()));
        break;
    case MessageType::tunInfo: {
        const auto& info = std::get<TunInfo>(message.payload);
        tunnelInterface_ = info.value(QStringLiteral("ifname"));
        if (info.contains(QStringLiteral("address")))
            tunnelAddress_ = info.value(QStringLiteral("address"));
        logger().debug(QStringLiteral("收到 tunInfo: %1, addr=%2")
                           .arg(tunnelInterface_.value_or(QStringLiteral("null")),
                                tunnelAddress_.value_or(QStringLiteral("null"))));
        break;
    }
    }
}

void OpenConnectSession::_onWorkerExit(const std::shared_ptr<WorkerMailbox>& from) {
    if (!exitPort_ || from != exitPort_)
        return;
    logger().debug(QStringLiteral("Worker 已退出, currentState=") + toString(currentState_));
    if (!isFinal(currentState_)) {
        logger().error(QStringLiteral("Worker 异常终止"));
        if (!errorClosed_) {
            Q_EMIT errorStream(VpnErrorEvent{VpnErrorCode::unknown, QStringLiteral("异常终止"),
                                             QStringLiteral("未知原因导致连接异常终止")});
        }
        _setState(VpnState::error);
        // Not awaited here: the network is put back in the background while clean-up goes on;
        // dispose() waits for it.
        teardowns_.push_back(_mainSideTeardown(tunnelInterface_, tunnelAddress_));
    }
    _cleanup();
}

QCoro::Task<void> OpenConnectSession::_mainSideTeardown(std::optional<QString> interface,
                                                        std::optional<QString> address) {
    QStringList errors;
    std::optional<QString> tornDown;
    // The lambda is named, not a temporary of the co_await: GCC 12 destroys such a temporary twice.
    auto teardown = [channel = options_.daemonChannel, interface, address, &errors, &tornDown] {
        TAVODaemonManager::ThreadChannelScope scope(channel);
        try {
            TAVODaemonManager::stopNetworkMonitoring();
        } catch (...) {
            errors << QStringLiteral("停止网络监控失败: ") + failureText(std::current_exception());
        }
        if (!interface)
            return;
        try {
            TAVODaemonManager::teardown(*interface, address);
            tornDown = interface;
        } catch (const PlatformException& failure) {
            errors << QStringLiteral("Main teardown 失败: ") + platformFailureText(failure);
        } catch (...) {
            errors << QStringLiteral("Main teardown 失败: ") + failureText(std::current_exception());
        }
    };
    co_await runBlocking(std::move(teardown));
    for (const QString& error : std::as_const(errors))
        logger().error(error);
    if (tornDown)
        logger().debug(QStringLiteral("Main teardown 成功: ") + *tornDown);
}

void OpenConnectSession::_cleanup(Force force) {
    exitPort_.reset();
    const bool hadWorker = worker_ != nullptr;
    if (worker_) {
        if (force == Force::yes)
            worker_->mailbox->kill();
        // After its exit notice, or after _stopWorkerAndWait(): the thread has nothing left to do.
        if (worker_->thread.joinable())
            worker_->thread.join();
        worker_.reset();
    }
    commandDescriptor_ = {};
    inMainloop_ = false;
    sessionCheckRetry_.stop();
    tunnelInterface_.reset();
    tunnelAddress_.reset();
    messagePort_.reset();
    progressListener_.reset();
    if (!isFinal(currentState_))
        _setState(VpnState::idle);
    logger().debug(QStringLiteral("Worker 资源已清理"));
    if (hadWorker)
        Q_EMIT workerEnded();
}

void OpenConnectSession::_freeMessage(char* message) const {
    if (shimBindings_)
        shimBindings_->free_message(message);
}

void OpenConnectSession::_relayProgress(int level, char* message) {
    if (!message)
        return;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(message, static_cast<qsizetype>(std::strlen(message))));
    if (decoder.hasError() || text.isEmpty()) {
        _freeMessage(message);
        return;
    }
    try {
        // Secrets go no further than this: neither the log file nor the activity stream sees them.
        const VpnLog log{logLevelFromProgress(level), QStringLiteral("[OC] ") + ProgressLineRedactor::redact(text),
                         QDateTime::currentDateTime()};
        logger().debug(QStringLiteral("[%1] %2").arg(logLevelName(log.level), log.message));
        if (!logClosed_)
            Q_EMIT logStream(log);
    } catch (...) {
    }
    _freeMessage(message);
}

} // namespace tavo::vpn
