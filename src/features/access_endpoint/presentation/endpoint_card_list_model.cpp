/*
 * Builds endpoint cards from the list state and holds them in a list model for the endpoint grid.
 * cardsOf turns each endpoint into a card with its title, location, latency, signal level and
 * selection. setCards then compares the new cards with the current ones: a change in ids or order
 * resets the model, and otherwise only the rows that differ emit dataChanged.
 */
#include "features/access_endpoint/presentation/endpoint_card_list_model.h"

#include "features/access_endpoint/presentation/signal_level.h"

#include <algorithm>

namespace tavo {

QList<EndpointCard> EndpointCard::cardsOf(const AccessEndpoints& list) {
    QList<EndpointCard> cards;
    cards.reserve(list.endpoints.size());
    for (const AccessEndpoint& e : list.endpoints) {
        // Stays empty unless the map holds the id. An empty value becomes latency -1, and
        // signalLevelForLatency receives none.
        std::optional<qint64> latency;
        if (list.endpointLatencyMap.contains(e.endpointId))
            latency = list.endpointLatencyMap.value(e.endpointId);
        cards.append({.endpointId = e.endpointId,
                      .title = e.displayName(),
                      .siteName = e.siteName,
                      .location = e.locationDescription(),
                      .latency = latency.value_or(-1),
                      .level = signalLevelForLatency(latency),
                      .selected = list.selectedEndpointId == e.endpointId});
    }
    return cards;
}

void EndpointCardListModel::setCards(const QList<EndpointCard>& cards) {
    // The four-iterator std::equal also compares lengths, so adding or removing one card is a
    // reset. Going from an empty list to an empty list counts as the same and changes nothing.
    const bool sameEndpoints =
        std::equal(cards.cbegin(), cards.cend(), cards_.cbegin(), cards_.cend(),
                   [](const EndpointCard& a, const EndpointCard& b) { return a.endpointId == b.endpointId; });
    if (!sameEndpoints) {
        beginResetModel();
        cards_ = cards;
        endResetModel();
        return;
    }
    // The ids line up row by row here, so each row is compared as a whole card. A selection moving
    // from row 2 to row 5 emits two dataChanged signals, one for each row.
    for (qsizetype row = 0; row < cards.size(); ++row) {
        if (cards_[row] == cards[row])
            continue;
        cards_[row] = cards[row];
        // Casting the row to int matches rowCount, which reports the size as an int as well.
        const QModelIndex at = index(static_cast<int>(row));
        Q_EMIT dataChanged(at, at);
    }
}

int EndpointCardListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(cards_.size());
}

QVariant EndpointCardListModel::data(const QModelIndex& index, int role) const {
    // Rejects an invalid index and a row beyond the current cards, such as one left from before a
    // shorter list.
    if (!index.isValid() || index.row() >= cards_.size())
        return {};
    const EndpointCard& card = cards_.at(index.row());
    switch (role) {
    case endpointIdRole:
        return card.endpointId;
    case titleRole:
    // Views asking for the display role get the same title as titleRole.
    case Qt::DisplayRole:
        return card.title;
    case siteNameRole:
        return card.siteName;
    case locationRole:
        return card.location;
    case latencyRole:
        return card.latency;
    case levelRole:
        return card.level;
    case selectedRole:
        return card.selected;
    default:
        return {};
    }
}

// These are the property names that QML delegates use for each Role; a new role needs an entry
// here to be visible.
QHash<int, QByteArray> EndpointCardListModel::roleNames() const {
    return {{endpointIdRole, "endpointId"}, {titleRole, "title"},     {siteNameRole, "siteName"},
            {locationRole, "location"},     {latencyRole, "latency"}, {levelRole, "level"},
            {selectedRole, "selected"}};
}

} // namespace tavo
