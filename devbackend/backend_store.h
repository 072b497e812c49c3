#pragma once

#include "backend_records.h"
#include "caller_device.h"

#include <mutex>
#include <optional>
#include <utility>

namespace tavo::devbackend {

// The users, sites, agreements and versions of the backend, loaded from its JSON data file (a
// missing file is seeded and written) and written back after every change. Safe to use from
// the server's worker threads.
class BackendStore {
public:
    // Throws std::runtime_error when the file exists but cannot be read or parsed, or when a
    // seeded file cannot be written.
    explicit BackendStore(QString path);

    std::optional<UserRecord> findUserById(const QString& id) const;
    // A user name, an e-mail address (any letter case) or a dial code followed by the number.
    std::optional<UserRecord> findUserByLogin(const QString& identifier) const;
    std::optional<UserRecord> findUserByPhone(const QString& countryCode, const QString& phone) const;
    std::optional<UserRecord> findUserByEmail(const QString& email) const;

    bool isTrustedDevice(const QString& userId, const QString& deviceId) const;
    QList<TrustedDeviceRecord> trustedDevices(const QString& userId) const;
    // Adds the device to the user's trusted devices, or refreshes its description.
    void trustDevice(const QString& userId, const CallerDevice& device, const QDateTime& now);
    // Notes when and from where a trusted device was last seen; untrusted devices are ignored.
    void recordDeviceSeen(const QString& userId, const CallerDevice& device, const QDateTime& now);
    bool removeTrustedDevice(const QString& userId, const QString& deviceId);
    void setPasswordHash(const QString& userId, const QString& hash);

    QList<std::pair<SiteRecord, EndpointRecord>> accessibleEndpoints(const UserRecord& user) const;
    AgreementRecord userAgreement() const;
    AgreementRecord privacyAgreement() const;
    std::optional<VersionRecord> version(const QString& platform) const;
    // Changes the platform's release entry (created when missing); empty fields keep their value.
    void updateVersion(const QString& platform, const VersionRecord& changes);

private:
    UserRecord* userLocked(const QString& id);
    const UserRecord* userLocked(const QString& id) const;
    void saveLocked() const;

    QString path_;
    BackendData data_;
    mutable std::mutex mutex_;
};

} // namespace tavo::devbackend
