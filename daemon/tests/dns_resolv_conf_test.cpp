// The direct resolv.conf DNS backend under DNSManager. The tests that use /etc/resolv.conf run as
// root in a private mount and network namespace with a temporary file bind-mounted over it, so the
// machine's own file is never touched; the others use a file in a temporary directory.

#include "dns/dns_manager.h"
#include "dns/resolv_conf_backend.h"
#include "dns/resolv_conf_file.h"
#include "linux/unique_fd.h"
#include "tests/support/captured_log.h"
#include "tests/support/daemon_requests.h"
#include "tests/support/files.h"
#include "tests/support/mounted_resolv_conf.h"
#include "tests/support/netns_fixture.h"
#include "tests/support/private_namespaces.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <filesystem>

namespace tavo::daemon::testing {
namespace {

namespace fs = std::filesystem;

// The backend keys its changes by the file's path, so the tests compare modifiedDNSKeys() against
// this same string.
const std::string kEtcResolvConf = MountedResolvConf::kPath;

// Two physical servers plus a comment, a search line and an options line. The tests check that
// prepending keeps the non-server lines and that a reset brings back these exact bytes.
const std::string kPhysicalFile = "# written by the DHCP client\n"
                                  "search home.example\n"
                                  "nameserver 192.168.1.1\n"
                                  "nameserver 10.0.0.53\n"
                                  "options ndots:2 edns0\n";

// Gives the mtime at nanosecond resolution, so two stamps are equal only if nothing rewrote the
// file between them.
struct timespec modificationTime(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

// DNSManager over /etc/resolv.conf, with a temporary file bind-mounted over that path.
class EtcResolvConfTest : public ::testing::Test {
protected:
    // The steps must run in this order. Without root the test is skipped. The namespaces are
    // unshared before the bind mount so the mount stays private to this process. The manager is
    // built last, so its default-path backend already sees the temporary file.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: bind-mounts a temporary file over /etc/resolv.conf in a private "
                            "mount namespace";
        ASSERT_TRUE(enterPrivateNamespaces()) << "unshare(CLONE_NEWNS | CLONE_NEWNET) failed";
        ASSERT_TRUE(resolvConf_.mount(kPhysicalFile)) << "mount --bind over /etc/resolv.conf failed";
        manager_ = std::make_unique<DNSManager>(std::make_unique<ResolvConfBackend>());
    }

    // Reads the nameserver lines back from the mounted file in file order. The prepend and
    // override results are checked against this list.
    std::vector<std::string> etcNameservers() const { return ResolvConfFile::nameservers(readFile(kEtcResolvConf)); }

    // Owns the bind mount set up in SetUp for the whole lifetime of the fixture.
    MountedResolvConf resolvConf_;
    std::unique_ptr<DNSManager> manager_;
};

TEST_F(EtcResolvConfTest, PrependTwiceWritesOnceAndResetRestoresThePhysicalList) {
    CapturedLog log;
    manager_->setDNS("utun7", {"10.0.0.53"}, {}, false, {});
    // The server the physical list already had moves to the front instead of appearing twice.
    EXPECT_EQ(etcNameservers(), (std::vector<std::string>{"10.0.0.53", "192.168.1.1"}));
    // The prepend records the file path as the one modified key. The reset must clear it.
    EXPECT_EQ(manager_->modifiedDNSKeys(), std::vector<std::string>{kEtcResolvConf});
    EXPECT_EQ(manager_->vpnDNSServers(), std::vector<std::string>{"10.0.0.53"});
    const std::string afterFirst = readFile(kEtcResolvConf);
    EXPECT_NE(afterFirst.find("search home.example\n"), std::string::npos);
    EXPECT_NE(afterFirst.find("options ndots:2 edns0\n"), std::string::npos);
    EXPECT_NE(afterFirst.find("# written by the DHCP client\n"), std::string::npos);

    // Equal timestamps before and after the second call show that the second call skipped the
    // write entirely, not that it wrote the same content again.
    const auto stamp = modificationTime(kEtcResolvConf);
    manager_->setDNS("utun7", {"10.0.0.53"}, {}, false, {});
    const auto stampAfterSecond = modificationTime(kEtcResolvConf);
    EXPECT_EQ(readFile(kEtcResolvConf), afterFirst);
    EXPECT_TRUE(stamp.tv_sec == stampAfterSecond.tv_sec && stamp.tv_nsec == stampAfterSecond.tv_nsec)
        << "the second prepend found the servers in front and must not write";
    EXPECT_EQ(manager_->modifiedDNSKeys(), std::vector<std::string>{kEtcResolvConf});

    manager_->resetDNS("utun7");
    EXPECT_EQ(readFile(kEtcResolvConf), kPhysicalFile);
    EXPECT_TRUE(manager_->modifiedDNSKeys().empty());
    EXPECT_TRUE(manager_->vpnDNSServers().empty());

    const std::string lines = log.text();
    EXPECT_NE(lines.find("daemon: VPN DNS 已前插: key=/etc/resolv.conf, merged=10.0.0.53,192.168.1.1\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("daemon: DNS 已前插到物理接口: servers=10.0.0.53\n"), std::string::npos);
    EXPECT_NE(lines.find("daemon: DNS 已恢复: key=/etc/resolv.conf, servers=192.168.1.1,10.0.0.53\n"),
              std::string::npos);
    EXPECT_NE(lines.find("daemon: DNS 已重置: device=utun7\n"), std::string::npos);
}

TEST_F(EtcResolvConfTest, PrependedServersKeepTheirOrderAndResetLeavesTheFileAsItWas) {
    manager_->setDNS("utun7", {"10.8.0.2", "10.8.0.1"}, {}, false, {});
    EXPECT_EQ(etcNameservers(), (std::vector<std::string>{"10.8.0.2", "10.8.0.1", "192.168.1.1", "10.0.0.53"}));
    ASSERT_TRUE(manager_->findDefaultPhysicalDNS().has_value());

    manager_->resetDNS("utun7");
    EXPECT_EQ(readFile(kEtcResolvConf), kPhysicalFile);
}

// With override on, the tunnel servers and search domains replace the file's own, while the
// options line is kept. No physical key is recorded, and the physical service can still be found
// under the override.
TEST_F(EtcResolvConfTest, OverrideWritesTheTunnelServersAndResetPutsTheOriginalBack) {
    manager_->setDNS("utun7", {"10.8.0.1"}, {"corp.example"}, true, {""});
    std::string written = readFile(kEtcResolvConf);
    EXPECT_EQ(ResolvConfFile::nameservers(written), std::vector<std::string>{"10.8.0.1"});
    EXPECT_NE(written.find("search corp.example\n"), std::string::npos);
    EXPECT_EQ(written.find("home.example"), std::string::npos);
    EXPECT_NE(written.find("options ndots:2 edns0\n"), std::string::npos);
    EXPECT_TRUE(manager_->modifiedDNSKeys().empty()) << "an override touches no physical service";

    // The physical service is still the one under the override.
    auto physical = manager_->findDefaultPhysicalDNS();
    ASSERT_TRUE(physical.has_value());
    EXPECT_EQ(physical->servers, (std::vector<std::string>{"192.168.1.1", "10.0.0.53"}));

    manager_->setIPv6DNS("utun7", {"fd00::1", "10.8.0.1"}, {"corp.example", "lab.example"});
    auto entry = manager_->tunnelDNS("utun7");
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->overridePrimary);
    EXPECT_EQ(entry->servers, (std::vector<std::string>{"10.8.0.1", "fd00::1"}));
    EXPECT_EQ(entry->searchDomains, (std::vector<std::string>{"corp.example", "lab.example"}));
    EXPECT_EQ(etcNameservers(), (std::vector<std::string>{"10.8.0.1", "fd00::1"}));

    manager_->resetDNS("utun7");
    EXPECT_EQ(readFile(kEtcResolvConf), kPhysicalFile);
    EXPECT_FALSE(manager_->tunnelDNS("utun7").has_value());
}

// The reset restores the original only while the file still holds what the override wrote. A file
// rewritten by someone else in the meantime is left as that writer made it.
TEST_F(EtcResolvConfTest, ResetKeepsAFileThatSomeoneElseRewroteDuringTheOverride) {
    manager_->setDNS("utun7", {"10.8.0.1"}, {}, true, {});
    const std::string newNetwork = "nameserver 172.16.0.1\n";
    writeFile(kEtcResolvConf, newNetwork);

    manager_->resetDNS("utun7");
    EXPECT_EQ(readFile(kEtcResolvConf), newNetwork);
}

// With no nameserver lines there is nothing to prepend to. setDNS logs the skip and returns
// without throwing, and it neither writes the file nor records a key.
TEST_F(EtcResolvConfTest, WithoutPhysicalServersPrependSucceedsAndWritesNothing) {
    const std::string noServers = "search home.example\n";
    writeFile(kEtcResolvConf, noServers);
    CapturedLog log;

    EXPECT_NO_THROW(manager_->setDNS("utun7", {"10.8.0.1"}, {}, false, {}));
    EXPECT_EQ(readFile(kEtcResolvConf), noServers);
    EXPECT_TRUE(manager_->modifiedDNSKeys().empty());
    EXPECT_TRUE(manager_->getDefaultDNSServers().empty());
    EXPECT_NE(log.text().find("daemon error: 无法获取默认物理服务 DNS，跳过前插\n"), std::string::npos);
    EXPECT_NE(log.text().find("daemon: 未找到默认物理服务 DNS\n"), std::string::npos);
}

// A reset for a device that never had DNS set leaves the file alone but still logs the reset line.
TEST_F(EtcResolvConfTest, ResetWithoutSetChangesNothing) {
    CapturedLog log;
    manager_->resetDNS("utun7");
    EXPECT_EQ(readFile(kEtcResolvConf), kPhysicalFile);
    EXPECT_NE(log.text().find("daemon: DNS 已重置: device=utun7\n"), std::string::npos);
}

// When no router is given, the address is stored as the router too. Giving a router later replaces
// it, and a reset removes the device's entry.
TEST(DNSManagerIPv4ServiceState, RouterDefaultsToTheAddressAndResetForgetsIt) {
    TempDir dir;
    DNSManager manager(std::make_unique<ResolvConfBackend>(dir.path() + "/resolv.conf"));

    manager.setIPv4ServiceState("utun3", "192.168.231.7", std::nullopt);
    EXPECT_EQ(manager.ipv4ServiceState("utun3"), (IPv4ServiceState{"192.168.231.7", "192.168.231.7"}));
    manager.setIPv4ServiceState("utun3", "192.168.231.7", "192.168.231.1");
    EXPECT_EQ(manager.ipv4ServiceState("utun3"), (IPv4ServiceState{"192.168.231.7", "192.168.231.1"}));
    manager.resetIPv4ServiceState("utun3");
    EXPECT_FALSE(manager.ipv4ServiceState("utun3").has_value());
}

// A new IPv6 entry with no override is only recorded in the manager. The file keeps its physical
// bytes.
TEST(DNSManagerIPv6, NewEntryWithoutOverrideIsRecordedAndLeavesTheFileAlone) {
    TempDir dir;
    const std::string path = dir.path() + "/resolv.conf";
    writeFile(path, kPhysicalFile);
    DNSManager manager(std::make_unique<ResolvConfBackend>(path));

    manager.setIPv6DNS("utun3", {"fd00::53"}, {});
    auto entry = manager.tunnelDNS("utun3");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->servers, std::vector<std::string>{"fd00::53"});
    EXPECT_TRUE(entry->searchDomains.empty());
    EXPECT_FALSE(entry->overridePrimary);
    EXPECT_EQ(readFile(path), kPhysicalFile);
}

// Outside a mount point the file is replaced atomically: a new inode with the old one's mode and
// owner, no temporary files left.
TEST(ResolvConfFileWrite, ReplacesByRenameAndFollowsASymbolicLink) {
    TempDir dir;
    fs::create_directory(dir.path() + "/run");
    const std::string target = dir.path() + "/run/resolv.conf";
    const std::string link = dir.path() + "/resolv.conf";
    writeFile(target, kPhysicalFile);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // Ownership is set and checked only when running as root, since chown to another user needs
    // that privilege.
    const bool root = ::geteuid() == 0;
    if (root) {
        // Gives the target a non-root owner and group, so the later uid check shows the owner was
        // carried over to the new file.
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    fs::create_symlink(target, link);
    struct stat before {};
    ::stat(target.c_str(), &before);

    // The backend is given the link's path. The write has to resolve the link and replace the file
    // it points to.
    DNSManager manager(std::make_unique<ResolvConfBackend>(link));
    manager.setDNS("utun3", {"10.8.0.1"}, {}, false, {});

    EXPECT_TRUE(fs::is_symlink(link)) << "the link must stay a link";
    EXPECT_EQ(ResolvConfFile::nameservers(readFile(target)),
              (std::vector<std::string>{"10.8.0.1", "192.168.1.1", "10.0.0.53"}));
    struct stat after {};
    ::stat(target.c_str(), &after);
    // A new inode number shows the file was replaced by rename rather than rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    if (root) {
        EXPECT_EQ(after.st_uid, 65534u);
    }
    // Exactly one entry left in the target's directory shows that no temporary file from the
    // rename was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() + "/run"), fs::directory_iterator{}), 1);
}

// Editing rules: the first nameserver line is replaced by the whole new list and later nameserver
// lines are removed. A domain line gives way to a search line in the same place. An empty domain
// list leaves the text unchanged. Without any nameserver line the list is appended. Parsing skips
// commented lines and accepts tabs and surrounding whitespace.
TEST(ResolvConfFileEdit, NameserverAndSearchLinesAreReplacedInPlace) {
    const std::string content =
        "# comment\ndomain old.example\nnameserver 1.1.1.1\noptions rotate\nnameserver 8.8.8.8\n";
    EXPECT_EQ(ResolvConfFile::withNameservers(content, {"10.8.0.1", "fd00::1"}),
              "# comment\ndomain old.example\nnameserver 10.8.0.1\nnameserver fd00::1\noptions rotate\n");
    EXPECT_EQ(ResolvConfFile::withSearchDomains(content, {"a.example", "b.example"}),
              "# comment\nsearch a.example b.example\nnameserver 1.1.1.1\noptions rotate\nnameserver 8.8.8.8\n");
    EXPECT_EQ(ResolvConfFile::withSearchDomains(content, {}), content);
    EXPECT_EQ(ResolvConfFile::withNameservers("options rotate\n", {"10.8.0.1"}),
              "options rotate\nnameserver 10.8.0.1\n");
    EXPECT_EQ(ResolvConfFile::nameservers("nameserver 1.1.1.1\n#nameserver 2.2.2.2\n  nameserver\t3.3.3.3 \n"),
              (std::vector<std::string>{"1.1.1.1", "3.3.3.3"}));
}

// The change signal: a file replaced by rename, written in place, deleted and created anew.
TEST(ResolvConfChangeWatch, ReportsReplacementAndInPlaceWrites) {
    TempDir dir;
    const std::string path = dir.path() + "/resolv.conf";
    writeFile(path, kPhysicalFile);
    DNSManager manager(std::make_unique<ResolvConfBackend>(path));
    sd_event* event = nullptr;
    ASSERT_GE(sd_event_new(&event), 0);
    std::vector<std::string> keys;
    {
        // The watch lives inside this block, so it is destroyed before the event loop is released.
        auto watch = manager.watchChanges(event, [&](const std::string& key) { keys.push_back(key); });
        ASSERT_NE(watch, nullptr);
        // Each run waits up to 100 ms. The loop stops at the first run that dispatches nothing, so
        // every pending file event has been handled once it returns.
        auto runUntilIdle = [&] {
            while (sd_event_run(event, 100'000) > 0) {
            }
        };
        runUntilIdle();
        EXPECT_TRUE(keys.empty());

        // The write goes through ResolvConfFile::write, which replaces the file by rename, so the
        // watch must notice a new inode at the path.
        ASSERT_TRUE(ResolvConfFile::write(path, "nameserver 172.16.0.1\n"));
        runUntilIdle();
        ASSERT_FALSE(keys.empty());
        // The key the callback receives is built from the watched path, placed between
        // "State:/Network/Service/" and "/DNS".
        EXPECT_EQ(keys.back(), "State:/Network/Service/" + path + "/DNS");

        keys.clear();
        // This writes in place into the inode left by the rename. Seeing it shows that the watch
        // moved on to the replacement file.
        writeFile(path, "nameserver 172.16.0.2\n");
        runUntilIdle();
        EXPECT_FALSE(keys.empty()) << "a write into the replaced file must still be seen";

        keys.clear();
        // A file changed in the same directory must not be reported.
        writeFile(dir.path() + "/unrelated", "x");
        runUntilIdle();
        EXPECT_TRUE(keys.empty());

        // Deleted, then created empty and written afterwards: the writes into the new file are seen.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        runUntilIdle();
        EXPECT_FALSE(keys.empty());
        // The file is created empty and its events are drained, then the keys are cleared, so only
        // the later write can make the check pass.
        const UniqueFd created(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(created);
        runUntilIdle();
        keys.clear();
        const std::string content = "nameserver 172.16.0.3\n";
        ASSERT_EQ(::write(created.get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
        runUntilIdle();
        EXPECT_FALSE(keys.empty()) << "a write into a file created anew must be seen";
    }
    // The loop is released after the watch, which was destroyed at the end of the block above.
    sd_event_unref(event);
}

// Through the daemon: whatever was written in between, a reset gives back the file's own bytes
// (tabs and comments included) once nobody else has changed it.
const std::string kHandWritten = "# the administrator's\nsearch home.example\nnameserver\t192.168.50.53\n"
                                 "nameserver 10.0.0.53 # secondary\noptions edns0\n";

class ResolvConfThroughTheDaemonTest : public NetnsDaemonTest {
protected:
    // The daemon starts with kHandWritten as its resolv.conf, so each reset can be compared byte
    // for byte with that text.
    DaemonOptions daemonOptions() override {
        DaemonOptions options;
        options.resolvConf = kHandWritten;
        return options;
    }

    void expectSuccess(const DaemonRequest& request) {
        const DaemonReply reply = call(request).reply;
        EXPECT_FALSE(reply.has_error()) << reply.error().message();
    }

    // Reads the file the daemon manages, not the host's /etc/resolv.conf.
    std::string file() const { return readFile(daemon_->resolvConfPath()); }
};

TEST_F(ResolvConfThroughTheDaemonTest, ResetPutsBackTheOriginalBytes) {
    // Two tunnel devices are created before any DNS step, and both replies must carry a
    // descriptor.
    const DaemonClientReply first = call(createTunDevice(-1));
    const DaemonClientReply second = call(createTunDevice(-1));
    ASSERT_TRUE(first.fd && second.fd);
    using Steps = std::vector<DaemonRequest>;
    // The cases run one after another against the same daemon. Each must leave the file exactly as
    // kHandWritten, or the next case starts from different bytes. The calls without a mode are the
    // ones named "override".
    const std::vector<std::pair<const char*, Steps>> cases{
        {"prepend, reset", {setDNS("utun0", {"10.8.0.1"}, {}, {}, DnsMode::Prepend), resetDNS("utun0")}},
        {"override, reset", {setDNS("utun0", {"10.8.0.1"}, {"corp.example"}), resetDNS("utun0")}},
        {"prepend, override by another, resets in that order",
         {setDNS("utun0", {"10.8.0.1"}, {}, {}, DnsMode::Prepend), setDNS("utun1", {"10.9.0.1"}), resetDNS("utun0"),
          resetDNS("utun1")}},
        {"override, prepend by another, resets the other way round",
         {setDNS("utun0", {"10.8.0.1"}), setDNS("utun1", {"10.9.0.1"}, {}, {}, DnsMode::Prepend), resetDNS("utun1"),
          resetDNS("utun0")}},
        {"override, teardown", {setDNS("utun0", {"10.8.0.1"}), teardown("utun0")}},
    };
    // A failing case names itself through the scoped trace. The loop still goes on to the cases
    // after it.
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        for (const DaemonRequest& step : steps)
            expectSuccess(step);
        EXPECT_EQ(file(), kHandWritten);
    }

    // Someone else rewrote the file meanwhile: theirs stays, without the VPN's servers.
    expectSuccess(setDNS("utun0", {"10.8.0.1"}, {}, {}, DnsMode::Prepend));
    writeFile(daemon_->resolvConfPath(), "nameserver 10.8.0.1\nnameserver 172.16.0.1 # new network\n");
    expectSuccess(resetDNS("utun0"));
    EXPECT_EQ(ResolvConfFile::nameservers(file()), std::vector<std::string>{"172.16.0.1"});
}

} // namespace
} // namespace tavo::daemon::testing
