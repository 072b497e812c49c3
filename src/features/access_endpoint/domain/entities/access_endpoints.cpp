/*
 * Lookup, copy-with-changes and a debug text for the endpoint list state. Lookups scan the list
 * linearly, and the selection is resolved through the same find, so a selected id that is no
 * longer listed yields no endpoint.
 */
#include "features/access_endpoint/domain/entities/access_endpoints.h"

#include <QStringList>

namespace tavo {

namespace {

// An absent value prints as the word null; a present empty string stays empty.
QString orNull(const std::optional<QString>& text) {
    return text.value_or(QStringLiteral("null"));
}

} // namespace

// With duplicate ids, the first one in list order is returned.
std::optional<AccessEndpoint> AccessEndpoints::find(const QString& endpointId) const {
    for (const AccessEndpoint& endpoint : endpoints) {
        if (endpoint.endpointId == endpointId)
            return endpoint;
    }
    return std::nullopt;
}

std::optional<AccessEndpoint> AccessEndpoints::selectedEndpoint() const {
    if (!selectedEndpointId)
        return std::nullopt;
    return find(*selectedEndpointId);
}

// Only the latency map and the selection can change here; endpoints and error always come from the
// old value.
AccessEndpoints AccessEndpoints::copyWith(const Changes& changes) const {
    AccessEndpoints next = *this;
    if (changes.endpointLatencyMap)
        next.endpointLatencyMap = *changes.endpointLatencyMap;
    if (changes.selectedEndpointId)
        next.selectedEndpointId = changes.selectedEndpointId;
    return next;
}

QString AccessEndpoints::toString() const {
    QStringList list;
    for (const AccessEndpoint& endpoint : endpoints)
        list << endpoint.toString();
    QStringList latencies;
    // QMap iterates in key order, so the latencies print sorted by endpoint id, not in list order.
    for (auto it = endpointLatencyMap.cbegin(); it != endpointLatencyMap.cend(); ++it)
        latencies << it.key() + QStringLiteral(": ") + QString::number(it.value());
    return QStringLiteral(
               "AccessEndpoints(endpoints: [%1], selectedEndpointId: %2, error: %3, endpointLatencyMap: {%4})")
        .arg(list.join(QStringLiteral(", ")), orNull(selectedEndpointId), orNull(error),
             latencies.join(QStringLiteral(", ")));
}

} // namespace tavo
