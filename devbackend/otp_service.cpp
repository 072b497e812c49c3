/*
 * issue and verify share pending_ under mutex_. issue refuses while the resend interval since the
 * last code is still running. Otherwise it replaces any earlier code for the key. verify removes
 * the entry on success, on expiry and on the last allowed wrong guess.
 */
#include "otp_service.h"

#include "random_text.h"

namespace tavo::devbackend {

namespace {

constexpr int kCodeLength = 6;

// Every character is compared with no early exit, so timing does not show how long a matching
// prefix was. Only a length mismatch returns at once.
bool sameCode(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    int difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a[i].unicode() ^ b[i].unicode();
    return difference == 0;
}

} // namespace

OtpService::OtpService(std::chrono::milliseconds ttl, std::chrono::milliseconds resendInterval)
    : ttl_(ttl), resendInterval_(resendInterval) {}

OtpService::Issued OtpService::issue(const QString& key) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::lock_guard lock(mutex_);
    const auto existing = pending_.constFind(key);
    if (existing != pending_.constEnd()) {
        const QDateTime allowedAt = existing->issuedAt.addMSecs(resendInterval_.count());
        if (now < allowedAt) {
            const qint64 waitMs = now.msecsTo(allowedAt);
            // The wait is rounded up to whole seconds: 1500 ms gives 2 s and 1 ms gives 1 s, so
            // retryAfter is never 0 while refused.
            return {false, {}, std::chrono::seconds((waitMs + 999) / 1000)};
        }
    }
    // Replacing the entry makes the earlier code unusable and resets attempts to 0.
    Pending pending{RandomText::digits(kCodeLength), now, now.addMSecs(ttl_.count()), 0};
    pending_.insert(key, pending);
    return {true, pending.code, {}};
}

OtpService::Verdict OtpService::verify(const QString& key, const QString& code) {
    const std::lock_guard lock(mutex_);
    const auto found = pending_.find(key);
    if (found == pending_.end())
        return Verdict::notRequested;
    if (QDateTime::currentDateTimeUtc() > found->expiresAt) {
        pending_.erase(found);
        return Verdict::expired;
    }
    if (sameCode(found->code, code.trimmed())) {
        pending_.erase(found);
        return Verdict::accepted;
    }
    // With kMaxAttempts 5, wrong guesses one to four return wrongCode. The fifth removes the code
    // and returns tooManyAttempts.
    if (++found->attempts >= kMaxAttempts) {
        pending_.erase(found);
        return Verdict::tooManyAttempts;
    }
    return Verdict::wrongCode;
}

} // namespace tavo::devbackend
