// Tunnel devices and interface configuration against the real kernel, in a namespace of the test's
// own, through the real daemon.

#include "tests/support/daemon_requests.h"
#include "tests/support/files.h"
#include "tests/support/netns_fixture.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <unistd.h>

#include <future>

namespace tavo::daemon::testing {
namespace {

// One's-complement sum of big-endian 16-bit words: an odd last byte is padded with zero on the low
// side, carries are folded back in, and the sum is inverted. Bytes ff ff 00 01 sum to 0x10000,
// which folds to 0x0001 and gives 0xfffe. The checksum field must be zero while the sum is taken.
uint16_t internetChecksum(const unsigned char* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2)
        sum += static_cast<uint32_t>(data[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Stores the value in network order, high byte first, whatever the host byte order.
void setChecksum(unsigned char* field, uint16_t value) {
    field[0] = static_cast<unsigned char>(value >> 8);
    field[1] = static_cast<unsigned char>(value & 0xff);
}

class TunnelInterfaceTest : public NetnsDaemonTest {
protected:
    DaemonClientReply createTun(int32_t unit) { return call(createTunDevice(unit)); }

    DaemonReply configureIPv4(const std::string& device, const std::string& address, std::optional<std::string> netmask,
                              std::optional<std::string> pointToPoint, int32_t mtu) {
        return call(configureInterface(device, address, mtu, netmask, pointToPoint)).reply;
    }

    DaemonReply teardown(const std::string& device, std::optional<std::string> address) {
        return call(tavo::daemon::testing::teardown(device, address)).reply;
    }

    // -o prints one line per address; family selects IPv4 ("-4") or IPv6 ("-6").
    std::string addresses(const std::string& device, const char* family = "-4") {
        return ns_->ip({"-o", family, "addr", "show", "dev", device}).out;
    }

    std::string link(const std::string& device) { return ns_->ip({"-o", "link", "show", "dev", device}).out; }
};

TEST_F(TunnelInterfaceTest, PacketsFlowOnTheDescriptorTheDaemonHandedOver) {
    DaemonClientReply tun = createTun(-1);
    ASSERT_FALSE(tun.reply.has_error()) << tun.reply.error().message();
    // Unit -1 lets the daemon choose; in a new namespace the test expects the first unit.
    EXPECT_EQ(tun.reply.tun_device().interface_name(), "utun0");
    ASSERT_TRUE(tun.fd.valid());
    // The daemon closes its copy just after sending the reply, before it reads the next request: its
    // answer to one more request proves that moment has passed.
    ASSERT_FALSE(call(getVersion()).reply.has_error());
    EXPECT_EQ(daemon_->openDescriptorsTo("/dev/net/tun"), 0) << "the daemon kept a copy of the descriptor";
    EXPECT_TRUE(daemon_->waitForLog("utun 创建成功: utun0 (fd "));

    ASSERT_FALSE(configureIPv4("utun0", "10.77.0.2", std::nullopt, "10.77.0.1", 1400).has_error());

    // ping sends an echo request into the tunnel; the test answers it on the descriptor.
    auto ping = std::async(std::launch::async, [&] { return ns_->exec({"ping", "-c", "1", "-W", "5", "10.77.0.1"}); });
    // The kernel also sends its own IPv6 packets (router solicitations) once the link is up.
    unsigned char packet[2048];
    ssize_t size = 0;
    auto* ip = reinterpret_cast<iphdr*>(packet);
    // Reads until an IPv4 packet arrives, skipping the kernel's IPv6 traffic; each read has 5 s to
    // become ready.
    do {
        pollfd readable{tun.fd.get(), POLLIN, 0};
        ASSERT_EQ(poll(&readable, 1, 5000), 1) << "no echo request arrived on the descriptor";
        size = read(tun.fd.get(), packet, sizeof(packet));
        ASSERT_GT(size, 0);
    } while (ip->version != 4);
    // 28 bytes is a 20-byte minimum IPv4 header plus the 8-byte ICMP echo header.
    ASSERT_GE(size, 28);
    ASSERT_EQ(ip->protocol, IPPROTO_ICMP);
    EXPECT_EQ(ip->saddr, htonl(0x0a4d0002));
    EXPECT_EQ(ip->daddr, htonl(0x0a4d0001));
    const size_t headerSize = ip->ihl * 4u;
    unsigned char* icmp = packet + headerSize;
    ASSERT_EQ(icmp[0], ICMP_ECHO);

    // Turns the request into its reply. The addresses are swapped, and the IP checksum is
    // recomputed over the header alone with the field zeroed first. Then the type is changed and
    // the ICMP checksum is recomputed over header and payload, size minus headerSize: an 84-byte
    // packet with a 20-byte header gives 64.
    std::swap(ip->saddr, ip->daddr);
    ip->check = 0;
    setChecksum(reinterpret_cast<unsigned char*>(&ip->check), internetChecksum(packet, headerSize));
    icmp[0] = ICMP_ECHOREPLY;
    icmp[2] = icmp[3] = 0;
    setChecksum(icmp + 2, internetChecksum(icmp, static_cast<size_t>(size) - headerSize));
    ASSERT_EQ(write(tun.fd.get(), packet, static_cast<size_t>(size)), size);

    // ping exits with 0 only when it received the reply written above.
    const CommandResult result = ping.get();
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

TEST_F(TunnelInterfaceTest, PreferredUnitIsTakenExactlyAndABusyUnitFails) {
    const DaemonClientReply first = createTun(5);
    ASSERT_FALSE(first.reply.has_error()) << first.reply.error().message();
    EXPECT_EQ(first.reply.tun_device().interface_name(), "utun5");

    // The unit is still held by first, so opening it again fails with error code 2 and the
    // kernel's errno text.
    const DaemonClientReply second = createTun(5);
    EXPECT_FALSE(second.fd.valid());
    EXPECT_EQ(second.reply.error().code(), 2);
    EXPECT_EQ(second.reply.error().message(), "ioctl(TUNSETIFF) 失败: Device or resource busy");
    EXPECT_TRUE(daemon_->waitForLog("utun 创建失败: ioctl(TUNSETIFF) 失败: Device or resource busy"));
    // No fallback to another unit.
    EXPECT_EQ(ns_->ip({"link", "show", "utun0"}).exitCode, 1);
    EXPECT_EQ(ns_->ip({"-o", "link", "show", "type", "tun"}).out.find("utun6"), std::string::npos);
}

TEST_F(TunnelInterfaceTest, DeviceDisappearsWhenTheClientClosesItsDescriptor) {
    DaemonClientReply tun = createTun(-1);
    ASSERT_TRUE(tun.fd.valid());
    EXPECT_EQ(ns_->ip({"link", "show", "utun0"}).exitCode, 0);
    // Dropping the test's descriptor closes the last one, since the daemon keeps no copy, and the
    // kernel removes the device.
    tun.fd.reset();
    EXPECT_NE(ns_->ip({"link", "show", "utun0"}).exitCode, 0);
}

struct IPv4Case {
    const char* name;
    std::optional<std::string> netmask;
    std::optional<std::string> pointToPoint;
    // The address as it appears on the `ip -o -4 addr` line, so the test can check the kernel's
    // view.
    const char* expectedAddress; // as `ip -o -4 addr` shows it
};

TEST_F(TunnelInterfaceTest, ConfiguresIPv4AsTheKernelReportsIt) {
    const std::vector<IPv4Case> cases{
        {"point-to-point", std::nullopt, "10.77.0.1", "inet 10.77.0.2 peer 10.77.0.1/32"},
        {"no destination: the address itself", std::nullopt, std::nullopt, "inet 10.77.0.2/32"},
        {"netmask", "255.255.255.0", std::nullopt, "inet 10.77.0.2/24"},
    };
    // tun goes out of scope at the end of each iteration and takes its device with it, so every
    // case configures a new device.
    for (const IPv4Case& c : cases) {
        SCOPED_TRACE(c.name);
        DaemonClientReply tun = createTun(-1);
        ASSERT_TRUE(tun.fd.valid());
        const std::string device = tun.reply.tun_device().interface_name();
        const DaemonReply reply = configureIPv4(device, "10.77.0.2", c.netmask, c.pointToPoint, 1380);
        ASSERT_FALSE(reply.has_error()) << reply.error().message();
        EXPECT_NE(addresses(device).find(c.expectedAddress), std::string::npos) << addresses(device);
        EXPECT_NE(link(device).find("mtu 1380"), std::string::npos) << link(device);
        EXPECT_NE(link(device).find(",UP"), std::string::npos) << link(device);
        EXPECT_TRUE(daemon_->waitForLog("接口已配置: " + device + " addr=10.77.0.2 mtu=1380"));
    }
}

TEST_F(TunnelInterfaceTest, ConfiguresIPv6AddressAndMTUWithoutBringingTheLinkUp) {
    DaemonClientReply tun = createTun(-1);
    ASSERT_TRUE(tun.fd.valid());
    const DaemonReply reply = call(configureIPv6Interface("utun0", "fd00:77::2", 64, 1400)).reply;
    ASSERT_FALSE(reply.has_error()) << reply.error().message();
    EXPECT_NE(addresses("utun0", "-6").find("inet6 fd00:77::2/64"), std::string::npos) << addresses("utun0", "-6");
    EXPECT_NE(link("utun0").find("mtu 1400"), std::string::npos);
    // IPv6 configuration sets the address and MTU but leaves the link down.
    EXPECT_EQ(link("utun0").find(",UP"), std::string::npos);
    EXPECT_TRUE(daemon_->waitForLog("IPv6 接口已配置: utun0 addr=fd00:77::2/64 mtu=1400"));
}

TEST_F(TunnelInterfaceTest, IPv6BelowItsMinimumMTUFailsInsteadOfLosingTheAddress) {
    struct MtuCase {
        int32_t mtu;
        const char* expectedError; // nullptr: configured
    };
    // 1280 is the IPv6 minimum: 1279 and 576 are refused and 1280 is accepted, so the limit is
    // inclusive.
    const std::vector<MtuCase> cases{
        {1279, "IPv6 需要不小于 1280 的 MTU: 1279"},
        {576, "IPv6 需要不小于 1280 的 MTU: 576"},
        {1280, nullptr},
    };
    for (const MtuCase& c : cases) {
        SCOPED_TRACE(c.mtu);
        DaemonClientReply tun = createTun(-1);
        ASSERT_TRUE(tun.fd.valid());
        const std::string device = tun.reply.tun_device().interface_name();
        const std::string linkBefore = link(device);

        const DaemonReply reply = call(configureIPv6Interface(device, "fd00:77::2", 64, c.mtu)).reply;
        if (c.expectedError) {
            EXPECT_EQ(reply.error().code(), 3);
            EXPECT_EQ(reply.error().message(), c.expectedError);
            // A refusal must come before any change; the link line, MTU included, is identical to
            // the one before.
            EXPECT_EQ(link(device), linkBefore) << "a refused configuration changed the link";
        } else {
            EXPECT_FALSE(reply.has_error()) << reply.error().message();
        }
        // Success means the address is there, as the kernel reports it.
        EXPECT_EQ(addresses(device, "-6").find("fd00:77::2/64") != std::string::npos, !c.expectedError)
            << addresses(device, "-6");
    }
}

TEST_F(TunnelInterfaceTest, ConfiguringAMissingDeviceFailsWithTheStepThatFailed) {
    const DaemonReply reply = configureIPv4("nosuch0", "10.77.0.2", std::nullopt, std::nullopt, 1400);
    // The first configuration step fails on the missing device and is named in the message with
    // its errno.
    EXPECT_EQ(reply.error().code(), 3);
    EXPECT_EQ(reply.error().message(), "SIOCSIFADDR: No such device (19)");
}

TEST_F(TunnelInterfaceTest, TeardownRemovesTheAddressAndBringsTheLinkDown) {
    DaemonClientReply tun = createTun(-1);
    ASSERT_FALSE(configureIPv4("utun0", "10.77.0.2", std::nullopt, "10.77.0.1", 1400).has_error());

    EXPECT_FALSE(teardown("utun0", "10.77.0.2").has_error());
    EXPECT_EQ(addresses("utun0").find("10.77.0.2"), std::string::npos) << addresses("utun0");
    EXPECT_EQ(link("utun0").find(",UP"), std::string::npos) << link("utun0");
    EXPECT_TRUE(daemon_->waitForLog("IPv4 地址已删除: utun0 10.77.0.2"));
    EXPECT_TRUE(daemon_->waitForLog("接口已关闭: utun0"));

    // An address the interface no longer has counts as removed: no failure line.
    EXPECT_FALSE(teardown("utun0", "10.77.0.2").has_error());
    for (const std::string& line : daemon_->logLines())
        EXPECT_EQ(line.find("删除 IPv4 地址失败"), std::string::npos) << line;
}

// The daemon changes only the tunnel devices it made: the uplink, the loopback and a tunnel device
// of another program are refused before anything changes, whichever operation names them.
TEST_F(TunnelInterfaceTest, DevicesTheDaemonDidNotMakeAreRefused) {
    // Builds an uplink with an address and a default route, plus a tunnel device made by `ip
    // tuntap` rather than by the daemon. Both must stay untouched.
    ns_->ipOrFail({"link", "add", "eth0", "type", "veth", "peer", "name", "eth0p"});
    ns_->ipOrFail({"addr", "add", "192.168.50.2/24", "dev", "eth0"});
    ns_->ipOrFail({"link", "set", "eth0", "up"});
    ns_->ipOrFail({"link", "set", "eth0p", "up"});
    ns_->ipOrFail({"route", "add", "default", "via", "192.168.50.1"});
    ns_->ipOrFail({"tuntap", "add", "dev", "utun7", "mode", "tun"});
    DaemonClientReply ours = createTun(-1);
    ASSERT_FALSE(ours.reply.has_error()) << ours.reply.error().message();
    // Namespace state and resolv.conf are captured before any request, so they can be compared
    // byte for byte afterwards.
    const std::string system = ns_->snapshot();
    const std::string resolvConf = readFile(daemon_->resolvConfPath());

    for (const std::string device : {"eth0", "lo", "utun7"}) {
        const std::vector<DaemonRequest> requests{
            configureInterface(device, "10.33.0.2", 9000),
            configureIPv6Interface(device, "fd00:33::2", 64, 1400),
            tavo::daemon::testing::teardown(device, "192.168.50.2"),
            setDNS(device, {"10.33.0.53"}),
            setDNS(device, {"10.33.0.53"}, {}, {}, DnsMode::Prepend),
            setIPv6DNS(device, {"fd00:33::53"}),
            resetDNS(device),
            setIPv4ServiceState(device, "10.33.0.2"),
            resetIPv4ServiceState(device),
            startNetworkMonitoring("203.0.113.10", device, "10.33.0.2", {"10.33.0.53"}, 1),
        };
        for (const DaemonRequest& request : requests) {
            // The trace names the device and the request's operation case number.
            SCOPED_TRACE(device + ": " + std::to_string(request.operation_case()));
            const DaemonReply reply = call(request).reply;
            EXPECT_EQ(reply.error().code(), 3);
            EXPECT_EQ(reply.error().message(), "拒绝更改不是本守护进程创建的设备: " + device);
        }
    }
    EXPECT_EQ(ns_->snapshot(), system);
    EXPECT_EQ(readFile(daemon_->resolvConfPath()), resolvConf);

    // Its own device the daemon configures as before, also after a restart of the daemon.
    ASSERT_TRUE(daemon_->restart());
    client_.emplace(daemon_->connect());
    const DaemonReply configured = configureIPv4("utun0", "10.77.0.2", std::nullopt, std::nullopt, 1400);
    EXPECT_FALSE(configured.has_error()) << configured.error().message();
}

TEST_F(TunnelInterfaceTest, TeardownOfAnInterfaceThatIsGoneSucceedsAndLogsNonFatalSteps) {
    DaemonClientReply tun = createTun(-1);
    ASSERT_FALSE(configureIPv4("utun0", "10.77.0.2", std::nullopt, "10.77.0.1", 1400).has_error());
    // With the device gone, teardown's steps fail with No such device. They are logged as
    // non-fatal and the reply still carries no error.
    tun.fd.reset(); // the interface goes away with its descriptor

    EXPECT_FALSE(teardown("utun0", "10.77.0.2").has_error());
    EXPECT_TRUE(daemon_->waitForLog("teardown: 删除 IPv4 地址失败（非致命）: RTM_DELADDR: No such device (19)"));
    EXPECT_TRUE(daemon_->waitForLog("teardown: 关闭接口失败（非致命）: SIOCGIFFLAGS: No such device (19)"));
}

} // namespace
} // namespace tavo::daemon::testing
