/*
 * Runs the teardown steps in a fixed order, each inside nonFatal: a step that throws a
 * std::exception is logged with its prefix and the exception's text, then the next step still
 * runs.
 */
#include "interface/teardown_sequence.h"

#include "daemon_log.h"
#include "dns/dns_manager.h"
#include "interface/interface_manager.h"

namespace tavo::daemon {
namespace {

// DNSError and InterfaceError both derive from std::exception and carry their text in what().
template <typename Step>
void nonFatal(const std::string& prefix, Step step) noexcept {
    try {
        step();
    } catch (const std::exception& error) {
        logDefault(LogCategory::Daemon, prefix + error.what());
    }
}

} // namespace

void TeardownSequence::run(const std::string& device, const std::optional<std::string>& address) noexcept {
    nonFatal("teardown: 重置 DNS 失败（非致命）: ", [&] { dns_.resetDNS(device); });
    nonFatal("teardown: 重置 IPv4 状态失败（非致命）: ", [&] { dns_.resetIPv4ServiceState(device); });
    // The address step is skipped when no address was given.
    if (address)
        nonFatal("teardown: 删除 IPv4 地址失败（非致命）: ", [&] { interfaces_.removeIPv4Address(device, *address); });
    nonFatal("teardown: 关闭接口失败（非致命）: ", [&] { interfaces_.bringDown(device); });
}

} // namespace tavo::daemon
