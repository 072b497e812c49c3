/*
 * Drives the meter. Every state or visibility change runs update. Unless the connection is up and
 * the panel shown, update stops the timer and drops the statistics subscription. Otherwise it
 * subscribes to the adapter's stream, asks once and starts the timer, which only requests samples.
 */
#include "features/access_endpoint/presentation/traffic_statistics_poller.h"

#include "features/access_endpoint/application/vpn_notifier.h"

#include <QDateTime>

namespace tavo {

TrafficStatisticsPoller::TrafficStatisticsPoller(VpnNotifier& vpn, vpn::VpnAdapter& adapter,
                                                 std::chrono::milliseconds interval)
    : vpn_(vpn), adapter_(adapter) {
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, [this] { vpn_.requestStats(); });
    connect(&vpn_, &StateNotifierBase::stateChanged, this, &TrafficStatisticsPoller::update);
    update();
}

void TrafficStatisticsPoller::setVisibility(Visibility visibility) {
    if (visibility_ == visibility)
        return;
    visibility_ = visibility;
    update();
}

void TrafficStatisticsPoller::update() {
    const bool connected = vpn_.state() == vpn::VpnState::connected;
    // speedChanged is emitted only when non-zero speeds drop to 0. The reset below also clears the
    // previous sample.
    if (!connected && (meter_.uploadKbps() != 0 || meter_.downloadKbps() != 0)) {
        meter_.reset();
        Q_EMIT speedChanged();
    }
    if (!connected)
        meter_.reset();
    if (!connected || visibility_ == Visibility::hidden) {
        timer_.stop();
        disconnect(subscription_);
        return;
    }
    // A running timer means the subscription already exists, so returning avoids a second
    // connection.
    if (timer_.isActive())
        return;
    subscription_ = connect(&adapter_, &vpn::VpnAdapter::statisticsStream, this, &TrafficStatisticsPoller::onStats);
    vpn_.requestStats();
    timer_.start();
}

void TrafficStatisticsPoller::onStats(const vpn::VpnStats& stats) {
    meter_.add(stats, QDateTime::currentDateTime());
    Q_EMIT speedChanged();
}

} // namespace tavo
