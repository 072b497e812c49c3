#pragma once

#include "features/access_endpoint/presentation/traffic_speed_meter.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace tavo {

class VpnNotifier;
namespace vpn {
class VpnAdapter;
}

// The control panel's statistics: while the connection is up and the panel is on screen, asks
// the engine for its counters at once and then every interval, and turns the samples into
// speeds. A panel that is not shown (the window closed to the tray) asks nothing, so a
// connected app in the background stays idle; the speeds return to 0 when the connection ends.
class TrafficStatisticsPoller : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{2000};
    enum class Visibility { shown, hidden };

    TrafficStatisticsPoller(VpnNotifier& vpn, vpn::VpnAdapter& adapter,
                            std::chrono::milliseconds interval = defaultInterval);

    void setVisibility(Visibility visibility);
    double uploadKbps() const { return meter_.uploadKbps(); }
    double downloadKbps() const { return meter_.downloadKbps(); }

Q_SIGNALS:
    void speedChanged();

private:
    void update();
    void onStats(const vpn::VpnStats& stats);

    VpnNotifier& vpn_;
    vpn::VpnAdapter& adapter_;
    Visibility visibility_ = Visibility::hidden;
    TrafficSpeedMeter meter_;
    QTimer timer_;
    QMetaObject::Connection subscription_;
};

} // namespace tavo
