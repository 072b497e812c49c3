// The endpoint and ticket records, their mappings, the progress-line rules and the TCP latency
// probe (against real sockets on the loopback interface).
#include "core/utils/network_probe_utils.h"
#include "features/access_endpoint/data/mappers/access_endpoint_mapper.h"
#include "features/access_endpoint/data/mappers/vpn_config_mapper.h"
#include "features/access_endpoint/data/mappers/vpn_log_mapper.h"
#include "features/access_endpoint/domain/entities/access_endpoints.h"
#include "support/full_listener.h"
#include "support/qt_printers.h"
#include "support/wait.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using namespace std::chrono_literals;

// Builds an endpoint in one fixed site with a non-empty region and location, where only id,
// address, port and label vary, so each test changes just the fields it looks at.
AccessEndpoint endpoint(const QString& id, const QString& address = QStringLiteral("10.0.0.1"), qint64 port = 443,
                        const QString& label = {}) {
    return AccessEndpoint{.siteId = "site-1",
                          .siteName = "本地测试网关",
                          .region = "广东",
                          .location = "广州",
                          .endpointId = id,
                          .endpointAddress = address,
                          .endpointPort = port,
                          .protocol = "openconnect",
                          .label = label};
}

// Display name is the label when there is one, else address:port; the location description joins
// region and location with no separator, and without a region it is just the location.
TEST(AccessEndpointRecord, DerivedTexts) {
    struct Case {
        AccessEndpoint endpoint;
        QString displayName;
        QString locationDescription;
    };
    // ep-2 clears the region, so its description is the bare location "CD".
    AccessEndpoint noRegion = endpoint("ep-2");
    noRegion.region.clear();
    noRegion.location = "CD";
    // ep-3 has a label, so the label is its display name while fullAddress still gives
    // vpn.test:8443.
    AccessEndpoint regionAndLocation = endpoint("ep-3", "vpn.test", 8443, "实验室");
    regionAndLocation.region = "AB";
    regionAndLocation.location = "CD";
    const Case cases[] = {
        {endpoint("ep-1"), "10.0.0.1:443", "广东广州"},
        {noRegion, "10.0.0.1:443", "CD"},
        {regionAndLocation, "实验室", "ABCD"},
    };
    for (const Case& c : cases) {
        // The endpoint id tells which case failed, since every case shares the same assertions.
        SCOPED_TRACE(c.endpoint.endpointId.toStdString());
        EXPECT_EQ(c.endpoint.displayName(), c.displayName);
        EXPECT_EQ(c.endpoint.locationDescription(), c.locationDescription);
    }
    EXPECT_EQ(regionAndLocation.fullAddress(), "vpn.test:8443");
}

// Equality and hash go by endpointId alone: address, port and label differ here, yet the endpoints
// compare equal and hash alike, as keying a QHash or QSet by endpoint needs.
TEST(AccessEndpointRecord, EndpointsAreTheSameWhenTheirIdsAre) {
    EXPECT_EQ(endpoint("ep-1"), endpoint("ep-1", "10.9.9.9", 1, "别名"));
    EXPECT_NE(endpoint("ep-1"), endpoint("ep-2"));
    EXPECT_EQ(qHash(endpoint("ep-1")), qHash(endpoint("ep-1", "10.9.9.9")));
}

TEST(AccessEndpointsState, SelectionAndCopies) {
    const AccessEndpoints state{.endpoints = {endpoint("ep-1"), endpoint("ep-2")}};
    // No selectedEndpointId has been set, so selectedEndpoint() gives an empty result.
    EXPECT_FALSE(state.selectedEndpoint());

    // copyWith replaces only the fields it is given; the endpoint list is carried over unchanged.
    const AccessEndpoints selected = state.copyWith({.selectedEndpointId = QStringLiteral("ep-2")});
    EXPECT_EQ(selected.selectedEndpoint()->endpointId, "ep-2");
    EXPECT_EQ(selected.endpoints, state.endpoints);

    // Omitting the selection keeps it; a selection that is no longer listed selects nothing.
    const AccessEndpoints measured = selected.copyWith({.endpointLatencyMap = QMap<QString, qint64>{{"ep-1", 12}}});
    EXPECT_EQ(measured.selectedEndpointId, "ep-2");
    EXPECT_EQ(measured.endpointLatencyMap.value("ep-1"), 12);
    EXPECT_FALSE(state.copyWith({.selectedEndpointId = QStringLiteral("ep-gone")}).selectedEndpoint());

    // The whole text is compared, so any change to toString's format, field order or how null and
    // empty values print fails here.
    EXPECT_EQ(AccessEndpoints{}.toString(),
              "AccessEndpoints(endpoints: [], selectedEndpointId: null, error: null, endpointLatencyMap: {})");
}

// Fields never set on the message come out as empty strings: region and label are not set on site.
TEST(AccessEndpointMapping, FromTheBackendsMessages) {
    connection::NetworkSiteEndpoint site;
    site.set_site_id("site-1");
    site.set_site_name("本地测试网关");
    site.set_endpoint_id("ep-lab-1");
    site.set_endpoint_address("10.231.0.1");
    site.set_endpoint_port(443);
    const AccessEndpoint mapped = AccessEndpointMapper::toEntity(site);
    EXPECT_EQ(mapped.siteName, "本地测试网关");
    EXPECT_EQ(mapped.endpointPort, 443);
    EXPECT_EQ(mapped.region, "");
    EXPECT_EQ(mapped.label, "");

    connection::IssueOneTimeCredentialResponse response;
    response.set_site_id("site-1");
    response.set_site_name("本地测试网关");
    response.set_endpoint_address("10.231.0.1");
    response.set_endpoint_port(443);
    response.set_username("otc_abc");
    response.set_one_time_password("s3cr3t-one-time");
    // 123,456,789 ns add 123,456 µs to the expiry below; the last 789 ns are dropped.
    response.mutable_expires_at()->set_seconds(1'900'000'000);
    response.mutable_expires_at()->set_nanos(123'456'789);
    const ConnectionTicket ticket = AccessEndpointMapper::toEntity(response);
    EXPECT_EQ(ticket.password, "s3cr3t-one-time");
    EXPECT_EQ(ticket.expiresAt.microsecondsSinceEpoch(), 1'900'000'000'123'456);
    EXPECT_FALSE(ticket.isExpired());
    // The printed ticket shows neither the user name nor the password.
    EXPECT_EQ(ticket.toString(), "ConnectionTicket(siteId: site-1, siteName: 本地测试网关, expired: false)");

    // Ticket equality ignores the password but not the user name.
    ConnectionTicket other = ticket;
    other.password = "another";
    EXPECT_EQ(ticket, other);
    other.username = "otc_def";
    EXPECT_NE(ticket, other);
}

TEST(AccessEndpointMapping, TicketToEngineConfiguration) {
    struct Case {
        QString address;
        QString url;
    };
    const Case cases[] = {
        {"10.231.0.1", "https://10.231.0.1:8443/"},
        {"vpn.test", "https://vpn.test:8443/"},
        {"fd00::1", "https://[fd00::1]:8443/"},
    };
    for (const Case& c : cases) {
        const ConnectionTicket ticket{.siteId = "site-1",
                                      .endpointAddress = c.address,
                                      .endpointPort = 8443,
                                      .username = "otc_abc",
                                      .password = "pw"};
        const vpn::VpnConfig config = toVpnConfig(ticket, QStringLiteral("ep-1"));
        EXPECT_EQ(config.serverUrl, c.url);
        EXPECT_EQ(config.serverPort, 8443);
        EXPECT_EQ(config.username, "otc_abc");
        EXPECT_EQ(config.password, "pw");
        EXPECT_EQ(config.userAgent, "TAVO/1.0");
        EXPECT_FALSE(config.disableDtls);
        EXPECT_EQ(config.endpointId, "ep-1");
        // The password must not appear in the printed config, so printing a config does not show
        // the secret.
        EXPECT_FALSE(config.toString().contains("pw"));
    }
}

// A progress line gives at most one activity record, from the first rule in order that matches it;
// matching is case-sensitive, so the lowercase DPD line matches nothing, and lines no rule
// matches, the empty one included, give no record.
TEST(VpnLogRules, FirstMatchingRuleInOrder) {
    struct Case {
        const char* line;
        std::optional<std::pair<const char*, ActivityType>> record;
    };
    const Case cases[] = {
        {"[OC] Established DTLS connection (using GnuTLS)", {{"DTLS 连接已建立", ActivityType::info}}},
        {"[OC] DTLS handshake failed: Error in the pull function.",
         {{"DTLS 连接失败，已切换至 CSTP", ActivityType::warning}}},
        {"[OC] Send CSTP DPD", {{"正在检测连接状态", ActivityType::info}}},
        {"[OC] Got DTLS DPD response", {{"连接状态正常", ActivityType::info}}},
        // Rule 2 comes before rule 3.
        {"[OC] Send DTLS DPD after DTLS dead", {{"DTLS 连接失败，已切换至 CSTP", ActivityType::warning}}},
        {"[OC] CSTP Dead Peer Detection detected dead peer!", {{"重连失败，正在尝试重连", ActivityType::warning}}},
        {"[OC] Session terminated by server; idle timeout", {{"连接因空闲超时断开", ActivityType::warning}}},
        {"[OC] agentd error: another session", {{"您的账号已在其他设备登录", ActivityType::warning}}},
        {"[OC] Server terminated connection", {{"连接被服务器终止", ActivityType::warning}}},
        {"[OC] SSL read error: Unexpected EOF", {{"连接中断", ActivityType::warning}}},
        {"[OC] got dtls dpd response", std::nullopt},
        {"[OC] Connected to HTTPS on 10.231.0.1 with ciphersuite (TLS1.3)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Only the text matters for these rules; every line is given at info level with an empty
        // third field.
        const auto record = VpnLogMapper::toActivityRecord({vpn::LogLevel::info, QString::fromUtf8(c.line), {}});
        // ASSERT stops the case on a mismatch, so c.record is never dereferenced when it holds no
        // value.
        ASSERT_EQ(record.has_value(), c.record.has_value());
        if (!record)
            continue;
        EXPECT_EQ(record->message, QString::fromUtf8(c.record->first));
        EXPECT_EQ(record->type, c.record->second);
    }
}

TEST(LatencyProbe, ReachableRefusedFilteredAndUnresolvable) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // A loopback listener accepts at once: reachable, a non-negative time, host:port as serverInfo
    // and no error.
    const NetworkProbeResult reachable = test::wait(probeTcpLatency(QStringLiteral("127.0.0.1"), server.serverPort()));
    EXPECT_TRUE(reachable.reachable);
    EXPECT_GE(reachable.responseTime, 0);
    EXPECT_EQ(reachable.serverInfo, QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
    EXPECT_FALSE(reachable.error);

    // The port just freed has no listener, so the loopback interface refuses the connect at once
    // and no serverInfo is given.
    const quint16 closedPort = server.serverPort();
    server.close();
    const NetworkProbeResult refused = test::wait(probeTcpLatency(QStringLiteral("127.0.0.1"), closedPort));
    EXPECT_FALSE(refused.reachable);
    EXPECT_TRUE(refused.error && refused.error->contains("refused", Qt::CaseInsensitive)) << refused.error.value_or("");
    EXPECT_FALSE(refused.serverInfo);

    // The full accept queue leaves the connect hanging, so the 300 ms limit decides: the result is
    // not reachable, at least 200 ms went by and the error says the time ran out.
    test::FullListener filtered;
    const NetworkProbeResult timedOut =
        test::wait(probeTcpLatency(QStringLiteral("127.0.0.1"), filtered.port(), 300ms));
    EXPECT_FALSE(timedOut.reachable);
    EXPECT_GE(timedOut.responseTime, 200);
    EXPECT_TRUE(timedOut.error && timedOut.error->contains("timed out")) << timedOut.error.value_or("");

    // Names under the reserved .invalid domain never resolve, so the lookup fails with an error
    // well inside the 1000 ms limit.
    const NetworkProbeResult unresolvable =
        test::wait(probeTcpLatency(QStringLiteral("no-such-host.invalid"), 443, 1000ms));
    EXPECT_FALSE(unresolvable.reachable);
    EXPECT_TRUE(unresolvable.error);

    // A port number above 65535, the largest TCP port, must never come back as reachable.
    EXPECT_FALSE(test::wait(probeTcpLatency(QStringLiteral("127.0.0.1"), 70000)).reachable);
}

// A probe still waiting when the one who asked goes (the app quitting) ends there and then: the
// event loop may never run again to end it.
TEST(LatencyProbe, EndsAtOnceWhenItsOwnerGoes) {
    // One silent listener serves both rounds: with the IP address the probe is stuck connecting,
    // with "localhost" it also has a name to look up first.
    test::FullListener silent;
    for (const char* host : {"127.0.0.1", "localhost"}) { // waiting to connect; waiting for the name
        // The owner is the probe's last argument; destroying it must finish the task straight
        // away, which isReady checks right after reset without running the event loop.
        auto owner = std::make_unique<QObject>();
        QCoro::Task<NetworkProbeResult> probe = probeTcpLatency(QString::fromUtf8(host), silent.port(), 60s, owner.get());
        ASSERT_FALSE(probe.isReady()) << host;
        owner.reset();
        ASSERT_TRUE(probe.isReady()) << host;
        // A probe ended by its owner going reports the endpoint as not reachable.
        EXPECT_FALSE(test::wait(std::move(probe)).reachable) << host;
    }
}

} // namespace
} // namespace tavo
