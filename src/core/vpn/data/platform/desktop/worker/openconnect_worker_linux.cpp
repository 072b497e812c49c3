/*
 * The Linux VPN worker: entry builds it on its own thread, run loads the library and installs the
 * callbacks, and _connect walks the session from handle creation through authentication and tunnel
 * setup to the main loop. A step that fails reports an error to the owner and throws StepFailed;
 * _connect swallows it, reports idle and runs _cleanup, which undoes the network configuration and
 * frees the library handle. WorkerKilled, thrown by checkpoint or by a refused send, skips that
 * clean-up and leaves freeing to the destructor. Every message travels through the startup's
 * mailbox.
 */
#include "core/vpn/data/platform/desktop/worker/openconnect_worker_linux.h"

#include "core/logging/step_trace.h"
#include "core/vpn/data/platform/desktop/daemon/tavo_daemon_manager.h"
#include "core/vpn/data/platform/desktop/session/worker_mailbox.h"
#include "core/vpn/data/platform/desktop/worker/worker_killed.h"
#include "linux/unique_fd.h"
#include "platform/platform_exception.h"
#include "shared/exceptions/failure_text.h"

#include <QDateTime>

#include <fcntl.h>

#include <cerrno>
#include <stdexcept>

namespace tavo::vpn {

namespace {

constexpr char kUserAgent[] = "TAVO/1.0";

// Thrown after a step has reported its failure to the owner: abandons the rest of the flow.
struct StepFailed {};

// Platform failures get their own text; any other exception is described by failureText.
QString failureTextOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformException& platform) {
        return platformFailureText(platform);
    } catch (...) {
    }
    return failureText(failure);
}

} // namespace

void OpenConnectWorkerLinux::entry(WorkerStartupMessage startup) {
    // The mailbox is copied out first because startup is moved into the worker and the worker is
    // destroyed before notifyExit.
    const std::shared_ptr<WorkerMailbox> mailbox = startup.sendPort;
    {
        // Everything the worker holds is released before the exit notice leaves.
        try {
            OpenConnectWorkerLinux worker(std::move(startup));
            worker.run();
        } catch (...) {
            // The worker ends with its failure; the owner learns of it from the exit notice.
        }
    }
    mailbox->notifyExit();
}

// network_ is handed this worker's checkpoint, so each daemon request polls the mailbox's kill
// flag.
OpenConnectWorkerLinux::OpenConnectWorkerLinux(WorkerStartupMessage startup)
    : startup_(std::move(startup)), network_([this] { checkpoint(); }) {}

OpenConnectWorkerLinux::~OpenConnectWorkerLinux() {
    // Only after a kill is anything left here: the library handle (with the TUN descriptor and the
    // command pipe) is freed without any daemon request or message.
    if (_eventHandler)
        _eventHandler->dispose();
    freeVpnInfo();
    if (_shimBindings)
        _shimBindings->set_progress_event(nullptr);
}

// Maps a library return code to an error code, or none for 0. For example -ETIMEDOUT gives timeout
// and 1 gives userCancelled. The default case means any nonzero result has a value, so callers
// dereference it after checking for nonzero.
std::optional<VpnErrorCode> OpenConnectWorkerLinux::classifyResult(int result) {
    switch (result) {
    case 0:
        return std::nullopt;
    case 1:
    case -EINTR:
        return VpnErrorCode::userCancelled;
    case -ENETUNREACH:
    case -ECONNREFUSED:
    case -EHOSTUNREACH:
        return VpnErrorCode::networkError;
    case -ETIMEDOUT:
        return VpnErrorCode::timeout;
    case -EPIPE:
    case -ECONNRESET:
        return VpnErrorCode::serverDisconnected;
    case -EINVAL:
        return VpnErrorCode::invalidConfig;
    case -EIO:
        return VpnErrorCode::connectionFailed;
    case -EPERM:
        return VpnErrorCode::authFailed;
    default:
        return VpnErrorCode::unknown;
    }
}

void OpenConnectWorkerLinux::checkpoint() const {
    // Before run sets the port, no kill can be seen, so early checkpoints pass.
    if (_mainSendPort && _mainSendPort->isKilled())
        throw WorkerKilled{};
}

void OpenConnectWorkerLinux::send(WorkerMessage message) {
    // A refused send is treated as a kill, so every message after a kill ends the worker.
    if (!_mainSendPort->send(std::move(message)))
        throw WorkerKilled{};
}

void OpenConnectWorkerLinux::_sendState(VpnState state) {
    send({MessageType::state, state});
}

void OpenConnectWorkerLinux::_sendError(const QString& message, VpnErrorCode code, std::optional<QString> details) {
    send({MessageType::error, VpnErrorEvent{code, message, std::move(details)}});
}

void OpenConnectWorkerLinux::run() {
    trace::step("engine-thread");
    _mainSendPort = startup_.sendPort;
    std::optional<TAVODaemonManager::ThreadChannelScope> channelScope;
    // The daemon channel scope lasts until run returns, which covers the whole connect and
    // clean-up flow.
    if (startup_.hostChannelToken)
        channelScope.emplace(startup_.hostChannelToken);
    _loadLibrary();
    _setupCallbacks();
    _connect();
}

void OpenConnectWorkerLinux::_loadLibrary() {
    try {
        _bindings.emplace(DynamicLibrary::open(startup_.libraryName));
        _shimBindings.emplace(OpenConnectShimBindings::bind());
        _shimProgressPointer = _shimBindings->progressAddress();
        _bindings->init_ssl();
    } catch (...) {
        _sendError(QStringLiteral("加载OpenConnect库失败"), VpnErrorCode::serviceUnavailable,
                   failureTextOf(std::current_exception()));
        // Rethrown outside _connect, so no clean-up runs and entry ends the worker.
        throw;
    }
}

void OpenConnectWorkerLinux::_setupCallbacks() {
    _eventHandler = std::make_unique<OpenConnectEventHandler>(
        [this](const VpnStats& stats) {
            send({MessageType::stats, stats});
        },
        startup_.config.username, startup_.config.password);
    _eventHandler->setBindings(&*_bindings);
    // The progress pointer comes from the owner as a raw address and is installed in the shim the
    // library reports progress through.
    _shimBindings->set_progress_event(
        reinterpret_cast<OpenConnectShimBindings::ProgressEvent>(startup_.progressCallbackAddress));
}

void OpenConnectWorkerLinux::_connect() {
    try {
        _createVpnInfo();
        _setPreferences();
        _setupCmdPipe();
        _parseServerUrl();
        _authenticate();
        trace::step("engine-authenticated");
        _establishConnection();
        _runMainloop();
    } catch (const WorkerKilled&) {
        throw;
    } catch (...) {
        _sendState(VpnState::idle);
    }
    _cleanup();
}

void OpenConnectWorkerLinux::_createVpnInfo() {
    checkpoint();
    const QByteArray userAgent(kUserAgent);
    // The library's private-data arguments are null, so the event handler is found by its own
    // per-thread registration.
    _vpninfo = _bindings->vpninfo_new(userAgent.constData(), _eventHandler->certCallback(), nullptr,
                                      _eventHandler->authFormCallback(),
                                      reinterpret_cast<openconnect_progress_vfn>(_shimProgressPointer), nullptr);
    if (!_vpninfo) {
        _sendError(QStringLiteral("创建 VPN 信息结构失败"), VpnErrorCode::serviceUnavailable);
        throw StepFailed{};
    }
}

void OpenConnectWorkerLinux::_setPreferences() {
    checkpoint();
    _bindings->set_xmlpost(_vpninfo, 1);
    _bindings->set_pfs(_vpninfo, 1);
    if (startup_.config.disableDtls)
        _bindings->disable_dtls(_vpninfo);
    _bindings->set_stats_handler(_vpninfo, _eventHandler->statsCallback());
    _bindings->set_loglevel(_vpninfo, PRG_DEBUG);
}

void OpenConnectWorkerLinux::_setupCmdPipe() {
    checkpoint();
    _cmdFd = _bindings->setup_cmd_pipe(_vpninfo);
    if (_cmdFd < 0) {
        // A negative return is shown in the message as the library's code.
        _sendError(QStringLiteral("命令管道创建失败 (%1)").arg(_cmdFd), VpnErrorCode::serviceUnavailable);
        throw StepFailed{};
    }
    // The mailbox gets the library's pipe end, while the owner gets a CLOEXEC duplicate, so each
    // end can be closed separately.
    _mainSendPort->setLibraryCommandFd(_cmdFd);
    // The owner gets its own descriptor for the pipe (see CommandDescriptor).
    auto ownerEnd = std::make_shared<daemon::UniqueFd>(fcntl(_cmdFd, F_DUPFD_CLOEXEC, 0));
    if (!ownerEnd->valid()) {
        // errno is read right after fcntl failed, before any other call can change it.
        _sendError(QStringLiteral("命令管道创建失败 (%1)").arg(-errno), VpnErrorCode::serviceUnavailable);
        throw StepFailed{};
    }
    send({MessageType::cmdFd, CommandDescriptor{std::move(ownerEnd)}});
}

void OpenConnectWorkerLinux::_parseServerUrl() {
    checkpoint();
    const QByteArray url = startup_.config.serverUrl.toUtf8();
    const int result = _bindings->parse_url(_vpninfo, url.constData());
    if (result != 0) {
        _sendError(QStringLiteral("解析服务器URL失败: %1").arg(result), VpnErrorCode::invalidConfig);
        throw StepFailed{};
    }
}

void OpenConnectWorkerLinux::_authenticate() {
    checkpoint();
    const int result = _bindings->obtain_cookie(_vpninfo);
    // obtain_cookie blocks, so a kill during it is checked before any error is reported.
    checkpoint();
    if (result == 0)
        return;
    QString details;
    switch (result) {
    case -EINVAL:
        details = QStringLiteral("无效参数或配置错误");
        break;
    case -EIO:
        details = QStringLiteral("连接失败 - 请检查网络连接和服务器地址");
        break;
    case -EINTR:
        details = QStringLiteral("用户取消");
        break;
    case -EPERM:
        details = QStringLiteral("认证失败");
        break;
    default:
        details = QStringLiteral("未知错误码: %1").arg(result);
        break;
    }
    // result is nonzero here, so classifyResult always has a value; -EPERM, for example, becomes
    // authFailed.
    _sendError(QStringLiteral("认证失败"), *classifyResult(result), details);
    throw StepFailed{};
}

void OpenConnectWorkerLinux::_establishConnection() {
    checkpoint();
    const int result = _bindings->make_cstp_connection(_vpninfo);
    trace::step("engine-cstp");
    checkpoint();
    if (result != 0) {
        _sendError(QStringLiteral("CSTP连接失败: %1").arg(result), *classifyResult(result));
        throw StepFailed{};
    }
    if (!startup_.config.disableDtls)
        _bindings->setup_dtls(_vpninfo, 60);

    _setupTunDevice();
    // The first tunInfo names only the interface; network_ later sends it again together with the
    // address.
    send({MessageType::tunInfo, TunInfo{{QStringLiteral("ifname"), network_._tunDevice}}});
    _configureNetwork();
    // The handler is marked connected only after network configuration, before the session message
    // goes out.
    _eventHandler->markConnected();
    send({MessageType::session,
          SessionInfo{QString::number(QDateTime::currentMSecsSinceEpoch()), startup_.config.serverUrl}});
}

void OpenConnectWorkerLinux::_setupTunDevice() {
    checkpoint();
    try {
        const TunDevice device = TAVODaemonManager::createTunDevice();
        // The descriptor is owned from the start, so if setup_tun_fd fails it is closed as the
        // exception unwinds.
        daemon::UniqueFd descriptor(device.fd);
        network_._tunDevice = device.ifname;
        checkpoint();
        const int result = _bindings->setup_tun_fd(_vpninfo, descriptor.get());
        if (result != 0)
            throw std::runtime_error("openconnect_setup_tun_fd: " + std::to_string(result));
        // Only a descriptor the library accepted is kept, until freeVpnInfo releases it.
        _tunFd = std::move(descriptor);
    } catch (const WorkerKilled&) {
        throw;
    } catch (const PlatformException& failure) {
        // These two codes mean the daemon could not be reached, unlike other platform failures,
        // which are shown as a permission problem.
        if (failure.code == QLatin1String("XPC_ERROR") || failure.code == QLatin1String("CREATE_TUN_FAILED")) {
            _sendError(QStringLiteral("守护进程未响应"), VpnErrorCode::serviceUnavailable,
                       QStringLiteral("请检查守护进程是否已安装并启用"));
        } else {
            _sendError(QStringLiteral("TUN设备创建失败"), VpnErrorCode::permissionDenied, platformFailureText(failure));
        }
        throw StepFailed{};
    } catch (...) {
        _sendError(QStringLiteral("TUN设备创建失败"), VpnErrorCode::permissionDenied,
                   failureTextOf(std::current_exception()));
        throw StepFailed{};
    }
}

void OpenConnectWorkerLinux::_configureNetwork() {
    checkpoint();
    // The session cannot follow network changes without the daemon: it ends, with an error.
    network_.setDaemonLostHandler([this, cmdFd = _cmdFd] {
        _daemonLost = true;
        const char cancel = 'x';
        (void)!::write(cmdFd, &cancel, 1);
    });
    const oc_ip_info* info = nullptr;
    // If the library gives no IP information, info stays null and network_ configures nothing.
    _bindings->get_ip_info(_vpninfo, &info, nullptr, nullptr);
    network_._configureNetwork(info, [this](const TunInfo& tunInfo) { send({MessageType::tunInfo, tunInfo}); });
}

void OpenConnectWorkerLinux::_runMainloop() {
    // After a reconnect (the library's own, or one the owner asked for) traffic flows again. Sent
    // without throwing: this runs inside the library's call.
    _eventHandler->setReconnectedSink([mailbox = _mainSendPort] {
        mailbox->send({MessageType::state, VpnState::connected});
    });
    _bindings->set_reconnected_handler(_vpninfo, _eventHandler->reconnectedCallback());
    trace::step("engine-connected");
    _sendState(VpnState::connected);
    int result = _bindings->mainloop(_vpninfo, 20, 3);
    checkpoint();
    // The owner paused the loop to check the session (after the machine woke): the connection to
    // the gateway is closed, and entering the loop again reconnects at once with the session's
    // cookie. Until the gateway has taken the session back, the tunnel carries nothing.
    while (result == 0 && _mainSendPort->takeSessionCheck()) {
        _sendState(VpnState::connecting);
        result = _bindings->mainloop(_vpninfo, 20, 3);
        checkpoint();
    }
    _handleMainloopResult(result);
}

void OpenConnectWorkerLinux::_handleMainloopResult(int result) {
    // A lost daemon wins over any result code, including a normal exit.
    if (_daemonLost) {
        _sendError(QStringLiteral("守护进程未响应"), VpnErrorCode::serviceUnavailable,
                   QStringLiteral("与守护进程的连接已断开，网络监控无法恢复"));
        _sendState(VpnState::error);
        return;
    }
    // 0 and -EINTR are ordinary ends, for example a cancel the owner asked for, and report
    // nothing.
    if (result == 0 || result == -EINTR)
        return;
    switch (result) {
    case -EPERM:
        _sendError(QStringLiteral("会话已过期"), VpnErrorCode::sessionExpired);
        break;
    case -EINVAL:
        _sendError(QStringLiteral("网络连接已断开"), VpnErrorCode::networkError);
        break;
    case -EPIPE:
        _sendError(QStringLiteral("服务端断开连接"), VpnErrorCode::serverDisconnected);
        break;
    default:
        _sendError(QStringLiteral("连接异常断开 (%1)").arg(result), VpnErrorCode::unknown);
        break;
    }
    _sendState(VpnState::error);
}

void OpenConnectWorkerLinux::_cleanup() {
    // Daemon requests come first, while the channel scope from run is still open.
    network_._cleanupNetwork();
    // A kill here leaves the handle to the destructor.
    checkpoint();
    if (_vpninfo && _eventHandler) {
        try {
            // The stats handler is detached before the handler is disposed, so a late statistics
            // call finds none.
            _bindings->set_stats_handler(_vpninfo, nullptr);
        } catch (...) {
        }
    }
    if (_eventHandler) {
        _eventHandler->dispose();
        _eventHandler.reset();
    }
    freeVpnInfo();
    // The pipe belonged to the freed handle, so the stored descriptor is forgotten.
    _cmdFd = -1;
    network_.reset();
    _sendState(VpnState::idle);
}

void OpenConnectWorkerLinux::freeVpnInfo() {
    if (!_vpninfo)
        return;
    if (_mainSendPort)
        _mainSendPort->setLibraryCommandFd(-1);
    try {
        _bindings->vpninfo_free(_vpninfo);
    } catch (...) {
    }
    _vpninfo = nullptr;
    // The TUN descriptor is closed only after the library that used it is gone.
    _tunFd.reset();
}

} // namespace tavo::vpn
