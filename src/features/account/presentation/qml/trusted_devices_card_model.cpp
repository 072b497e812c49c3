#include "features/account/presentation/qml/trusted_devices_card_model.h"

#include "app/app_container.h"
#include "app/my_app.h"
#include "core/logging/app_logger.h"
#include "features/account/presentation/trusted_device_row.h"
#include "features/account/presentation/trusted_devices_card_error.h"

#include <QVariantMap>

namespace tavo {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("TrustedDevicesCard"));
}

} // namespace

TrustedDevicesCardModel::~TrustedDevicesCardModel() {
    if (AppContainer* c = container(); c && viewing_)
        c->trustedDevices.removeViewer();
}

QObject* TrustedDevicesCardModel::app() const {
    return app_;
}

void TrustedDevicesCardModel::setApp(QObject* app) {
    auto* myApp = qobject_cast<MyApp*>(app);
    if (myApp == app_ || viewing_)
        return;
    app_ = myApp;
    if (AppContainer* c = container()) {
        connect(&c->trustedDevices, &StateNotifierBase::stateChanged, this, &TrustedDevicesCardModel::changed);
        viewing_ = true;
        c->trustedDevices.addViewer();
    }
    Q_EMIT appChanged();
    Q_EMIT changed();
}

AppContainer* TrustedDevicesCardModel::container() const {
    return app_ ? app_->container() : nullptr;
}

QString TrustedDevicesCardModel::form() const {
    const AppContainer* c = container();
    if (!c || c->trustedDevices.state().isLoading())
        return QStringLiteral("loading");
    return c->trustedDevices.state().hasError() ? QStringLiteral("error") : QStringLiteral("data");
}

QVariantList TrustedDevicesCardModel::rows() const {
    const AppContainer* c = container();
    if (!c || !c->trustedDevices.state().hasData())
        return {};
    QVariantList list;
    for (const TrustedDeviceRow& row : TrustedDeviceRow::rows(*c->trustedDevices.state().value())) {
        list.append(QVariantMap{{QStringLiteral("deviceId"), row.deviceId},
                                {QStringLiteral("image"), row.image},
                                {QStringLiteral("displayName"), row.displayName},
                                {QStringLiteral("isCurrent"), row.isCurrent},
                                {QStringLiteral("description"), row.description},
                                {QStringLiteral("lastSeen"), row.lastSeen}});
    }
    return list;
}

QString TrustedDevicesCardModel::errorTitle() const {
    const AppContainer* c = container();
    if (!c || !c->trustedDevices.state().hasError())
        return {};
    return TrustedDevicesCardError::resolve(c->trustedDevices.state().error()).title;
}

QString TrustedDevicesCardModel::errorDescription() const {
    const AppContainer* c = container();
    if (!c || !c->trustedDevices.state().hasError())
        return {};
    return TrustedDevicesCardError::resolve(c->trustedDevices.state().error()).description;
}

void TrustedDevicesCardModel::retry() {
    if (AppContainer* c = container())
        c->trustedDevices.refreshDevices();
}

void TrustedDevicesCardModel::removeDevice(const QString& deviceId) {
    _removeDevice(deviceId);
}

QCoro::Task<void> TrustedDevicesCardModel::_removeDevice(QString deviceId) {
    AppContainer* c = container();
    if (!c)
        co_return;
    for (const TrustedDevice& device : c->trustedDevices.state().value().value_or(TrustedDevices{}).devices)
        if (device.deviceId == deviceId)
            logger().debug(QStringLiteral("删除设备: ") + device.toString());
    QPointer<MyApp> app = app_;
    const std::optional<bool> answer = co_await showAppConfirmationDialog(
        *app->confirmation(), QStringLiteral("提示"), QStringLiteral("确定删除此授信设备吗？"), QStringLiteral("确定"),
        BarrierDismissible::no);
    if (answer != true || !app || !app->container())
        co_return;
    co_await app->container()->trustedDevices.removeTrustedDevice(deviceId);
}

} // namespace tavo
