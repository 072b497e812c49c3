#pragma once

#include "core/vpn/data/platform/desktop/library/openconnect_shim_bindings.h"
#include "core/vpn/data/platform/desktop/session/openconnect_session_options.h"
#include "core/vpn/data/platform/desktop/session/worker_message.h"
#include "core/vpn/domain/entities/session_info.h"
#include "core/vpn/domain/entities/vpn_config.h"
#include "core/vpn/domain/entities/vpn_error_event.h"
#include "core/vpn/domain/entities/vpn_log.h"
#include "core/vpn/domain/entities/vpn_state.h"
#include "core/vpn/domain/entities/vpn_stats.h"

#include <QObject>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace tavo::vpn {

class ProgressListener;
class WorkerMailbox;

// The owner of one VPN session at a time, on the app's main event loop. For every connection
// attempt it starts one worker thread and follows it only through the worker's messages and its
// exit notice; it republishes states, statistics, errors and the library's progress lines, sends
// commands into the running library through the command pipe, and cleans up when the worker ends.
// The five streams are signals; after dispose() they publish nothing.
class OpenConnectSession : public QObject {
    Q_OBJECT
public:
    explicit OpenConnectSession(OpenConnectSessionOptions options, QObject* parent = nullptr);
    ~OpenConnectSession() override;

    // Fails with std::logic_error "Worker 已经在运行" while a worker is busy, or when the worker
    // cannot be started.
    QCoro::Task<void> start(VpnConfig config);
    QCoro::Task<void> stop();
    QCoro::Task<void> dispose();
    // After the machine wakes, the connection to the gateway may be dead without the library
    // knowing yet (the gateway dropped it while the machine slept, or the uplink changed): the
    // library is made to reconnect at once with the session's cookie. The state is `connecting`
    // until the gateway has taken the session back (`connected`), or the session ends (`error`,
    // then `idle`). False when no session is up.
    bool checkSession();
    // How often a check that has not come back is started again, and how many times.
    static constexpr std::chrono::seconds sessionCheckRetryInterval{3};
    static constexpr int sessionCheckRetries = 6;

    VpnState currentState() const { return currentState_; }
    bool hasWorker() const { return worker_ != nullptr; }
    int commandDescriptor() const { return commandDescriptor_.number(); }
    const std::optional<QString>& tunnelInterface() const { return tunnelInterface_; }
    const std::optional<QString>& tunnelAddress() const { return tunnelAddress_; }

    void _sendStatsCommand();
    void _sendCancelCommand();

Q_SIGNALS:
    void stateStream(tavo::vpn::VpnState state);
    void statisticsStream(const tavo::vpn::VpnStats& stats);
    void sessionStream(const tavo::vpn::SessionInfo& session);
    void errorStream(const tavo::vpn::VpnErrorEvent& error);
    void logStream(const tavo::vpn::VpnLog& log);
    // The worker is gone and its resources are released (end of clean-up).
    void workerEnded();

private:
    enum class Force { no, yes };

    struct Worker {
        std::thread thread;
        std::shared_ptr<WorkerMailbox> mailbox;
    };

    void _setState(VpnState state);
    void _onWorkerMessage(const std::shared_ptr<WorkerMailbox>& from, const WorkerMessage& message);
    void _onWorkerExit(const std::shared_ptr<WorkerMailbox>& from);
    void _relayProgress(int level, char* message);
    void _freeMessage(char* message) const;
    // Kills the worker and waits until its thread has ended.
    QCoro::Task<void> _stopWorkerAndWait();
    QCoro::Task<void> _mainSideTeardown(std::optional<QString> interface, std::optional<QString> address);
    void _cleanup(Force force = Force::no);

    OpenConnectSessionOptions options_;
    std::unique_ptr<Worker> worker_;
    // The mailbox whose messages and exit notice are still listened to (the ports).
    std::shared_ptr<WorkerMailbox> messagePort_;
    std::shared_ptr<WorkerMailbox> exitPort_;
    VpnState currentState_ = VpnState::idle;
    // The worker has reached the library's main loop and is still in it (also while it
    // reconnects): a cancel ends the session there.
    bool inMainloop_ = false;
    // Restarts a session check whose reconnect hangs (see checkSession()).
    QTimer sessionCheckRetry_;
    int sessionCheckRetriesLeft_ = 0;
    CommandDescriptor commandDescriptor_;
    std::optional<QString> tunnelInterface_;
    std::optional<QString> tunnelAddress_;
    std::unique_ptr<ProgressListener> progressListener_;
    // Main-side teardowns started after a worker died; dispose() waits for them.
    std::vector<QCoro::Task<void>> teardowns_;
    std::optional<OpenConnectShimBindings> shimBindings_;

    bool stateClosed_ = false;
    bool statisticsClosed_ = false;
    bool sessionClosed_ = false;
    bool errorClosed_ = false;
    bool logClosed_ = false;
};

} // namespace tavo::vpn
