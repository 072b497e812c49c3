/*
 * Lets the backend setting in force be replaced at run time. The incoming endpoint is trimmed
 * first. An empty endpoint, or settings equal to the current ones, are dropped without a state
 * change or toast. Any other value is published through setState and confirmed with a success
 * toast.
 */
#include "core/config/app_config_notifier.h"

namespace tavo {

AppConfigNotifier::AppConfigNotifier(StateContainer& container, ActivitySink& activity, AppToast& toast,
                                     AppConfig initial)
    : StateNotifier(container, QStringLiteral("AppConfigNotifier"), std::move(initial)),
      NotifierGuardMixin(activity, toast) {}

GrpcConfig AppConfigNotifier::_normalizeGrpcConfig(const GrpcConfig& config) {
    return config.copyWith({.endpoint = config.endpoint.trimmed()});
}

void AppConfigNotifier::resetGrpcConfig(const GrpcConfig& config) {
    const GrpcConfig normalized = _normalizeGrpcConfig(config);
    if (normalized.endpoint.isEmpty())
        return;
    // The comparison runs after trimming, so " host:443 " with the same TLS flag counts as
    // unchanged.
    if (normalized == state().grpcConfig)
        return;
    setState(state().copyWith(normalized));
    showSuccess(QStringLiteral("SaaS 配置已重置：endpoint=") + normalized.endpoint + QStringLiteral("，TLS 加密") +
                (normalized.useTls ? QStringLiteral("开启") : QStringLiteral("关闭")));
}

} // namespace tavo
