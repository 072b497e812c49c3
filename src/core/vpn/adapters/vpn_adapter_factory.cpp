/*
 * Builds the one adapter kind this program has: a desktop adapter that owns a new
 * OpenConnectSession made from the options.
 */
#include "core/vpn/adapters/vpn_adapter_factory.h"

#include "core/vpn/adapters/vpn_adapter_desktop.h"
#include "core/vpn/data/platform/desktop/session/openconnect_session.h"

namespace tavo::vpn {

std::unique_ptr<VpnAdapter> VpnAdapterFactory::create(OpenConnectSessionOptions options) {
    return std::make_unique<VpnAdapterDesktop>(std::make_unique<OpenConnectSession>(std::move(options)));
}

} // namespace tavo::vpn
