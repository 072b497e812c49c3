/*
 * Keeps secret strings in QtKeychain jobs under one service name, choosing on the first call to
 * persistence() whether a Secret Service provider is on the session bus. While persistence is
 * secretService, each write, read and delete runs a keychain job. A job failing with anything but
 * a missing entry switches the run to memoryOnly, logs the library's text and calls onMemoryOnly_,
 * and that same call then completes against the in-memory hash. Values already in the keychain are
 * not copied into memory, so later reads see only what was written after the switch. The batch and
 * typed helpers go through the single-key methods one key at a time.
 */
#include "core/storage/secure_storage_service.h"

#include "core/logging/app_logger.h"
#include "shared/entities/utc_instant.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace tavo {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("SecureStorageService"));
}

// Providers QtKeychain talks to on Linux desktops.
const QStringList& providers() {
    // Built once; secretServiceOnBus checks the names in this order.
    static const QStringList names = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                      QStringLiteral("org.kde.kwalletd5")};
    return names;
}

// Why a keychain job could not be used, in the user's words; the library's own text goes to the log.
QString unusableReason(const QKeychain::Job& job) {
    // Maps the job's error code to the user's text; every other code shares the default message.
    switch (job.error()) {
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("访问系统密钥环的请求被取消");
    case QKeychain::AccessDenied:
        return QStringLiteral("系统密钥环拒绝了访问");
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("没有可用的系统密钥环");
    default:
        return QStringLiteral("系统密钥环已锁定、尚未创建或拒绝了请求");
    }
}

// Runs a job to its end (QtKeychain starts jobs from the event loop, so connecting after
// start() misses nothing); the caller owns the job.
QCoro::Task<void> finish(QKeychain::Job* job) {
    // Without this the job would delete itself after finishing, and the caller's unique_ptr would
    // delete it a second time.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

QString SecureStorageService::serviceNameForThisRun() {
    // Trimmed, so a value of only spaces counts as unset and the default is used.
    const QString name = qEnvironmentVariable("TAVO_SECRET_SERVICE_NAME").trimmed();
    return name.isEmpty() ? QString::fromLatin1(defaultServiceName) : name;
}

SecureStorageService::SecureStorageService(QString serviceName, SecretPersistence persistence)
    : serviceName_(std::move(serviceName)), persistence_(persistence) {}

bool SecureStorageService::secretServiceOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus or no bus interface, no provider can be reached.
    if (!bus.isConnected() || !bus.interface())
        return false;
    // The activatable list is fetched once, outside the loop; value() waits for the D-Bus reply.
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    for (const QString& name : providers()) {
        // A provider counts if it is already running or the bus can start it on demand.
        if (bus.interface()->isServiceRegistered(name).value() || activatable.contains(name))
            return true;
    }
    return false;
}

SecretPersistence SecureStorageService::persistence() {
    // Detection runs only while undecided; after that, only fallBackToMemory changes the mode,
    // from secretService to memoryOnly.
    if (persistence_ != SecretPersistence::undecided)
        return persistence_;
    if (secretServiceOnBus())
        persistence_ = SecretPersistence::secretService;
    else
        fallBackToMemory(QStringLiteral("未找到系统密钥环（Secret Service）"));
    return persistence_;
}

void SecureStorageService::fallBackToMemory(const QString& operation, const QString& key,
                                            const QKeychain::Job& job) {
    // The key and the library's error text are logged, never the value.
    logger().warn(QStringLiteral("Secret Service %1 of \"%2\" failed: %3").arg(operation, key, job.errorString()));
    fallBackToMemory(unusableReason(job));
}

void SecureStorageService::fallBackToMemory(const QString& why) {
    // Set before the notice runs, so memoryOnlyWarning() below sees memoryOnly, returns text and
    // the dereference holds.
    persistence_ = SecretPersistence::memoryOnly;
    memoryOnlyReason_ = why;
    logger().warn(QStringLiteral("Secure storage is not usable (%1): secrets are kept in memory for this run only")
                      .arg(why));
    // A notice registered after the fallback is not called for it.
    if (onMemoryOnly_)
        onMemoryOnly_(*memoryOnlyWarning());
}

std::optional<QString> SecureStorageService::memoryOnlyWarning() {
    if (persistence() != SecretPersistence::memoryOnly)
        return std::nullopt;
    // The reason given to fallBackToMemory, followed by the fixed note that the sign-in lasts only
    // for this run.
    return memoryOnlyReason_ + QStringLiteral("，登录状态仅在本次运行期间保留，下次启动需要重新登录");
}

QCoro::Task<void> SecureStorageService::writeString(QString key, QString value) {
    if (persistence() == SecretPersistence::secretService) {
        // The unique_ptr owns the job across the await, so it is deleted on every path.
        std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(serviceName_));
        job->setKey(key);
        job->setTextData(value);
        co_await finish(job.get());
        if (job->error() == QKeychain::NoError)
            co_return;
        // A write is the reliable sign: a locked or missing keyring reads as merely empty.
        fallBackToMemory(QStringLiteral("write"), key, *job);
    }
    // Reached in memoryOnly mode and also after a failed write in this same call, so the value is
    // kept rather than lost.
    memory_.insert(key, value);
}

QCoro::Task<std::optional<QString>> SecureStorageService::readString(QString key) {
    if (persistence() == SecretPersistence::secretService) {
        std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(serviceName_));
        job->setKey(key);
        co_await finish(job.get());
        if (job->error() == QKeychain::NoError)
            co_return job->textData();
        // A missing entry is an ordinary miss, not a sign of an unusable keyring.
        if (job->error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        // After the switch the read goes on in memory, which holds only values written since the
        // switch.
        fallBackToMemory(QStringLiteral("read"), key, *job);
    }
    const auto found = memory_.constFind(key);
    // A key never written gives nullopt.
    co_return found == memory_.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

QCoro::Task<void> SecureStorageService::deleteKey(QString key) {
    if (persistence() == SecretPersistence::secretService) {
        std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(serviceName_));
        job->setKey(key);
        co_await finish(job.get());
        // Deleting an entry that does not exist counts as success.
        if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
            co_return;
        fallBackToMemory(QStringLiteral("delete"), key, *job);
    }
    memory_.remove(key);
}

QCoro::Task<void> SecureStorageService::deleteMultiple(QStringList keys) {
    // Keys are deleted one after another; if one fails and switches the mode, the rest are removed
    // from memory only.
    for (const QString& key : keys)
        co_await deleteKey(key);
}

QCoro::Task<QMap<QString, std::optional<QString>>> SecureStorageService::readBatch(QStringList keys) {
    QMap<QString, std::optional<QString>> values;
    // Every key gets an entry, nullopt when it is missing; a repeated key keeps its last read.
    for (const QString& key : keys)
        values.insert(key, co_await readString(key));
    co_return values;
}

QCoro::Task<void> SecureStorageService::writeBool(QString key, bool value) {
    // Stored as the text "true" or "false".
    co_await writeString(std::move(key), value ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<void> SecureStorageService::writeDateTime(QString key, UtcInstant value) {
    // Stored as the ISO 8601 text of the instant.
    co_await writeString(std::move(key), value.toIso8601());
}

} // namespace tavo
