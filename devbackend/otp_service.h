#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

namespace tavo::devbackend {

// Six-digit one-time codes, one pending code per key (a sign-in identifier, or a user's device
// awaiting trust). A code is valid for a limited time, works once, and dies after too many
// wrong guesses; a new code for the same key is refused until the resend interval has passed.
class OtpService {
public:
    static constexpr int kMaxAttempts = 5;

    struct Issued {
        bool accepted = false;
        QString code;                       // set when accepted
        std::chrono::seconds retryAfter{0}; // set when refused
    };

    enum class Verdict { accepted, wrongCode, expired, notRequested, tooManyAttempts };

    OtpService(std::chrono::milliseconds ttl, std::chrono::milliseconds resendInterval);

    Issued issue(const QString& key);
    Verdict verify(const QString& key, const QString& code);

    std::chrono::milliseconds ttl() const { return ttl_; }

private:
    struct Pending {
        QString code;
        QDateTime issuedAt;
        QDateTime expiresAt;
        int attempts = 0;
    };

    std::chrono::milliseconds ttl_;
    std::chrono::milliseconds resendInterval_;
    QHash<QString, Pending> pending_;
    std::mutex mutex_;
};

} // namespace tavo::devbackend
