#pragma once

#include "core/vpn/data/platform/desktop/library/openconnect_bindings.h"
#include "core/vpn/data/platform/desktop/library/openconnect_shim_bindings.h"
#include "core/vpn/data/platform/desktop/session/worker_startup_message.h"
#include "core/vpn/data/platform/desktop/worker/openconnect_event_handler.h"
#include "core/vpn/data/platform/desktop/worker/openconnect_network_configurator.h"
#include "core/vpn/domain/entities/vpn_error_code.h"
#include "linux/unique_fd.h"

#include <atomic>
#include <memory>
#include <optional>

namespace tavo::vpn {

// Runs one connection attempt on its own thread: loads libopenconnect, authenticates with the
// one-time credential, brings up CSTP and DTLS, attaches the daemon's TUN device, configures the
// network, reports `connected` and blocks in the library's main loop until the session ends; then
// undoes its network changes, reports `idle` and ends. Talks to the owner only through messages.
class OpenConnectWorkerLinux {
public:
    // The thread's entry point: runs the worker; whatever ends it, the exit notice follows.
    static void entry(WorkerStartupMessage startup);

    explicit OpenConnectWorkerLinux(WorkerStartupMessage startup);
    ~OpenConnectWorkerLinux();
    OpenConnectWorkerLinux(const OpenConnectWorkerLinux&) = delete;
    OpenConnectWorkerLinux& operator=(const OpenConnectWorkerLinux&) = delete;

    // Fails (throws) when loading or the callbacks fail, and with WorkerKilled after a kill.
    void run();

    // The classification of obtain_cookie and make_cstp_connection results; nothing for 0.
    static std::optional<VpnErrorCode> classifyResult(int result);

private:
    void _loadLibrary();
    void _setupCallbacks();
    void _connect();
    void _createVpnInfo();
    void _setPreferences();
    void _setupCmdPipe();
    void _parseServerUrl();
    void _authenticate();
    void _establishConnection();
    void _setupTunDevice();
    void _configureNetwork();
    void _runMainloop();
    void _handleMainloopResult(int result);
    void _cleanup();

    void _sendState(VpnState state);
    void _sendError(const QString& message, VpnErrorCode code, std::optional<QString> details = std::nullopt);
    void send(WorkerMessage message);
    // Stops the worker (WorkerKilled) when the owner has killed it.
    void checkpoint() const;
    // Frees the library handle, with the command pipe it owns (kept from the kill path first).
    void freeVpnInfo();

    WorkerStartupMessage startup_;
    std::shared_ptr<WorkerMailbox> _mainSendPort;
    std::optional<OpenConnectBindings> _bindings;
    std::optional<OpenConnectShimBindings> _shimBindings;
    void* _shimProgressPointer = nullptr;
    openconnect_info* _vpninfo = nullptr;
    std::unique_ptr<OpenConnectEventHandler> _eventHandler;
    int _cmdFd = -1;
    // Set from the monitoring keeper's thread when the daemon is gone for good.
    std::atomic<bool> _daemonLost{false};
    // The TUN descriptor from the daemon. The library uses it but does not close it when its
    // handle is freed, so the worker closes it right after (the device then disappears).
    daemon::UniqueFd _tunFd;
    OpenConnectNetworkConfigurator network_;
};

} // namespace tavo::vpn
