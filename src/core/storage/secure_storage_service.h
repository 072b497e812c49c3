#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace QKeychain {
class Job;
}

namespace tavo {

class UtcInstant;

// Where the secrets of this run are kept.
enum class SecretPersistence {
    undecided,     // no operation has run yet
    secretService, // the desktop's Secret Service (or KWallet): kept across runs
    memoryOnly,    // no usable Secret Service on this desktop: kept in memory for this run only
};

// The keychain of the app: text values under keys, in the desktop's Secret Service (QtKeychain)
// with every item under one service name. When secure storage cannot be used — no provider on the
// session bus, or one that fails a write (no default keyring and its creation cancelled, a locked
// keyring whose unlock is cancelled, access refused) — the values live in memory for the rest of
// this run and `onMemoryOnly` is told once, with the reason; the app keeps working and nothing ever
// goes to a plain file. Values are never logged.
class SecureStorageService {
public:
    static constexpr const char* defaultServiceName = TAVO_BUNDLE_ID;
    // The service name of this run: TAVO_SECRET_SERVICE_NAME when a developer sets it (the demo
    // keeps its sign-in apart from an installed app's), else the default.
    static QString serviceNameForThisRun();

    // `persistence` undecided: the first operation looks for a Secret Service on the session bus.
    explicit SecureStorageService(QString serviceName = serviceNameForThisRun(),
                                  SecretPersistence persistence = SecretPersistence::undecided);

    QCoro::Task<void> writeString(QString key, QString value);
    QCoro::Task<std::optional<QString>> readString(QString key);
    QCoro::Task<void> deleteKey(QString key);
    QCoro::Task<void> deleteMultiple(QStringList keys);
    QCoro::Task<QMap<QString, std::optional<QString>>> readBatch(QStringList keys);
    QCoro::Task<void> writeBool(QString key, bool value);
    QCoro::Task<void> writeDateTime(QString key, UtcInstant value);

    // Decides (once) where secrets go and returns it.
    SecretPersistence persistence();
    // Told once, when this run turns out to keep its secrets in memory only; given the user's text
    // (memoryOnlyWarning()).
    void setOnMemoryOnly(std::function<void(const QString&)> notice) { onMemoryOnly_ = std::move(notice); }

    // Whether the session bus has a Secret Service provider running or activatable.
    static bool secretServiceOnBus();
    // What the user is told about a run without usable secure storage: that the sign-in will not be
    // remembered, and why; none when secrets persist.
    std::optional<QString> memoryOnlyWarning();

private:
    // From now on this run keeps its secrets in memory; why says what went wrong, for the user.
    void fallBackToMemory(const QString& why);
    // The same after a keychain job failed: the job's own text goes to the log.
    void fallBackToMemory(const QString& operation, const QString& key, const QKeychain::Job& job);

    QString serviceName_;
    SecretPersistence persistence_;
    QString memoryOnlyReason_;
    QHash<QString, QString> memory_;
    std::function<void(const QString&)> onMemoryOnly_;
};

} // namespace tavo
