#pragma once

#include "core/auth/application/auth_notifier.h"
#include "core/auth/data/datasources/auth_local_datasource.h"
#include "core/auth/data/repositories/auth_repository_impl.h"
#include "core/config/app_config_notifier.h"
#include "core/desktop/launch_at_startup_service.h"
#include "core/device/device_info_service.h"
#include "core/network/grpc/channel/grpc_channel.h"
#include "core/network/grpc/clients/auth_service_client.h"
#include "core/network/grpc/clients/network_site_service_client.h"
#include "core/network/grpc/clients/public_service_client.h"
#include "core/network/grpc/clients/trusted_device_user_service_client.h"
#include "core/network/grpc/clients/user_service_client.h"
#include "core/network/grpc/interceptors/auth_interceptor.h"
#include "core/network/grpc/interceptors/logging_interceptor.h"
#include "core/network/grpc/mappers/grpc_error_mapper.h"
#include "core/network/grpc/options/call_options_service.h"
#include "core/public_service/application/agreement_document_notifier.h"
#include "core/public_service/application/version_check_notifier.h"
#include "core/public_service/application/version_check_observer.h"
#include "core/public_service/data/repositories/public_service_repository_impl.h"
#include "core/public_service/public_service.h"
#include "core/state/state_container.h"
#include "core/storage/secure_storage_service.h"
#include "core/vpn/adapters/vpn_adapter_provider.h"
#include "features/access_endpoint/application/access_endpoints_notifier.h"
#include "features/access_endpoint/application/vpn_notifier.h"
#include "features/access_endpoint/data/repositories/access_endpoint_repository_impl.h"
#include "features/account/application/account_notifier.h"
#include "features/account/application/trusted_device_notifier.h"
#include "features/account/data/repositories/account_repository_impl.h"
#include "features/account/data/repositories/trusted_device_repository_impl.h"
#include "features/auth_ui/application/login_history_notifier.h"
#include "features/auth_ui/data/datasources/login_history_local_data_source.h"
#include "features/auth_ui/data/repositories/login_history_repository_impl.h"
#include "features/logs/application/activities_notifier.h"
#include "features/logs/application/activity_recorder.h"
#include "features/logs/data/datasources/activity_local_data_source.h"
#include "features/logs/data/repositories/activity_repository_impl.h"
#include "features/settings/application/app_settings_notifier.h"
#include "features/settings/application/desktop_notification_setting_notifier.h"
#include "features/settings/data/datasources/app_settings_local_data_source.h"
#include "features/settings/data/repositories/app_settings_repository_impl.h"
#include "features/settings/data/repositories/desktop_notification_setting_repository.h"
#include "platform/host_channel.h"
#include "shared/entities/device_info.h"
#include "shared/toast/app_toast.h"

#include <memory>
#include <optional>

namespace tavo::boxstore {
class BoxStore;
}

namespace tavo {

// What start-up read before the container exists, and the host's platform channels.
struct StartupServices {
    SecureStorageService& secureStorage;
    DeviceInfoService& deviceInfoService;
    DeviceInfo deviceInfo;
    std::optional<AuthInfo> preloadedAuthInfo;
    std::unique_ptr<HostChannel> settingsChannel;
    std::shared_ptr<HostChannel> daemonChannel;
};

// The one dependency container: every state holder and shared service of the app, created at
// start-up over the opened boxes and kept until the process exits. Members are declared in
// dependency order, so each is built after what it uses and destroyed before it.
class AppContainer {
public:
    AppContainer(boxstore::BoxStore& store, StartupServices startup, RetryPolicy retryPolicy = {});
    ~AppContainer();

    // Ends a running VPN session and releases the engine; call before the container goes.
    QCoro::Task<void> dispose();
    // Tells the user when this run cannot keep the sign-in (secure storage unusable), once; call
    // when the screens can show it.
    void tellWhereSecretsAreKept();

    StateContainer state;
    AppToast toast;
    ActivityRecorder activityRecorder;

    ActivityLocalDataSource activityLocalDataSource;
    ActivityRepositoryImpl activityRepository;
    ActivitiesNotifier activities;

    std::unique_ptr<HostChannel> settingsChannel;
    LaunchAtStartupService launchAtStartup;

    AppSettingsLocalDataSource settingsLocalDataSource;
    AppSettingsRepositoryImpl settingsRepository;
    AppSettingsNotifier settings;

    // Backend access and sign-in.
    const DeviceInfo deviceInfo;
    SecureStorageService& secureStorage;
    DeviceInfoService& deviceInfoService;
    AppConfigNotifier appConfig;
    GrpcChannel grpcChannel;
    CallOptionsService callOptions;
    LoggingInterceptor loggingInterceptor;
    AuthInterceptor authInterceptor;
    GrpcExceptionMapper grpcErrorMapper;
    AuthServiceClient authClient;
    NetworkSiteServiceClient networkSiteClient;
    UserServiceClient userClient;
    TrustedDeviceUserServiceClient trustedDeviceClient;
    PublicServiceClient publicClient;
    AuthLocalDataSource authLocalDataSource;
    AuthRepositoryImpl authRepository;
    AuthNotifier auth;

    // The VPN engine and the host's daemon channel it (and its worker threads) call.
    std::shared_ptr<HostChannel> daemonChannel;
    vpn::VpnAdapterProvider vpn;

    // The endpoint list and connection control. The list is built when a screen first uses it
    // (accessEndpoints.start()), so nothing is loaded or warned about before sign-in.
    AccessEndpointRepositoryImpl accessEndpointRepository;
    VpnNotifier vpnNotifier;
    AccessEndpointsNotifier accessEndpoints;

    // The backend's public calls: the agreement documents and the version check.
    PublicServiceRepositoryImpl publicServiceRepository;

    // The sign-in screens: remembered identifiers and the two agreement documents (each fetched
    // when its page first needs it).
    LoginHistoryLocalDataSource loginHistoryLocalDataSource;
    LoginHistoryRepositoryImpl loginHistoryRepository;
    LoginHistoryNotifier loginHistory;
    AgreementDocumentNotifier userAgreement;
    AgreementDocumentNotifier privacyAgreement;

    // The version check: automatic from the splash, manual from the settings screen; the
    // observer (registered with `state`) opens the upgrade dialog through `publicService`.
    VersionCheckNotifier versionCheck;
    PublicService publicService;
    VersionCheckObserver versionCheckObserver;

    // The desktop-notification setting, beside the settings record in its box.
    DesktopNotificationSettingRepository notificationSettingRepository;
    DesktopNotificationSettingNotifier notificationSetting;

    // The account screen: the profile (fetched when first shown, again on every sign-in change)
    // and the trusted devices (while a screen shows them).
    AccountRepositoryImpl accountRepository;
    AccountNotifier account;
    TrustedDeviceRepositoryImpl trustedDeviceRepository;
    TrustedDeviceNotifier trustedDevices;
};

} // namespace tavo
