#pragma once

#include "backend_session.h"

#include <QHash>

#include <chrono>
#include <mutex>
#include <optional>

namespace tavo::devbackend {

// Issues, checks, rotates and revokes the opaque bearer tokens of the sessions. Sessions live
// in memory: a restarted backend signs everybody out.
class TokenService {
public:
    enum class Check { valid, unknown, expired };

    struct Lookup {
        Check check = Check::unknown;
        std::optional<BackendSession> session; // set unless unknown
    };

    TokenService(std::chrono::milliseconds accessTtl, std::chrono::milliseconds refreshTtl);

    BackendSession issue(const QString& userId, const QString& deviceId, BackendSession::Trust trust);
    Lookup checkAccessToken(const QString& accessToken) const;
    // The session a refresh token belongs to, without using it up.
    Lookup checkRefreshToken(const QString& refreshToken) const;
    // A valid refresh token buys a new token pair; the old pair stops working.
    Lookup rotate(const QString& refreshToken, BackendSession::Trust trust);
    void revoke(const QString& accessToken);
    void revokeDevice(const QString& userId, const QString& deviceId);
    // Every session of the user except the one holding `keepAccessToken`.
    void revokeUser(const QString& userId, const QString& keepAccessToken = {});

private:
    void pruneLocked(const QDateTime& now);
    void eraseLocked(const QString& accessToken);

    std::chrono::milliseconds accessTtl_;
    std::chrono::milliseconds refreshTtl_;
    QHash<QString, BackendSession> byAccessToken_;
    QHash<QString, QString> accessByRefreshToken_;
    mutable std::mutex mutex_;
};

} // namespace tavo::devbackend
