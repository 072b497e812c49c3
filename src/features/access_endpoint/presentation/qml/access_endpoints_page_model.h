#pragma once

#include "features/access_endpoint/application/access_endpoints_notifier.h"
#include "features/access_endpoint/application/vpn_notifier.h"
#include "features/access_endpoint/presentation/endpoint_card_list_model.h"
#include "shared/dialogs/confirmation_dialog.h"
#include "shared/toast/app_toast.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

// The endpoints screen over the endpoint list and the connection: which view shows (loading,
// error, empty, grid), the cards, the grid geometry, and what a tap on a card, "重试" and "刷新"
// do. Starts the endpoint list once it is handed one.
class AccessEndpointsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::AccessEndpointsNotifier* accessEndpoints READ accessEndpoints WRITE setAccessEndpoints NOTIFY
                   inputsChanged)
    Q_PROPERTY(tavo::VpnNotifier* vpn MEMBER vpn_ NOTIFY inputsChanged)
    Q_PROPERTY(tavo::AppToast* toast MEMBER toast_ NOTIFY inputsChanged)
    Q_PROPERTY(tavo::ConfirmationDialog* confirmation MEMBER confirmation_ NOTIFY inputsChanged)
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* cards READ cards CONSTANT)
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY refreshingChanged)
public:
    using QObject::QObject;

    AccessEndpointsNotifier* accessEndpoints() const { return endpoints_; }
    void setAccessEndpoints(AccessEndpointsNotifier* endpoints);

    // "loading", "error", "empty" or "grid".
    QString view() const;
    QString errorText() const;
    EndpointCardListModel* cards() { return &cards_; }
    bool isRefreshing() const { return refreshing_; }

    // columns, cardWidth, cardHeight and spacing for the grid's available width.
    Q_INVOKABLE QVariantMap gridLayout(double availableWidth) const;

    Q_INVOKABLE void tapEndpoint(const QString& endpointId);
    Q_INVOKABLE void refresh();
    // Discards the list and loads it again from scratch.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void refreshingChanged();

private:
    void follow();
    QCoro::Task<void> runTap(QString endpointId);
    QCoro::Task<void> runRefresh();

    QPointer<AccessEndpointsNotifier> endpoints_;
    QPointer<VpnNotifier> vpn_;
    QPointer<AppToast> toast_;
    QPointer<ConfirmationDialog> confirmation_;
    EndpointCardListModel cards_;
    bool refreshing_ = false;
};

} // namespace tavo
