/*
 * Builds the dependency container: the initializer list wires each holder to the services declared
 * before it, then the constructor body sets the back-references that could not be passed at
 * construction, reports unusable secure storage and starts the holders that load at once. The
 * destructor clears those back-references and unregisters the observer before members are
 * destroyed. dispose awaits the VPN engine's shutdown and belongs before destruction.
 */
#include "app/app_container.h"

#include "core/vpn/data/platform/desktop/daemon/tavo_daemon_manager.h"

#include <boxstore/box_store.h>

namespace tavo {

AppContainer::AppContainer(boxstore::BoxStore& store, StartupServices startup, RetryPolicy retryPolicy)
    : state(retryPolicy), activityLocalDataSource(store.box(ActivityLocalDataSource::boxName)),
      activityRepository(activityLocalDataSource), activities(state, activityRepository, activityRecorder, toast),
      settingsChannel(std::move(startup.settingsChannel)), launchAtStartup(*settingsChannel),
      settingsLocalDataSource(store.box(AppSettingsLocalDataSource::boxName)),
      settingsRepository(settingsLocalDataSource),
      settings(state, settingsRepository, launchAtStartup, activityRecorder, toast),
      deviceInfo(std::move(startup.deviceInfo)), secureStorage(startup.secureStorage),
      deviceInfoService(startup.deviceInfoService), appConfig(state, activityRecorder, toast), grpcChannel(appConfig),
      callOptions(deviceInfo, deviceInfoService.getAcceptLanguage()),
      authClient(grpcChannel, authInterceptor, loggingInterceptor),
      networkSiteClient(grpcChannel, authInterceptor, loggingInterceptor, callOptions),
      userClient(grpcChannel, authInterceptor, loggingInterceptor, callOptions),
      trustedDeviceClient(grpcChannel, authInterceptor, loggingInterceptor, callOptions),
      publicClient(grpcChannel, loggingInterceptor, callOptions), authLocalDataSource(secureStorage),
      authRepository(authClient, authLocalDataSource, deviceInfoService, callOptions, grpcErrorMapper),
      auth(state, authRepository, activityRecorder, toast, std::move(startup.preloadedAuthInfo)),
      daemonChannel(std::move(startup.daemonChannel)), vpn({.daemonChannel = daemonChannel}),
      accessEndpointRepository(networkSiteClient, grpcErrorMapper),
      vpnNotifier(state, vpn.adapter(), accessEndpointRepository, settings, activityRecorder, toast),
      accessEndpoints(state, auth, accessEndpointRepository, vpnNotifier, activityRecorder, toast),
      publicServiceRepository(publicClient, grpcErrorMapper),
      loginHistoryLocalDataSource(store.box(LoginHistoryLocalDataSource::boxName)),
      loginHistoryRepository(loginHistoryLocalDataSource),
      loginHistory(state, loginHistoryRepository, activityRecorder, toast),
      userAgreement(state, publicServiceRepository, AgreementKind::userAgreement),
      privacyAgreement(state, publicServiceRepository, AgreementKind::privacyPolicy),
      versionCheck(state, publicServiceRepository, deviceInfo, activityRecorder, toast),
      versionCheckObserver(versionCheck, settings, publicService, toast),
      notificationSettingRepository(store.box(AppSettingsLocalDataSource::boxName)),
      notificationSetting(state, notificationSettingRepository, activityRecorder, toast),
      accountRepository(userClient, grpcErrorMapper), account(state, auth, accountRepository, activityRecorder, toast),
      trustedDeviceRepository(trustedDeviceClient, grpcErrorMapper),
      trustedDevices(state, trustedDeviceRepository, activityRecorder, toast) {
    // activities is declared after activityRecorder, so the recorder can only be pointed at it
    // here, once both exist.
    activityRecorder.setNotifier(&activities);
    // auth is declared after authInterceptor and callOptions, so they get their session pointer
    // only now; the destructor clears it again.
    authInterceptor.setSession(&auth);
    callOptions.setAuthSession(&auth);
    // A static call on the manager class, so the channel is not handed to it through the vpn
    // member.
    vpn::TAVODaemonManager::setDefaultChannel(daemonChannel);
    // Told once, plainly: at start when start-up already found secure storage unusable, else when
    // a later write does.
    const auto tellMemoryOnly = [this](const QString& warning) {
        activityRecorder.warning(warning);
        toast.warning(QStringLiteral("登录状态不会被保存"), warning);
    };
    // Only one branch runs: a warning already known at start-up is told now, otherwise the same
    // lambda waits for a later failing write, which keeps the warning to one telling.
    if (auto warning = secureStorage.memoryOnlyWarning())
        tellMemoryOnly(*warning);
    else
        secureStorage.setOnMemoryOnly(tellMemoryOnly);
    // Only these holders start with the container; accessEndpoints, account and the two agreements
    // wait until a screen needs them.
    activities.start();
    settings.start();
    loginHistory.start();
    // The observer is added before versionCheck starts, so the result of the first check already
    // reaches it.
    state.addObserver(&versionCheckObserver);
    versionCheck.start();
    notificationSetting.start();
}

AppContainer::~AppContainer() {
    // Mirrors the addObserver in the constructor, so state holds no pointer to the observer once
    // it is destroyed.
    state.removeObserver(&versionCheckObserver);
    // `auth` goes before the interceptor and the call options that point at it.
    authInterceptor.setSession(nullptr);
    callOptions.setAuthSession(nullptr);
}

QCoro::Task<void> AppContainer::dispose() {
    co_await vpn.dispose();
}

} // namespace tavo
