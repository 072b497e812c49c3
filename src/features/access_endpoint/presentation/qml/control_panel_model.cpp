#include "features/access_endpoint/presentation/qml/control_panel_model.h"

#include "app/app_container.h"
#include "app/my_app.h"
#include "features/access_endpoint/presentation/endpoint_tap_rules.h"
#include "features/access_endpoint/presentation/speed_text.h"

#include <QDateTime>

namespace tavo {

ControlPanelModel::ControlPanelModel(QObject* parent) : QObject(parent) {
    pollTimer_.setInterval(pollInterval);
    connect(&pollTimer_, &QTimer::timeout, this, [this] {
        if (AppContainer* c = container())
            c->vpnNotifier.requestStats();
    });
}

void ControlPanelModel::setApp(MyApp* app) {
    if (app_ == app)
        return;
    app_ = app;
    Q_EMIT appChanged();
    if (!app_)
        return;
    connect(app_, &MyApp::startedChanged, this, &ControlPanelModel::attach);
    attach();
}

void ControlPanelModel::setActive(bool active) {
    if (active_ == active)
        return;
    active_ = active;
    Q_EMIT activeChanged();
    updatePolling();
}

AppContainer* ControlPanelModel::container() const {
    return app_ ? app_->container() : nullptr;
}

void ControlPanelModel::attach() {
    AppContainer* c = container();
    if (!c || attached_)
        return;
    attached_ = true;
    connect(&c->vpnNotifier, &StateNotifierBase::stateChanged, this, &ControlPanelModel::followState);
    followState();
}

void ControlPanelModel::followState() {
    const vpn::VpnState next = container()->vpnNotifier.state();
    if (next == state_)
        return;
    face_ = ConnectButtonFace::of(next, state_);
    state_ = next;
    Q_EMIT stateChanged();
    updatePolling();
}

void ControlPanelModel::updatePolling() {
    AppContainer* c = container();
    const bool poll = c && isConnected() && active_;
    if (!isConnected() && (meter_.uploadKbps() != 0 || meter_.downloadKbps() != 0)) {
        meter_.reset();
        Q_EMIT speedChanged();
    } else if (!isConnected()) {
        meter_.reset();
    }
    if (!poll) {
        pollTimer_.stop();
        disconnect(statsSubscription_);
        return;
    }
    if (pollTimer_.isActive())
        return;
    statsSubscription_ =
        connect(&c->vpn.adapter(), &vpn::VpnAdapter::statisticsStream, this, &ControlPanelModel::onStats);
    c->vpnNotifier.requestStats();
    pollTimer_.start();
}

void ControlPanelModel::onStats(const vpn::VpnStats& stats) {
    meter_.add(stats, QDateTime::currentDateTime());
    Q_EMIT speedChanged();
}

QString ControlPanelModel::uploadValue() const {
    return SpeedText::of(meter_.uploadKbps()).value;
}
QString ControlPanelModel::uploadUnit() const {
    return SpeedText::of(meter_.uploadKbps()).unit;
}
QString ControlPanelModel::downloadValue() const {
    return SpeedText::of(meter_.downloadKbps()).value;
}
QString ControlPanelModel::downloadUnit() const {
    return SpeedText::of(meter_.downloadKbps()).unit;
}

void ControlPanelModel::tapConnect() {
    runTap();
}

QCoro::Task<void> ControlPanelModel::runTap() {
    AppContainer* c = container();
    if (!c)
        co_return;
    const auto selected =
        c->accessEndpoints.state().value() ? c->accessEndpoints.state().value()->selectedEndpoint() : std::nullopt;
    switch (connectTapAction(state_, selected ? EndpointSelection::some : EndpointSelection::none)) {
    case ConnectTapAction::warnConnecting:
        c->toast.warning(QStringLiteral("正在连接中，请稍候..."));
        co_return;
    case ConnectTapAction::disconnect:
        co_await c->vpnNotifier.disconnect();
        co_return;
    case ConnectTapAction::warnNoSelection:
        c->toast.warning(QStringLiteral("请先选择一个网络接入点"), std::nullopt, ToastAlignment::bottomCenter);
        co_return;
    case ConnectTapAction::connect:
        co_await c->vpnNotifier.connect(selected->endpointId);
        co_return;
    }
}

} // namespace tavo
