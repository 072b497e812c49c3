#pragma once

#include "core/vpn/data/platform/desktop/session/openconnect_session_options.h"
#include "core/vpn/domain/adapters/vpn_adapter.h"

#include <memory>

namespace tavo::vpn {

class VpnAdapterFactory {
public:
    // A new session owner wrapped in the desktop adapter.
    static std::unique_ptr<VpnAdapter> create(OpenConnectSessionOptions options);
};

} // namespace tavo::vpn
