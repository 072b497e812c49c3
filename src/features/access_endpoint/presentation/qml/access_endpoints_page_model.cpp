/*
 * Backs the endpoints screen. It follows an endpoint-list notifier, rebuilds the card model on
 * each state change, and derives the view name and error text from that state. Taps and refreshes
 * run as coroutines that keep guarded pointers, because the page or its inputs may be destroyed
 * while a dialog, a disconnect or a latency probe is awaited. A selecting tap probes latency
 * first, then selects the endpoint only if the list still holds it.
 */
#include "features/access_endpoint/presentation/qml/access_endpoints_page_model.h"

#include "features/access_endpoint/presentation/endpoint_grid_layout.h"
#include "features/access_endpoint/presentation/endpoint_tap_rules.h"
#include "shared/exceptions/error_message.h"

namespace tavo {

namespace {
const QString switchTitle = QStringLiteral("提示");
const QString switchText = QStringLiteral("当前连接已建立，切换接入点将中断当前连接，确定切换吗？");
const QString connectingWarning = QStringLiteral("正在连接中，请稍候...");
} // namespace

// The old notifier's connections are dropped before switching, so its later changes stop
// rebuilding the cards. The final follow fills the cards at once instead of waiting for a change.
void AccessEndpointsPageModel::setAccessEndpoints(AccessEndpointsNotifier* endpoints) {
    if (endpoints_ == endpoints)
        return;
    if (endpoints_)
        disconnect(endpoints_, nullptr, this, nullptr);
    endpoints_ = endpoints;
    if (endpoints_) {
        connect(endpoints_, &StateNotifierBase::stateChanged, this, &AccessEndpointsPageModel::follow);
        endpoints_->start();
    }
    Q_EMIT inputsChanged();
    follow();
}

void AccessEndpointsPageModel::follow() {
    // With no notifier or no loaded value, the card list is emptied.
    const auto* list = endpoints_ && endpoints_->state().value() ? &*endpoints_->state().value() : nullptr;
    cards_.setCards(list ? EndpointCard::cardsOf(*list) : QList<EndpointCard>{});
    Q_EMIT changed();
}

QString AccessEndpointsPageModel::view() const {
    if (!endpoints_)
        return QStringLiteral("loading");
    const auto& state = endpoints_->state();
    // A reload (pull to refresh, "刷新") keeps the cards on screen under the refresh spinner.
    if (state.isLoading() && !state.value())
        return QStringLiteral("loading");
    if (state.hasError())
        return QStringLiteral("error");
    const AccessEndpoints& list = *state.value();
    // The list can carry its own error text, and it is shown like a failed load.
    if (list.error)
        return QStringLiteral("error");
    return list.endpoints.isEmpty() ? QStringLiteral("empty") : QStringLiteral("grid");
}

QString AccessEndpointsPageModel::errorText() const {
    if (!endpoints_)
        return {};
    const auto& state = endpoints_->state();
    if (state.hasError())
        return resolveErrorMessage(state.error()).description;
    if (state.hasData() && state.value()->error)
        return *state.value()->error;
    return {};
}

QVariantMap AccessEndpointsPageModel::gridLayout(double availableWidth) const {
    const EndpointGridLayout layout = EndpointGridLayout::forWidth(availableWidth);
    return {{QStringLiteral("columns"), layout.columns},
            {QStringLiteral("cardWidth"), layout.cardWidth},
            {QStringLiteral("cardHeight"), layout.cardHeight},
            {QStringLiteral("spacing"), EndpointGridLayout::spacing}};
}

// Starts the coroutine without awaiting it, so QML gets control back at once.
void AccessEndpointsPageModel::tapEndpoint(const QString& endpointId) {
    runTap(endpointId);
}

// endpointId is taken by value so the string outlives the caller's reference across suspensions.
QCoro::Task<void> AccessEndpointsPageModel::runTap(QString endpointId) {
    if (!endpoints_ || !vpn_)
        co_return;
    // Everything used after a wait is held here: the page may go meanwhile.
    QPointer<AccessEndpointsNotifier> endpoints = endpoints_;
    QPointer<VpnNotifier> vpn = vpn_;
    const auto& list = endpoints->state().value();
    const bool selected = list && list->selectedEndpointId == endpointId;
    switch (cardTapAction(vpn->state(), selected ? CardSelection::selected : CardSelection::unselected)) {
    case CardTapAction::ignore:
        co_return;
    case CardTapAction::warnConnecting:
        if (toast_)
            toast_->warning(connectingWarning);
        co_return;
    case CardTapAction::confirmSwitch: {
        if (!confirmation_)
            co_return;
        // Checked after each await, because this page may be destroyed while the dialog is open or
        // the disconnect runs.
        QPointer<AccessEndpointsPageModel> alive(this);
        const std::optional<bool> answer = co_await showAppConfirmationDialog(
            *confirmation_, switchTitle, switchText, QStringLiteral("确定"), BarrierDismissible::no);
        // Any answer other than true, including no answer, ends the tap without disconnecting.
        if (!alive || answer != true || !vpn)
            co_return;
        co_await vpn->disconnect();
        if (!alive)
            co_return;
        break;
    }
    case CardTapAction::select:
        break;
    }
    co_await endpoints->probeLatencyForEndpoint(endpointId);
    // The list may have been reloaded meanwhile: select only an endpoint that is still listed.
    if (!endpoints)
        co_return;
    if (const auto endpoint = endpoints->findEndpointById(endpointId))
        endpoints->selectEndpoint(*endpoint);
}

void AccessEndpointsPageModel::refresh() {
    runRefresh();
}

QCoro::Task<void> AccessEndpointsPageModel::runRefresh() {
    // refreshing_ blocks a second refresh while one is still awaited.
    if (!endpoints_ || refreshing_)
        co_return;
    QPointer<AccessEndpointsPageModel> alive(this);
    refreshing_ = true;
    Q_EMIT refreshingChanged();
    co_await endpoints_->refreshEndpoints();
    // refreshing_ belongs to this object, so it is reset only if the page survived the wait.
    if (!alive)
        co_return;
    refreshing_ = false;
    Q_EMIT refreshingChanged();
}

// No refreshing flag is set here, so no refresh spinner is shown.
void AccessEndpointsPageModel::retry() {
    if (endpoints_)
        endpoints_->invalidate();
}

} // namespace tavo
