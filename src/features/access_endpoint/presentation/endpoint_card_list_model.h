#pragma once

#include "features/access_endpoint/domain/entities/access_endpoints.h"

#include <QAbstractListModel>
#include <QList>

namespace tavo {

// What one endpoint card shows.
struct EndpointCard {
    QString endpointId;
    QString title;
    QString siteName;
    QString location;
    // Milliseconds, -1 while not measured.
    qint64 latency = -1;
    int level = 0;
    bool selected = false;
    bool operator==(const EndpointCard&) const = default;

    // One card per endpoint, in list order.
    static QList<EndpointCard> cardsOf(const AccessEndpoints& list);
};

// The endpoint grid's cards. A list with the same endpoints in the same order changes only the
// rows that differ (a probe result updates its one card, a selection its two), so the cards
// keep their items and animate; another list (a reload) resets the model.
class EndpointCardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { endpointIdRole = Qt::UserRole + 1, titleRole, siteNameRole, locationRole, latencyRole, levelRole,
                selectedRole };

    using QAbstractListModel::QAbstractListModel;

    void setCards(const QList<EndpointCard>& cards);
    const QList<EndpointCard>& cards() const { return cards_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<EndpointCard> cards_;
};

} // namespace tavo
