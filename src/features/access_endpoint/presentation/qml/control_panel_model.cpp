/*
 * Backs the connect button and the status card. It mirrors the connection notifier's state into a
 * button face. It owns a traffic poller that exists only while both the notifier and the adapter
 * are set, and is rebuilt when either changes. The active flag reaches the poller as shown or
 * hidden, and the speeds read 0 while there is no poller.
 */
#include "features/access_endpoint/presentation/qml/control_panel_model.h"

#include "core/logging/step_trace.h"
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

void ControlPanelModel::setVpn(VpnNotifier* vpn) {
    if (vpn_ == vpn)
        return;
    if (vpn_)
        disconnect(vpn_, nullptr, this, nullptr);
    vpn_ = vpn;
    if (vpn_)
        connect(vpn_, &StateNotifierBase::stateChanged, this, &ControlPanelModel::followState);
    // The poller holds references to both inputs, so it is rebuilt on every change.
    makePoller();
    Q_EMIT inputsChanged();
    followState();
}

void ControlPanelModel::setVpnAdapter(vpn::VpnAdapter* adapter) {
    if (adapter_ == adapter)
        return;
    adapter_ = adapter;
    makePoller();
    Q_EMIT inputsChanged();
}

void ControlPanelModel::makePoller() {
    // The old poller is destroyed first, dropping its connections and timer before a new one
    // exists.
    poller_.reset();
    if (vpn_ && adapter_) {
        poller_ = std::make_unique<TrafficStatisticsPoller>(*vpn_, *adapter_);
        connect(poller_.get(), &TrafficStatisticsPoller::speedChanged, this, &ControlPanelModel::speedChanged);
        poller_->setVisibility(visibilityOf(active_));
    }
    // Emitted even without a poller, so the shown speeds fall back to 0.
    Q_EMIT speedChanged();
}

void ControlPanelModel::setActive(bool active) {
    if (active_ == active)
        return;
    active_ = active;
    Q_EMIT activeChanged();
    if (poller_)
        poller_->setVisibility(visibilityOf(active_));
}

void ControlPanelModel::followState() {
    const vpn::VpnState next = vpn_ ? vpn_->state() : vpn::VpnState::idle;
    // Unchanged states are skipped, so the previous state passed to the face always differs from
    // the new one.
    if (next == state_)
        return;
    // The face depends on the transition, not only on the new state, and on whether a check after
    // wake is running.
    face_ = ConnectButtonFace::of(next, state_,
                                  vpn_ && vpn_->isCheckingAfterWake() ? SessionCheck::afterWake : SessionCheck::none);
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
    trace::step("tap");
    runTap();
}

QCoro::Task<void> ControlPanelModel::runTap() {
    if (!vpn_ || !endpoints_)
        co_return;
    const auto& list = endpoints_->state().value();
    const auto selected = list ? list->selectedEndpoint() : std::nullopt;
    // Uses the cached state_, which is what the button shows, rather than a fresh read.
    switch (connectTapAction(state_, selected ? EndpointSelection::some : EndpointSelection::none)) {
    case ConnectTapAction::warnConnecting:
        if (toast_)
            toast_->warning(QStringLiteral("正在连接中，请稍候..."));
        co_return;
    case ConnectTapAction::disconnect:
        co_await vpn_->disconnect();
        co_return;
    case ConnectTapAction::warnNoSelection:
        if (toast_)
            toast_->warning(QStringLiteral("请先选择一个网络接入点"), std::nullopt, ToastAlignment::bottomCenter);
        co_return;
    case ConnectTapAction::connect:
        // selected is set here, because connect is only chosen with EndpointSelection::some.
        co_await vpn_->connect(selected->endpointId);
        co_return;
    }
}

} // namespace tavo
