#pragma once

#include "core/vpn/domain/entities/vpn_state.h"
#include "core/vpn/domain/entities/vpn_stats.h"
#include "features/access_endpoint/presentation/connect_button_face.h"
#include "features/access_endpoint/presentation/traffic_statistics_poller.h"

#include "core/vpn/domain/adapters/vpn_adapter.h"
#include "features/access_endpoint/application/access_endpoints_notifier.h"
#include "features/access_endpoint/application/vpn_notifier.h"
#include "shared/toast/app_toast.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace tavo {

// The control panel at the bottom of the endpoints screen: the connect button's face and what a
// tap on it does, and the status card's speeds. While connected and shown it asks the engine for
// its counters every 2 s; hidden (window closed to the tray) it asks nothing, so a connected app
// in the background costs no CPU.
class ControlPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::VpnNotifier* vpn READ vpn WRITE setVpn NOTIFY inputsChanged)
    Q_PROPERTY(tavo::vpn::VpnAdapter* vpnAdapter READ vpnAdapter WRITE setVpnAdapter NOTIFY inputsChanged)
    Q_PROPERTY(tavo::AccessEndpointsNotifier* accessEndpoints MEMBER endpoints_ NOTIFY inputsChanged)
    Q_PROPERTY(tavo::AppToast* toast MEMBER toast_ NOTIFY inputsChanged)
    // Set by the screen: the panel is on screen in a shown window.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool connected READ isConnected NOTIFY stateChanged)
    Q_PROPERTY(QString label READ label NOTIFY stateChanged)
    Q_PROPERTY(bool green READ isGreen NOTIFY stateChanged)
    Q_PROPERTY(bool circling READ isCircling NOTIFY stateChanged)
    Q_PROPERTY(bool checkMark READ hasCheckMark NOTIFY stateChanged)
    Q_PROPERTY(QString uploadValue READ uploadValue NOTIFY speedChanged)
    Q_PROPERTY(QString uploadUnit READ uploadUnit NOTIFY speedChanged)
    Q_PROPERTY(QString downloadValue READ downloadValue NOTIFY speedChanged)
    Q_PROPERTY(QString downloadUnit READ downloadUnit NOTIFY speedChanged)
public:
    explicit ControlPanelModel(QObject* parent = nullptr);
    ~ControlPanelModel() override;

    VpnNotifier* vpn() const { return vpn_; }
    void setVpn(VpnNotifier* vpn);
    vpn::VpnAdapter* vpnAdapter() const { return adapter_; }
    void setVpnAdapter(vpn::VpnAdapter* adapter);
    bool isActive() const { return active_; }
    void setActive(bool active);

    bool isConnected() const { return state_ == vpn::VpnState::connected; }
    QString label() const { return face_.label; }
    bool isGreen() const { return face_.colour == ConnectButtonColour::green; }
    bool isCircling() const { return face_.animation == ConnectButtonAnimation::circling; }
    bool hasCheckMark() const { return face_.checkMark; }
    double uploadKbps() const { return poller_ ? poller_->uploadKbps() : 0; }
    double downloadKbps() const { return poller_ ? poller_->downloadKbps() : 0; }
    QString uploadValue() const;
    QString uploadUnit() const;
    QString downloadValue() const;
    QString downloadUnit() const;

    Q_INVOKABLE void tapConnect();

Q_SIGNALS:
    void inputsChanged();
    void activeChanged();
    void stateChanged();
    void speedChanged();

private:
    // The speeds are polled once the connection and its engine are both known.
    void makePoller();
    void followState();
    QCoro::Task<void> runTap();

    QPointer<VpnNotifier> vpn_;
    QPointer<vpn::VpnAdapter> adapter_;
    QPointer<AccessEndpointsNotifier> endpoints_;
    QPointer<AppToast> toast_;
    bool active_ = false;
    vpn::VpnState state_ = vpn::VpnState::idle;
    ConnectButtonFace face_ = ConnectButtonFace::of(vpn::VpnState::idle, vpn::VpnState::idle);
    std::unique_ptr<TrafficStatisticsPoller> poller_;
};

} // namespace tavo
