#include "features/access_endpoint/presentation/qml/access_endpoints_page_model.h"

#include "app/app_container.h"
#include "app/my_app.h"
#include "features/access_endpoint/presentation/endpoint_grid_layout.h"
#include "features/access_endpoint/presentation/endpoint_tap_rules.h"
#include "features/access_endpoint/presentation/signal_level.h"
#include "shared/exceptions/error_message.h"

namespace tavo {

namespace {
const QString switchTitle = QStringLiteral("提示");
const QString switchText = QStringLiteral("当前连接已建立，切换接入点将中断当前连接，确定切换吗？");
const QString connectingWarning = QStringLiteral("正在连接中，请稍候...");
} // namespace

void AccessEndpointsPageModel::setApp(MyApp* app) {
    if (app_ == app)
        return;
    app_ = app;
    Q_EMIT appChanged();
    if (!app_)
        return;
    connect(app_, &MyApp::startedChanged, this, &AccessEndpointsPageModel::attach);
    attach();
}

AppContainer* AccessEndpointsPageModel::container() const {
    return app_ ? app_->container() : nullptr;
}

void AccessEndpointsPageModel::attach() {
    AppContainer* c = container();
    if (!c || attached_)
        return;
    attached_ = true;
    connect(&c->accessEndpoints, &StateNotifierBase::stateChanged, this, &AccessEndpointsPageModel::changed);
    c->accessEndpoints.start();
    Q_EMIT changed();
}

QString AccessEndpointsPageModel::view() const {
    AppContainer* c = container();
    if (!c)
        return QStringLiteral("loading");
    const auto& state = c->accessEndpoints.state();
    if (state.isLoading())
        return QStringLiteral("loading");
    if (state.hasError())
        return QStringLiteral("error");
    const AccessEndpoints& list = *state.value();
    if (list.error)
        return QStringLiteral("error");
    return list.endpoints.isEmpty() ? QStringLiteral("empty") : QStringLiteral("grid");
}

QString AccessEndpointsPageModel::errorText() const {
    AppContainer* c = container();
    if (!c)
        return {};
    const auto& state = c->accessEndpoints.state();
    if (state.hasError())
        return resolveErrorMessage(state.error()).description;
    if (state.hasData() && state.value()->error)
        return *state.value()->error;
    return {};
}

QVariantList AccessEndpointsPageModel::endpoints() const {
    AppContainer* c = container();
    if (!c || !c->accessEndpoints.state().value())
        return {};
    const AccessEndpoints& list = *c->accessEndpoints.state().value();
    QVariantList cards;
    for (const AccessEndpoint& e : list.endpoints) {
        std::optional<qint64> latency;
        if (list.endpointLatencyMap.contains(e.endpointId))
            latency = list.endpointLatencyMap.value(e.endpointId);
        cards.append(QVariantMap{
            {QStringLiteral("endpointId"), e.endpointId},
            {QStringLiteral("title"), e.displayName()},
            {QStringLiteral("siteName"), e.siteName},
            {QStringLiteral("location"), e.locationDescription()},
            {QStringLiteral("latency"), latency.value_or(-1)},
            {QStringLiteral("level"), signalLevelForLatency(latency)},
            {QStringLiteral("selected"), list.selectedEndpointId == e.endpointId},
        });
    }
    return cards;
}

QVariantMap AccessEndpointsPageModel::gridLayout(double availableWidth) const {
    const EndpointGridLayout layout = EndpointGridLayout::forWidth(availableWidth);
    return {{QStringLiteral("columns"), layout.columns},
            {QStringLiteral("cardWidth"), layout.cardWidth},
            {QStringLiteral("cardHeight"), layout.cardHeight},
            {QStringLiteral("spacing"), EndpointGridLayout::spacing}};
}

void AccessEndpointsPageModel::tapEndpoint(const QString& endpointId) {
    runTap(endpointId);
}

QCoro::Task<void> AccessEndpointsPageModel::runTap(QString endpointId) {
    AppContainer* c = container();
    if (!c)
        co_return;
    const auto& list = c->accessEndpoints.state().value();
    const bool selected = list && list->selectedEndpointId == endpointId;
    switch (cardTapAction(c->vpnNotifier.state(), selected ? CardSelection::selected : CardSelection::unselected)) {
    case CardTapAction::ignore:
        co_return;
    case CardTapAction::warnConnecting:
        c->toast.warning(connectingWarning);
        co_return;
    case CardTapAction::confirmSwitch: {
        QPointer<AccessEndpointsPageModel> alive(this);
        const std::optional<bool> answer = co_await showAppConfirmationDialog(
            *app_->confirmation(), switchTitle, switchText, QStringLiteral("确定"), BarrierDismissible::no);
        if (!alive || answer != true)
            co_return;
        co_await c->vpnNotifier.disconnect();
        if (!alive)
            co_return;
        break;
    }
    case CardTapAction::select:
        break;
    }
    co_await c->accessEndpoints.probeLatencyForEndpoint(endpointId);
    // The list may have been reloaded meanwhile: select only an endpoint that is still listed.
    if (const auto endpoint = c->accessEndpoints.findEndpointById(endpointId))
        c->accessEndpoints.selectEndpoint(*endpoint);
}

void AccessEndpointsPageModel::refresh() {
    runRefresh();
}

QCoro::Task<void> AccessEndpointsPageModel::runRefresh() {
    AppContainer* c = container();
    if (!c || refreshing_)
        co_return;
    QPointer<AccessEndpointsPageModel> alive(this);
    refreshing_ = true;
    Q_EMIT refreshingChanged();
    co_await c->accessEndpoints.refreshEndpoints();
    if (!alive)
        co_return;
    refreshing_ = false;
    Q_EMIT refreshingChanged();
}

void AccessEndpointsPageModel::retry() {
    if (AppContainer* c = container())
        c->accessEndpoints.invalidate();
}

} // namespace tavo
