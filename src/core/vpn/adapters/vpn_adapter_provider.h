#pragma once

#include "core/vpn/data/platform/desktop/session/openconnect_session_options.h"
#include "core/vpn/domain/adapters/vpn_adapter.h"

#include <memory>

namespace tavo::vpn {

// The app's one adapter: made on first use and shared by every consumer. Its signals are the four
// shared inputs (state, error, log, statistics) that state holders subscribe to. The owner of the
// provider (the dependency container) awaits dispose() when it is torn down.
class VpnAdapterProvider {
public:
    explicit VpnAdapterProvider(OpenConnectSessionOptions options) : options_(std::move(options)) {}

    VpnAdapter& adapter();
    QCoro::Task<void> dispose();

private:
    OpenConnectSessionOptions options_;
    std::unique_ptr<VpnAdapter> adapter_;
};

} // namespace tavo::vpn
