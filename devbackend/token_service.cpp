/*
 * Keeps in-memory sessions in two hashes: sessions by access token, and access token by refresh
 * token. Every public method holds mutex_, and the *Locked helpers assume the caller already holds
 * it. eraseLocked removes both entries together, so the two maps stay in step. Sessions whose
 * access and refresh deadlines have both passed are dropped only when issue() runs; until then
 * they remain findable and are reported as expired.
 */
#include "token_service.h"

#include "random_text.h"

namespace tavo::devbackend {

namespace {

// Each token is made from this many random bytes.
constexpr int kTokenBytes = 32;

QDateTime nowUtc() {
    return QDateTime::currentDateTimeUtc();
}

} // namespace

TokenService::TokenService(std::chrono::milliseconds accessTtl, std::chrono::milliseconds refreshTtl)
    : accessTtl_(accessTtl), refreshTtl_(refreshTtl) {}

BackendSession TokenService::issue(const QString& userId, const QString& deviceId, BackendSession::Trust trust) {
    const QDateTime now = nowUtc();
    BackendSession session;
    session.userId = userId;
    session.deviceId = deviceId;
    session.trust = trust;
    // The tokens and deadlines are computed before the lock is taken; only the map updates need
    // it.
    session.accessToken = RandomText::token(kTokenBytes);
    session.refreshToken = RandomText::token(kTokenBytes);
    // Deadlines are fixed at issue time from the TTLs given to the constructor. For example, an
    // access TTL of 900000 ms issued at 12:00:00 UTC expires at 12:15:00.
    session.accessExpiresAt = now.addMSecs(accessTtl_.count());
    session.refreshExpiresAt = now.addMSecs(refreshTtl_.count());

    const std::lock_guard lock(mutex_);
    // Pruning scans every session on each issue; this is the only place fully expired sessions
    // leave memory other than a revoke.
    pruneLocked(now);
    byAccessToken_.insert(session.accessToken, session);
    accessByRefreshToken_.insert(session.refreshToken, session.accessToken);
    return session;
}

TokenService::Lookup TokenService::checkAccessToken(const QString& accessToken) const {
    const std::lock_guard lock(mutex_);
    const auto found = byAccessToken_.constFind(accessToken);
    // The empty check comes after the lookup, but an empty token yields `unknown` either way.
    if (accessToken.isEmpty() || found == byAccessToken_.constEnd())
        return {};
    // The comparison is strict, so a token is still valid at exactly its deadline.
    const Check check = nowUtc() > found->accessExpiresAt ? Check::expired : Check::valid;
    return {check, *found};
}

TokenService::Lookup TokenService::checkRefreshToken(const QString& refreshToken) const {
    const std::lock_guard lock(mutex_);
    const auto access = accessByRefreshToken_.constFind(refreshToken);
    if (refreshToken.isEmpty() || access == accessByRefreshToken_.constEnd())
        return {};
    // The maps are kept in step by issue and eraseLocked, so this finds the session the refresh
    // token points to.
    const BackendSession session = byAccessToken_.value(*access);
    // Only the refresh deadline matters here: a session whose access token has expired but whose
    // refresh token has not is reported as valid.
    const Check check = nowUtc() > session.refreshExpiresAt ? Check::expired : Check::valid;
    return {check, session};
}

TokenService::Lookup TokenService::rotate(const QString& refreshToken, BackendSession::Trust trust) {
    BackendSession old;
    {
        const std::lock_guard lock(mutex_);
        const auto access = accessByRefreshToken_.constFind(refreshToken);
        if (refreshToken.isEmpty() || access == accessByRefreshToken_.constEnd())
            return {};
        old = byAccessToken_.value(*access);
        // An expired refresh token is erased along with its access token, so a second rotate with
        // it returns `unknown`.
        if (nowUtc() > old.refreshExpiresAt) {
            eraseLocked(old.accessToken);
            return {Check::expired, old};
        }
        eraseLocked(old.accessToken);
    }
    // The lock must be released before issue(), which locks the non-recursive mutex_ itself. The
    // new pair keeps the old user and device but takes its trust level from the caller.
    return {Check::valid, issue(old.userId, old.deviceId, trust)};
}

void TokenService::revoke(const QString& accessToken) {
    const std::lock_guard lock(mutex_);
    eraseLocked(accessToken);
}

void TokenService::revokeDevice(const QString& userId, const QString& deviceId) {
    const std::lock_guard lock(mutex_);
    QStringList doomed;
    // Tokens are collected first and erased afterwards so the hash is not changed while it is
    // being iterated.
    for (const BackendSession& session : std::as_const(byAccessToken_))
        if (session.userId == userId && session.deviceId == deviceId)
            doomed << session.accessToken;
    for (const QString& token : doomed)
        eraseLocked(token);
}

void TokenService::revokeUser(const QString& userId, const QString& keepAccessToken) {
    const std::lock_guard lock(mutex_);
    QStringList doomed;
    for (const BackendSession& session : std::as_const(byAccessToken_))
        if (session.userId == userId && session.accessToken != keepAccessToken)
            doomed << session.accessToken;
    for (const QString& token : doomed)
        eraseLocked(token);
}

void TokenService::pruneLocked(const QDateTime& now) {
    QStringList doomed;
    for (const BackendSession& session : std::as_const(byAccessToken_))
        if (now > session.refreshExpiresAt && now > session.accessExpiresAt)
            doomed << session.accessToken;
    for (const QString& token : doomed)
        eraseLocked(token);
}

// An unknown token is ignored, so revoking the same token twice does nothing the second time.
void TokenService::eraseLocked(const QString& accessToken) {
    const auto found = byAccessToken_.constFind(accessToken);
    if (found == byAccessToken_.constEnd())
        return;
    accessByRefreshToken_.remove(found->refreshToken);
    byAccessToken_.erase(found);
}

} // namespace tavo::devbackend
