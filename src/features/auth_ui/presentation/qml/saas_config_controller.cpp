/*
 * Backs the hidden server-address dialog. Timed logo taps open it with the endpoint and TLS flag
 * then in force. save writes a trimmed, non-empty endpoint back through resetGrpcConfig and closes
 * the dialog.
 */
#include "saas_config_controller.h"

namespace tavo {

SaasConfigController::SaasConfigController(QObject* parent) : QObject(parent) {
    // Started once, so the tap counter receives milliseconds since construction.
    clock_.start();
}

void SaasConfigController::tapLogo() {
    if (taps_.tap(clock_.elapsed()))
        showDialog();
}

void SaasConfigController::showDialog() {
    if (!appConfig_)
        return;
    const GrpcConfig config = appConfig_->state().grpcConfig;
    endpoint_ = config.endpoint;
    useTls_ = config.useTls;
    // setOpen always emits openChanged, so the endpoint bindings, which share that signal, pick up
    // the values just read.
    open_ = false;
    setOpen(true);
}

QString SaasConfigController::validate(const QString& endpoint) {
    // Trimming first makes a whitespace-only address count as empty.
    return endpoint.trimmed().isEmpty() ? QStringLiteral("地址不能为空") : QString();
}

bool SaasConfigController::save(const QString& endpoint, bool useTls) {
    // On a rejected address the dialog stays open and nothing is written.
    if (!appConfig_ || !validate(endpoint).isEmpty())
        return false;
    GrpcConfig config = appConfig_->state().grpcConfig;
    config.endpoint = endpoint.trimmed();
    config.useTls = useTls;
    appConfig_->resetGrpcConfig(config);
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
