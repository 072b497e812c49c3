#pragma once

#include "app/my_app.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

class AppContainer;

// The endpoints screen over the endpoint list and the connection: which view shows (loading,
// error, empty, grid), the cards, the grid geometry, and what a tap on a card, "重试" and "刷新"
// do. Starts the endpoint list when the screen is first made.
class AccessEndpointsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::MyApp* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList endpoints READ endpoints NOTIFY changed)
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY refreshingChanged)
public:
    using QObject::QObject;

    MyApp* app() const { return app_; }
    void setApp(MyApp* app);

    // "loading", "error", "empty" or "grid".
    QString view() const;
    QString errorText() const;
    // One map per endpoint in list order: endpointId, title, siteName, location, latency (ms, -1
    // when not measured), level (0 to 5), selected.
    QVariantList endpoints() const;
    bool isRefreshing() const { return refreshing_; }

    // columns, cardWidth, cardHeight and spacing for the grid's available width.
    Q_INVOKABLE QVariantMap gridLayout(double availableWidth) const;

    Q_INVOKABLE void tapEndpoint(const QString& endpointId);
    Q_INVOKABLE void refresh();
    // Discards the list and loads it again from scratch.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void appChanged();
    void changed();
    void refreshingChanged();

private:
    AppContainer* container() const;
    void attach();
    QCoro::Task<void> runTap(QString endpointId);
    QCoro::Task<void> runRefresh();

    QPointer<MyApp> app_;
    bool attached_ = false;
    bool refreshing_ = false;
};

} // namespace tavo
