#pragma once

#include "platform/host_channel.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace tavo::daemon {
class DaemonClient;
class DaemonRequest;
struct DaemonClientReply;
} // namespace tavo::daemon

namespace tavo {

struct DaemonHostChannelOptions {
    // tavo-daemon's socket (systemd's tavo-daemon.socket listens here).
    QString socketPath = QStringLiteral("/run/tavo/daemon.sock");
    // The daemon version this app speaks to: the project's, which both are built with; a daemon
    // of another version answers "updated" at preflight.
    QString expectedVersion = QStringLiteral(TAVO_APP_VERSION);
    // What "openSystemSettingsLoginItems" shows: the daemon's installation help.
    QUrl installHelpUrl = QUrl::fromLocalFile(QStringLiteral(TAVO_INSTALL_HELP));
    // Opens a URL with the desktop's handler; the default runs xdg-open.
    std::function<bool(const QUrl&)> openUrl;
    // How long one request may wait for its reply.
    std::chrono::milliseconds replyTimeout{30000};
};

// The host's daemon channel on Linux: "preflightDaemon" and "openSystemSettingsLoginItems" are
// answered here; every "daemon..." method and the two monitoring methods become one request to
// tavo-daemon over its SOCK_SEQPACKET socket. The batch methods ("daemonAddRoutes",
// "daemonRemoveRoutes", "daemonAddIPv6Routes", "daemonRemoveIPv6Routes": "routes" = a list of the
// one-route method's argument maps) answer a list with an entry per route: null when it was done,
// else its failure {"code", "message", "details"} as the one-route method would have failed. Daemon errors fail the
// call with "DAEMON_ERROR"
// ("CREATE_TUN_FAILED" for the tunnel device), an unreachable daemon with "XPC_ERROR". One
// connection is kept and shared; calls from several threads take turns on it. "daemonOpenWatch"
// answers {"fd": a new connection of the caller's own} that turns readable when the daemon ends.
class DaemonHostChannel : public HostChannel {
public:
    explicit DaemonHostChannel(DaemonHostChannelOptions options = {});
    ~DaemonHostChannel() override;

    QString name() const override;
    QVariant invokeMethod(const QString& method, const QVariantMap& arguments = {}) override;

private:
    QVariant preflight();
    QVariant openWatch();
    QVariant forward(const QString& method, const QVariantMap& arguments);
    QVariant forwardBatch(const QString& single, const QVariantList& routes);
    // One request and its reply on the kept connection; PlatformException "XPC_ERROR" when the
    // daemon cannot be reached.
    daemon::DaemonClientReply exchange(const daemon::DaemonRequest& request);

    DaemonHostChannelOptions options_;
    std::mutex mutex_;
    std::unique_ptr<daemon::DaemonClient> client_;
};

} // namespace tavo
