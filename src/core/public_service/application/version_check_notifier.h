#pragma once

#include "core/public_service/domain/entities/check_version_response.h"
#include "core/state/async_notifier.h"
#include "shared/mixins/notifier_guard_mixin.h"

#include <optional>

namespace tavo {

class PublicServiceRepository;
struct DeviceInfo;

// Who asked for a version check: start-up (silent on failure) or the user (toasts).
enum class VersionCheckTrigger { automatic, manual };

// The latest answer of the backend's version check; none until the first check completes.
// VersionCheckObserver turns each new answer into the upgrade dialog or a toast.
class VersionCheckNotifier : public AsyncNotifier<std::optional<CheckVersionResponse>>, private NotifierGuardMixin {
    Q_OBJECT
public:
    VersionCheckNotifier(StateContainer& container, PublicServiceRepository& repository, const DeviceInfo& device,
                         ActivitySink& activity, AppToast& toast);

    // Asks the backend; the answer of this check, or none when it failed.
    QCoro::Task<std::optional<CheckVersionResponse>> checkVersion(VersionCheckTrigger trigger);

    bool isManualCheck() const { return isManualCheck_; }
    // The answer the state holds or carries along, if any.
    std::optional<CheckVersionResponse> response() const;

protected:
    QCoro::Task<std::optional<CheckVersionResponse>> build() override;

private:
    QCoro::Task<std::optional<CheckVersionResponse>> fetchVersion();

    PublicServiceRepository& repository_;
    const DeviceInfo& device_;
    bool isManualCheck_ = false;
};

} // namespace tavo
