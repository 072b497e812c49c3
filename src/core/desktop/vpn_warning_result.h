#pragma once

namespace tavo {

// The answer of the quit warning shown while a VPN connection is active.
enum class VpnWarningResult { cancel, minimize, exit };

} // namespace tavo
