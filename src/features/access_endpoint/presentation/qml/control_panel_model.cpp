#include "features/access_endpoint/presentation/qml/control_panel_model.h"

#include "app/app_container.h"
#include "app/my_app.h"
#include "features/access_endpoint/presentation/endpoint_tap_rules.h"
#include "features/access_endpoint/presentation/speed_text.h"

namespace tavo {

namespace {
TrafficStatisticsPoller::Visibility visibilityOf(bool active) {
    return active ? TrafficStatisticsPoller::Visibility::shown : TrafficStatisticsPoller::Visibility::hidden;
}
} // namespace

ControlPanelModel::ControlPanelModel(QObject* parent) : QObject(parent) {}

ControlPanelModel::~ControlPanelModel() = default;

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
    if (poller_)
        poller_->setVisibility(visibilityOf(active_));
}

AppContainer* ControlPanelModel::container() const {
    return app_ ? app_->container() : nullptr;
}

void ControlPanelModel::attach() {
    AppContainer* c = container();
    if (!c || attached_)
        return;
    attached_ = true;
    poller_ = std::make_unique<TrafficStatisticsPoller>(c->vpnNotifier, c->vpn.adapter());
    connect(poller_.get(), &TrafficStatisticsPoller::speedChanged, this, &ControlPanelModel::speedChanged);
    poller_->setVisibility(visibilityOf(active_));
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
}

QString ControlPanelModel::uploadValue() const {
    return SpeedText::of(uploadKbps()).value;
}
QString ControlPanelModel::uploadUnit() const {
    return SpeedText::of(uploadKbps()).unit;
}
QString ControlPanelModel::downloadValue() const {
    return SpeedText::of(downloadKbps()).value;
}
QString ControlPanelModel::downloadUnit() const {
    return SpeedText::of(downloadKbps()).unit;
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
