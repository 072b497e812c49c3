/*
 * Runs the version check on demand. build() starts the state with no answer, and checkVersion
 * fetches through the repository inside the guard and action helpers. It records the trigger so
 * that errors toast only for manual checks and observers can tell the two kinds of check apart.
 */
#include "core/public_service/application/version_check_notifier.h"

#include "core/public_service/domain/repositories/public_service_repository.h"
#include "shared/entities/device_info.h"

namespace tavo {

VersionCheckNotifier::VersionCheckNotifier(StateContainer& container, PublicServiceRepository& repository,
                                           const DeviceInfo& device, ActivitySink& activity, AppToast& toast)
    : AsyncNotifier(container, QStringLiteral("VersionCheckNotifier")), NotifierGuardMixin(activity, toast),
      repository_(repository), device_(device) {}

QCoro::Task<std::optional<CheckVersionResponse>> VersionCheckNotifier::build() {
    // No fetch happens at start; the state holds none until checkVersion runs.
    co_return std::nullopt;
}

std::optional<CheckVersionResponse> VersionCheckNotifier::response() const {
    // An absent value and a value holding none both read as none.
    return state().value().value_or(std::nullopt);
}

QCoro::Task<std::optional<CheckVersionResponse>> VersionCheckNotifier::checkVersion(VersionCheckTrigger trigger) {
    // Set before the fetch, so observers notified during this check read its trigger.
    isManualCheck_ = trigger == VersionCheckTrigger::manual;
    // Automatic checks fail silently; only a manual check shows the error toast.
    const ActionOptions options{.errorToast = isManualCheck_ ? Toast::show : Toast::suppress};
    auto fetch = [this, options]() -> QCoro::Task<std::optional<CheckVersionResponse>> {
        auto action = [this] { return fetchVersion(); };
        co_return co_await runAction<std::optional<CheckVersionResponse>>(action, QStringLiteral("版本检查"), options);
    };
    co_await guardState(fetch);
    // A failed check returns none, even when response() still carries an earlier answer.
    if (state().hasError())
        co_return std::nullopt;
    co_return response();
}

QCoro::Task<std::optional<CheckVersionResponse>> VersionCheckNotifier::fetchVersion() {
    // Sends the running app's version and the device's platform identifier.
    co_return co_await repository_.checkVersion(device_.appVersion, device_.platformIdentifier());
}

} // namespace tavo
