#include "saas_config_controller.h"

#include "app/app_container.h"
#include "app/my_app.h"

namespace tavo {

SaasConfigController::SaasConfigController(QObject* parent) : QObject(parent) {
    clock_.start();
}

void SaasConfigController::setApp(MyApp* app) {
    if (app_ == app)
        return;
    app_ = app;
    Q_EMIT appChanged();
}

void SaasConfigController::tapLogo() {
    if (taps_.tap(clock_.elapsed()))
        showDialog();
}

void SaasConfigController::showDialog() {
    AppContainer* container = app_ ? app_->container() : nullptr;
    if (!container)
        return;
    const GrpcConfig config = container->appConfig.state().grpcConfig;
    endpoint_ = config.endpoint;
    useTls_ = config.useTls;
    open_ = false;
    setOpen(true);
}

QString SaasConfigController::validate(const QString& endpoint) {
    return endpoint.trimmed().isEmpty() ? QStringLiteral("地址不能为空") : QString();
}

bool SaasConfigController::save(const QString& endpoint, bool useTls) {
    AppContainer* container = app_ ? app_->container() : nullptr;
    if (!container || !validate(endpoint).isEmpty())
        return false;
    GrpcConfig config = container->appConfig.state().grpcConfig;
    config.endpoint = endpoint.trimmed();
    config.useTls = useTls;
    container->appConfig.resetGrpcConfig(config);
    setOpen(false);
    return true;
}

void SaasConfigController::cancel() {
    setOpen(false);
}

void SaasConfigController::setOpen(bool open) {
    open_ = open;
    Q_EMIT openChanged();
}

} // namespace tavo
