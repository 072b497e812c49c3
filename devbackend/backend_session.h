#pragma once

#include <QDateTime>
#include <QString>

namespace tavo::devbackend {

// One signed-in session: a user on one device, with its current token pair.
struct BackendSession {
    enum class Trust { untrusted, trusted };

    QString userId;
    QString deviceId;
    Trust trust = Trust::untrusted;
    QString accessToken;
    QString refreshToken;
    QDateTime accessExpiresAt;
    QDateTime refreshExpiresAt;
};

} // namespace tavo::devbackend
