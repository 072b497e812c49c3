/*
 * Holds the account's trusted-device list as async state for whichever screens count themselves in
 * as viewers, loading it through the repository and dropping it when none remain. Each load runs
 * through runAction with both toasts suppressed and ends in TrustedDevices::loaded, which marks
 * the current device. A removal goes to the repository first and then prunes the held list
 * locally. The static helpers turn one device into the texts of its row.
 */
#include "features/account/application/trusted_device_notifier.h"

#include "core/logging/app_logger.h"
#include "features/account/domain/repositories/trusted_device_repository.h"

#include <QDateTime>

namespace tavo {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("TrustedDeviceNotifier"));
}

using State = AsyncValue<TrustedDevices>;

// This is 60,000,000; the LL keeps the product in 64 bits.
constexpr std::int64_t microsecondsPerMinute = 60LL * 1000 * 1000;

} // namespace

TrustedDeviceNotifier::TrustedDeviceNotifier(StateContainer& container, TrustedDeviceRepository& repository,
                                             ActivitySink& activity, AppToast& toast)
    : AsyncNotifier(container, QStringLiteral("TrustedDeviceNotifier")), NotifierGuardMixin(activity, toast),
      repository_(repository) {}

// The post-increment means only the move from zero viewers to one calls start().
void TrustedDeviceNotifier::addViewer() {
    if (viewers_++ == 0)
        start();
}

void TrustedDeviceNotifier::removeViewer() {
    // The zero check keeps an unmatched call from underflowing, and only the last viewer leaving
    // reaches discard().
    if (viewers_ == 0 || --viewers_ > 0)
        return;
    discard();
}

QCoro::Task<TrustedDevices> TrustedDeviceNotifier::build() {
    co_return co_await fetchTrustedDevices();
}

QCoro::Task<TrustedDevices> TrustedDeviceNotifier::fetchTrustedDevices() {
    auto list = [this]() -> QCoro::Task<QList<TrustedDevice>> {
        co_return co_await repository_.listMyTrustedDevices();
    };
    QList<TrustedDevice> devices =
        co_await runAction<QList<TrustedDevice>>(list, QStringLiteral("加载可信设备"),
                                                 {.successMessage = QStringLiteral("可信设备列表加载完成"),
                                                  .errorToast = Toast::suppress,
                                                  .successToast = Toast::suppress});
    logger().info(QStringLiteral("可信设备列表加载完成，设备数量: ") + QString::number(devices.size()));
    co_return TrustedDevices::loaded(std::move(devices));
}

QCoro::Task<void> TrustedDeviceNotifier::loadDevices() {
    // The loading state carries the current value along, so the previous list stays in the state
    // during the reload.
    setState(State::loading(state().value()));
    showInfo(QStringLiteral("正在加载可信设备列表..."));
    auto fetch = [this]() { return fetchTrustedDevices(); };
    co_await guardState(fetch);
}

QCoro::Task<bool> TrustedDeviceNotifier::removeTrustedDevice(QString deviceId) {
    // The current device is refused before any backend call, so no request is ever sent for it.
    if (state().value() && state().value()->isCurrentDevice(deviceId)) {
        showWarning(QStringLiteral("无法移除当前使用的设备"));
        co_return false;
    }
    auto remove = [this, deviceId]() -> QCoro::Task<void> { co_await repository_.removeTrustedDevice(deviceId); };
    // Any failure thrown out of runAction ends in false, and the held list is left as it was.
    try {
        co_await runAction<void>(remove, QStringLiteral("移除可信设备"),
                                 {.successMessage = QStringLiteral("已移除可信设备")});
    } catch (...) {
        co_return false;
    }
    // Success prunes the held list without a new fetch; with no loaded value there is nothing to
    // prune.
    if (state().value())
        setData(state().value()->removeDevice(deviceId));
    co_return true;
}

QString TrustedDeviceNotifier::formatDateTime(UtcInstant time, UtcInstant now) {
    // Integer division truncates: 119 seconds is 1 minute, and 90 minutes gives 1 hour. A time in
    // the future gives a negative count, which reads as the just-now text.
    const std::int64_t minutes = (now.microsecondsSinceEpoch() - time.microsecondsSinceEpoch()) / microsecondsPerMinute;
    if (minutes < 1)
        return QStringLiteral("刚刚");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" 分钟前");
    const std::int64_t hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral(" 小时前");
    const std::int64_t days = hours / 24;
    if (days < 7)
        return QString::number(days) + QStringLiteral(" 天前");
    // From seven days on the row shows the absolute UTC time; dividing the microseconds by 1000
    // gives the milliseconds Qt expects.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(time.microsecondsSinceEpoch() / 1000, Qt::UTC);
    return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString TrustedDeviceNotifier::getLocationFromIp(const QString& ip) {
    // Prefixes are matched in order and the first hit wins; anything unmatched, including an empty
    // address, gets the unknown-location text.
    if (ip.startsWith(QLatin1String("183.238")))
        return QStringLiteral("广东省东莞市");
    if (ip.startsWith(QLatin1String("192.168")))
        return QStringLiteral("本地网络");
    if (ip.startsWith(QLatin1String("10.")))
        return QStringLiteral("内部网络");
    return QStringLiteral("未知位置");
}

QString TrustedDeviceNotifier::getDeviceLocationInfo(const TrustedDevice& device) {
    return device.lastIpAddress + QStringLiteral(" (") + getLocationFromIp(device.lastIpAddress) + QLatin1Char(')');
}

QString TrustedDeviceNotifier::getDeviceDescription(const TrustedDevice& device) {
    return device.deviceModel + QStringLiteral("  |  ") + device.osVersion;
}

QString TrustedDeviceNotifier::getDeviceDisplayName(const TrustedDevice& device) {
    if (!device.deviceName.isEmpty() && device.deviceName != device.terminalName)
        return device.deviceName;
    return device.terminalName;
}

} // namespace tavo
