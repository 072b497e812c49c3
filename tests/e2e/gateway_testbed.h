#pragma once

// A real ocserv gateway and tavo-daemon for the VPN engine: two network namespaces made by
// scripts/testbed/gateway, the daemon running in the client namespace, and this test process
// moved into the client namespace (network) with the test CA trusted (private mount namespace,
// see e2e_main.cpp). Everything is undone at destruction, also when construction fails half way;
// if the test process dies instead, a guard started by the script undoes it, and the next
// testbed of any run first removes what ended runs left behind.

#include "tests/support/netns_fixture.h"

#include <QString>

#include <sys/types.h>

#include <chrono>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavo::test {

// full6/split6: the same with an IPv6 pool and IPv6 on the link (see scripts/testbed/gateway).
enum class TunnelVariant { full, split, full6, split6 };
enum class GatewayCertificate { trusted, untrusted };
// How soon the gateway gives up on a silent client, and how long it then keeps its session for
// the client to come back with its cookie.
struct GatewayTimeouts {
    int deadPeerSeconds = 90;
    int keepSessionSeconds = 5;
};

class GatewayTestbed {
public:
    // extraClients: executables besides this test program that the daemon admits (an engine
    // running in a process of its own). clientGroup: the group whose members may open the daemon's
    // socket, as group tavo on an installed system (an engine running as a normal user).
    explicit GatewayTestbed(std::vector<std::string> extraClients = {}, std::optional<gid_t> clientGroup = {});
    ~GatewayTestbed();
    GatewayTestbed(const GatewayTestbed&) = delete;
    GatewayTestbed& operator=(const GatewayTestbed&) = delete;

    void startGateway(TunnelVariant variant, GatewayCertificate certificate = GatewayCertificate::trusted,
                      GatewayTimeouts timeouts = {});
    // Split routes the gateway pushes besides its own from its next start on ("a.b.c.d/prefix").
    void pushRoutes(const std::vector<std::string>& routes);
    void stopGateway();
    // SIGKILL to every process of the gateway namespace.
    void killGateway();
    // A fresh one-time user that the gateway accepts from now on.
    void addUser(const QString& user, const QString& password);
    // The client roams to a second uplink (router 10.232.0.254); the first one is taken away.
    void switchUplink();
    // Ends the daemon with signal and starts it again (same socket and state file); true once ready.
    bool restartDaemon(int signal);
    // Stops the daemon for good (SIGTERM).
    void stopDaemon();

    const std::string& clientNamespace() const { return clientNs_; }
    // The gateway's password file: a line appended there lets that user in from then on.
    std::string passwordFile() const { return dir_ + "/passwd"; }
    const daemon::testing::DaemonProcess& daemon() const { return *daemon_; }
    std::string daemonSocket() const { return daemon_->socketPath(); }
    // What the daemon sees as /etc/resolv.conf.
    std::string resolvConf() const;

    // `ip netns exec CLIENT argv...`
    daemon::testing::CommandResult inClient(const std::vector<std::string>& argv) const;
    std::vector<std::string> clientRoutes() const;
    // The client namespace's `ip addr`, `ip route` and `ip -6 route` (every table), once no
    // address is tentative any more.
    std::string clientNetworkSnapshot() const;
    bool clientLinkExists(const std::string& name) const;
    // The gateway's log (for failure messages).
    std::string gatewayLog() const;
    // Polls the gateway's log until it contains fragment; false after the timeout.
    bool waitForGatewayLog(const std::string& fragment, std::chrono::milliseconds timeout) const;

private:
    void build(const std::vector<std::string>& extraClients, std::optional<gid_t> clientGroup);
    void release();
    void script(const std::vector<std::string>& arguments) const;

    std::string dir_;
    std::string gatewayNs_;
    std::string clientNs_;
    int originalNetns_ = -1;
    bool bundleMounted_ = false;
    std::unique_ptr<daemon::testing::DaemonProcess> daemon_;
};

} // namespace tavo::test
