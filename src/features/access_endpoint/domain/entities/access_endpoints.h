#pragma once

#include "features/access_endpoint/domain/entities/access_endpoint.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tavo {

// The state of the endpoint list: the endpoints in the backend's order, the latency of each one
// that answered its last probe, the user's selection and the description of a load failure.
struct AccessEndpoints {
    QList<AccessEndpoint> endpoints;
    QMap<QString, qint64> endpointLatencyMap; // endpointId → whole milliseconds
    std::optional<QString> selectedEndpointId;
    std::optional<QString> error; // set only together with an empty list

    // The first endpoint with that id; none when it is not listed.
    std::optional<AccessEndpoint> find(const QString& endpointId) const;
    // The first endpoint with the selected id; none when nothing is selected or it is not listed.
    std::optional<AccessEndpoint> selectedEndpoint() const;

    struct Changes {
        std::optional<QMap<QString, qint64>> endpointLatencyMap;
        std::optional<QString> selectedEndpointId;
    };
    // The same list with each given value replaced; an omitted value keeps the old one, so a
    // selection can be changed but not cleared this way.
    AccessEndpoints copyWith(const Changes& changes) const;

    QString toString() const;
    // Endpoints compare by id only (see AccessEndpoint), so a re-listed endpoint whose details
    // changed compares by its id here as well.
    bool operator==(const AccessEndpoints&) const = default;
};

} // namespace tavo
