/*
 * Exposes a trusted-device notifier's state to QML as a form name, row maps and error texts, and
 * forwards retry and removal. Binding a notifier connects its stateChanged to changed and
 * registers this model as a viewer. The viewer is released when the notifier is replaced or the
 * model is destroyed. Every property re-reads the notifier's current state. Removal is a coroutine
 * that asks for confirmation before calling the notifier.
 */
#include "features/account/presentation/qml/trusted_devices_card_model.h"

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

// Balances the addViewer made in setTrustedDevices; the QPointer is null if the notifier is
// already gone, and then nothing is released.
TrustedDevicesCardModel::~TrustedDevicesCardModel() {
    if (devices_)
        devices_->removeViewer();
}

void TrustedDevicesCardModel::setTrustedDevices(TrustedDeviceNotifier* devices) {
    if (devices_ == devices)
        return;
    if (devices_) {
        // Dropping the old notifier's connections to this model before switching keeps its later
        // state changes from firing changed here.
        disconnect(devices_, nullptr, this, nullptr);
        devices_->removeViewer();
    }
    devices_ = devices;
    if (devices_) {
        connect(devices_, &StateNotifierBase::stateChanged, this, &TrustedDevicesCardModel::changed);
        devices_->addViewer();
    }
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

QString TrustedDevicesCardModel::form() const {
    // Having no notifier reads as loading, so the card stays in its loading form until QML binds
    // one.
    if (!devices_ || devices_->state().isLoading())
        return QStringLiteral("loading");
    return devices_->state().hasError() ? QStringLiteral("error") : QStringLiteral("data");
}

QVariantList TrustedDevicesCardModel::rows() const {
    if (!devices_ || !devices_->state().hasData())
        return {};
    QVariantList list;
    // Rows are rebuilt on every read with the current time as the default, so the last-seen texts
    // are computed at the moment the property is read.
    for (const TrustedDeviceRow& row : TrustedDeviceRow::rows(*devices_->state().value())) {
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
    if (!devices_ || !devices_->state().hasError())
        return {};
    return TrustedDevicesCardError::resolve(devices_->state().error()).title;
}

QString TrustedDevicesCardModel::errorDescription() const {
    if (!devices_ || !devices_->state().hasError())
        return {};
    return TrustedDevicesCardError::resolve(devices_->state().error()).description;
}

void TrustedDevicesCardModel::retry() {
    if (devices_)
        devices_->refreshDevices();
}

void TrustedDevicesCardModel::removeDevice(const QString& deviceId) {
    // The returned task is dropped: the coroutine runs on its own and QML gets no result.
    _removeDevice(deviceId);
}

QCoro::Task<void> TrustedDevicesCardModel::_removeDevice(QString deviceId) {
    if (!devices_ || !confirmation_)
        co_return;
    for (const TrustedDevice& device : devices_->state().value().value_or(TrustedDevices{}).devices)
        if (device.deviceId == deviceId)
            logger().debug(QStringLiteral("删除设备: ") + device.toString());
    // Copied to a local so it can still be used after the await even if this model is destroyed
    // meanwhile; it turns null if the notifier itself goes.
    QPointer<TrustedDeviceNotifier> devices = devices_;
    const std::optional<bool> answer = co_await showAppConfirmationDialog(
        *confirmation_, QStringLiteral("提示"), QStringLiteral("确定删除此授信设备吗？"), QStringLiteral("确定"),
        BarrierDismissible::no);
    // Only an explicit true goes on; a dismissed dialog (no value) or false stops here.
    if (answer != true || !devices)
        co_return;
    co_await devices->removeTrustedDevice(deviceId);
}

} // namespace tavo
