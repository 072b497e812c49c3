// The state file as a restarted daemon reads it: route changes appended after the last whole write
// are applied in the order they were made, a change cut short by a crash is left out, and the
// appends give way to a whole write once they outgrow it. Needs no root.

#include "recovery/route_record.h"
#include "recovery/state_file.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tavo::daemon::testing {
namespace {

state::RouteChange change(state::RouteChange::Action action, int32_t pid, const state::RouteRecord& route) {
    state::RouteChange result;
    result.set_action(action);
    result.set_pid(pid);
    result.set_start_time(1000 + pid);
    *result.mutable_route() = route;
    return result;
}

std::vector<std::string> routesOf(const state::DaemonState& state, int32_t pid) {
    std::vector<std::string> result;
    for (const auto& owner : state.owners()) {
        if (owner.pid() == pid) {
            for (const auto& route : owner.routes())
                result.push_back(describeRoute(route));
        }
    }
    return result;
}

class StateFileTest : public ::testing::Test {
protected:
    std::string path() const { return dir_.path() + "/state/daemon.state"; }

    // A whole write of owner 1 with one route and DNS bookkeeping, as the ledger makes it.
    StateFile written() {
        StateFile file(path());
        state::DaemonState whole;
        state::OwnerRecord& owner = *whole.add_owners();
        owner.set_pid(1);
        owner.set_start_time(1001);
        *owner.add_routes() = hostRouteRecord("203.0.113.10", "10.1.0.1");
        whole.mutable_dns()->add_vpn_dns_servers("10.8.0.1");
        EXPECT_TRUE(file.save(whole));
        return file;
    }

    TempDir dir_;
};

TEST_F(StateFileTest, AppendedChangesAreAppliedInOrder) {
    StateFile file = written();
    const auto a = netRouteRecord("10.99.0.0", "255.255.0.0", std::nullopt, "utun0");
    const auto b = netRouteRecord("10.98.0.0", "255.255.0.0", "10.1.0.1", std::nullopt);
    const auto c = ipv6RouteRecord("fd00:99::", 64, std::nullopt, "utun0");
    for (const state::RouteChange& each : {
             change(state::RouteChange::ADD, 1, a),
             change(state::RouteChange::ADD, 2, b), // a second owner, new since the whole write
             change(state::RouteChange::ADD, 2, a),
             change(state::RouteChange::ADD, 2, c),
             change(state::RouteChange::FORGET, 0, a),   // every owner's record of a
             change(state::RouteChange::ADD, 2, c),      // an add that will fail ...
             change(state::RouteChange::WITHDRAW, 2, c), // ... drops only the newest record
             change(state::RouteChange::ADD, 3, b),
             change(state::RouteChange::WITHDRAW, 3, b), // an owner left with nothing goes
         })
        ASSERT_TRUE(file.append(each));

    const std::optional<state::DaemonState> loaded = StateFile(path()).load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(routesOf(*loaded, 1), std::vector<std::string>{"203.0.113.10 via 10.1.0.1"});
    EXPECT_EQ(routesOf(*loaded, 2),
              (std::vector<std::string>{"10.98.0.0/255.255.0.0 via 10.1.0.1", "fd00:99::/64 dev utun0"}));
    EXPECT_EQ(loaded->owners_size(), 2);
    EXPECT_EQ(loaded->dns().vpn_dns_servers_size(), 1);
    EXPECT_TRUE(loaded->changes().empty());
}

TEST_F(StateFileTest, AChangeCutShortAtTheEndIsLeftOut) {
    StateFile file = written();
    ASSERT_TRUE(file.append(change(state::RouteChange::ADD, 1, hostRouteRecord("198.51.100.1", "10.1.0.1"))));
    const std::string complete = readFile(path());
    ASSERT_TRUE(file.append(change(state::RouteChange::ADD, 1, hostRouteRecord("198.51.100.2", "10.1.0.1"))));
    const std::string longer = readFile(path());
    for (size_t cut = complete.size() + 1; cut < longer.size(); ++cut) {
        std::ofstream(path(), std::ios::binary | std::ios::trunc) << longer.substr(0, cut);
        const std::optional<state::DaemonState> loaded = StateFile(path()).load();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(routesOf(*loaded, 1),
                  (std::vector<std::string>{"203.0.113.10 via 10.1.0.1", "198.51.100.1 via 10.1.0.1"}))
            << "cut at " << cut << " of " << longer.size();
    }
}

TEST_F(StateFileTest, AppendsGiveWayToAWholeWriteOnceTheyOutgrowIt) {
    StateFile file = written();
    int appended = 0;
    while (file.append(change(state::RouteChange::ADD, 1, hostRouteRecord("198.51.100.1", "10.1.0.1"))))
        ASSERT_LT(++appended, 100000) << "appends never stop";
    EXPECT_GT(appended, 100);
    EXPECT_EQ(routesOf(*StateFile(path()).load(), 1).size(), static_cast<size_t>(appended) + 1);

    // After the whole write the appends go on, into the new file.
    state::DaemonState whole;
    whole.add_owners()->set_pid(4);
    ASSERT_TRUE(file.save(whole));
    ASSERT_TRUE(file.append(change(state::RouteChange::ADD, 4, hostRouteRecord("198.51.100.4", "10.1.0.1"))));
    EXPECT_EQ(routesOf(*StateFile(path()).load(), 4), std::vector<std::string>{"198.51.100.4 via 10.1.0.1"});

    // No whole write, no appends: a removed file is never written through a stale descriptor.
    file.remove();
    EXPECT_FALSE(file.append(change(state::RouteChange::ADD, 4, hostRouteRecord("198.51.100.5", "10.1.0.1"))));
    EXPECT_FALSE(StateFile(path()).load());
}

} // namespace
} // namespace tavo::daemon::testing
