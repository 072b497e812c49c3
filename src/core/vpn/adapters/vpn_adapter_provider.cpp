/*
 * Creates the adapter on the first adapter() call and keeps it; dispose() does nothing when no
 * adapter was ever made.
 */
#include "core/vpn/adapters/vpn_adapter_provider.h"

#include "core/vpn/adapters/vpn_adapter_factory.h"

namespace tavo::vpn {

VpnAdapter& VpnAdapterProvider::adapter() {
    if (!adapter_)
        adapter_ = VpnAdapterFactory::create(options_);
    return *adapter_;
}

QCoro::Task<void> VpnAdapterProvider::dispose() {
    if (adapter_)
        co_await adapter_->dispose();
}

} // namespace tavo::vpn
