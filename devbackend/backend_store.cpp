/*
 * Keeps the whole BackendData in memory behind one mutex and writes it to the data file after each
 * change. Public methods take the lock and find users through the private userLocked overloads,
 * which expect the lock to be held already. When a method changes data_, it calls saveLocked
 * before returning, still under the lock, so file writes are serialized and each one reflects a
 * whole state. Readers return copies of records, never pointers into data_. The constructor either
 * parses the existing file or seeds a new one and writes it.
 */
#include "backend_store.h"

#include "backend_data_json.h"
#include "backend_seed.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

namespace tavo::devbackend {

namespace {

// Only hyphens and spaces are removed: "139 1234-5678" becomes "13912345678", while other
// characters such as parentheses stay.
QString withoutSeparators(QString phone) {
    phone.remove(QLatin1Char('-'));
    phone.remove(QLatin1Char(' '));
    return phone;
}

// The return type follows the container's constness: a const list gives a const pointer. The
// result is nullptr when nothing matches, and the first match wins when several do.
template <typename Users, typename Predicate>
auto findIn(Users& users, Predicate predicate) -> decltype(&users.front()) {
    const auto found = std::find_if(users.begin(), users.end(), predicate);
    return found == users.end() ? nullptr : &*found;
}

} // namespace

// No lock is taken here. The object is not shared yet, so calling saveLocked while seeding is
// fine. Read and parse errors propagate as std::runtime_error.
BackendStore::BackendStore(QString path) : path_(std::move(path)) {
    QFile file(path_);
    if (!file.exists()) {
        data_ = BackendSeed::create();
        saveLocked();
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path_.toStdString() + ": " + file.errorString().toStdString());
    data_ = BackendDataJson::parse(file.readAll());
}

std::optional<UserRecord> BackendStore::findUserById(const QString& id) const {
    const std::lock_guard lock(mutex_);
    const UserRecord* user = userLocked(id);
    return user ? std::optional(*user) : std::nullopt;
}

std::optional<UserRecord> BackendStore::findUserByLogin(const QString& identifier) const {
    const QString wanted = identifier.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    // The e-mail branch runs before the lock is taken, because findUserByEmail locks mutex_ itself
    // and std::mutex is not recursive.
    if (wanted.contains(QLatin1Char('@')))
        return findUserByEmail(wanted);

    const std::lock_guard lock(mutex_);
    const QString phone = withoutSeparators(wanted);
    const UserRecord* user = findIn(data_.users, [&](const UserRecord& u) {
        // After separators are removed, a text starting with '+' is matched against dial code plus
        // number, so "+86 138-0000" matches code "+86" with number "1380000". Any other text is
        // compared exactly with the user name, using the trimmed text that still has its
        // separators. A bare national number without '+' therefore only matches user names.
        if (phone.startsWith(QLatin1Char('+')))
            return !u.phone.isEmpty() && u.phoneCountryCode + u.phone == phone;
        return u.username == wanted;
    });
    return user ? std::optional(*user) : std::nullopt;
}

std::optional<UserRecord> BackendStore::findUserByPhone(const QString& countryCode, const QString& phone) const {
    // The dial code is only trimmed and then compared exactly, so "86" does not match a stored
    // "+86".
    const QString code = countryCode.trimmed();
    const QString number = withoutSeparators(phone.trimmed());
    if (number.isEmpty())
        return std::nullopt;
    const std::lock_guard lock(mutex_);
    const UserRecord* user =
        findIn(data_.users, [&](const UserRecord& u) { return u.phone == number && u.phoneCountryCode == code; });
    return user ? std::optional(*user) : std::nullopt;
}

std::optional<UserRecord> BackendStore::findUserByEmail(const QString& email) const {
    const QString wanted = email.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    const std::lock_guard lock(mutex_);
    const UserRecord* user = findIn(data_.users, [&](const UserRecord& u) {
        return !u.email.isEmpty() && u.email.compare(wanted, Qt::CaseInsensitive) == 0;
    });
    return user ? std::optional(*user) : std::nullopt;
}

bool BackendStore::isTrustedDevice(const QString& userId, const QString& deviceId) const {
    // An empty device id is never reported as trusted, even if a record with an empty id exists.
    if (deviceId.isEmpty())
        return false;
    const std::lock_guard lock(mutex_);
    const UserRecord* user = userLocked(userId);
    return user && std::any_of(user->trustedDevices.begin(), user->trustedDevices.end(),
                               [&](const TrustedDeviceRecord& d) { return d.deviceId == deviceId; });
}

QList<TrustedDeviceRecord> BackendStore::trustedDevices(const QString& userId) const {
    const std::lock_guard lock(mutex_);
    const UserRecord* user = userLocked(userId);
    return user ? user->trustedDevices : QList<TrustedDeviceRecord>();
}

void BackendStore::trustDevice(const QString& userId, const CallerDevice& device, const QDateTime& now) {
    const std::lock_guard lock(mutex_);
    UserRecord* user = userLocked(userId);
    // Unknown users and empty device ids return without saving.
    if (!user || device.deviceId.isEmpty())
        return;
    TrustedDeviceRecord* record =
        findIn(user->trustedDevices, [&](const TrustedDeviceRecord& d) { return d.deviceId == device.deviceId; });
    // trustedAt is set only when the device is first added; later calls keep it and refresh only
    // the description, lastSeenAt and the address.
    if (!record) {
        user->trustedDevices.append(TrustedDeviceRecord{});
        // The pointer into the list stays valid because the list is not changed again before
        // saveLocked.
        record = &user->trustedDevices.back();
        record->deviceId = device.deviceId;
        record->trustedAt = now;
    }
    record->deviceName = device.deviceName;
    // The terminal name is fixed, not taken from the caller's metadata.
    record->terminalName = QStringLiteral("TAVO App");
    record->deviceModel = device.deviceModel;
    record->devicePlatform = device.devicePlatform;
    record->osVersion = device.osVersion;
    record->lastSeenAt = now;
    record->lastIpAddress = device.ipAddress;
    saveLocked();
}

void BackendStore::recordDeviceSeen(const QString& userId, const CallerDevice& device, const QDateTime& now) {
    const std::lock_guard lock(mutex_);
    UserRecord* user = userLocked(userId);
    if (!user)
        return;
    TrustedDeviceRecord* record =
        findIn(user->trustedDevices, [&](const TrustedDeviceRecord& d) { return d.deviceId == device.deviceId; });
    // Unknown devices are ignored and the file is not rewritten.
    if (!record)
        return;
    record->lastSeenAt = now;
    record->lastIpAddress = device.ipAddress;
    saveLocked();
}

bool BackendStore::removeTrustedDevice(const QString& userId, const QString& deviceId) {
    const std::lock_guard lock(mutex_);
    UserRecord* user = userLocked(userId);
    if (!user)
        return false;
    // removeIf removes every record with that id and returns how many went. A count of zero
    // returns false without saving.
    const qsizetype removed =
        user->trustedDevices.removeIf([&](const TrustedDeviceRecord& d) { return d.deviceId == deviceId; });
    if (removed == 0)
        return false;
    saveLocked();
    return true;
}

void BackendStore::setPasswordHash(const QString& userId, const QString& hash) {
    const std::lock_guard lock(mutex_);
    UserRecord* user = userLocked(userId);
    if (!user)
        return;
    user->passwordHash = hash;
    saveLocked();
}

QList<std::pair<SiteRecord, EndpointRecord>> BackendStore::accessibleEndpoints(const UserRecord& user) const {
    const std::lock_guard lock(mutex_);
    QList<std::pair<SiteRecord, EndpointRecord>> result;
    for (const SiteRecord& site : data_.sites) {
        // An empty group list admits every group; otherwise the passed user's groupId must be
        // listed. Each endpoint is paired with a copy of its site, so a site without endpoints
        // contributes nothing.
        if (!site.groups.isEmpty() && !site.groups.contains(user.groupId))
            continue;
        for (const EndpointRecord& endpoint : site.endpoints)
            result.append({site, endpoint});
    }
    return result;
}

AgreementRecord BackendStore::userAgreement() const {
    const std::lock_guard lock(mutex_);
    return data_.userAgreement;
}

AgreementRecord BackendStore::privacyAgreement() const {
    const std::lock_guard lock(mutex_);
    return data_.privacyAgreement;
}

std::optional<VersionRecord> BackendStore::version(const QString& platform) const {
    const std::lock_guard lock(mutex_);
    // The key is trimmed and lower-cased, so " Linux " finds "linux"; stored keys must be
    // lower-case to be found.
    const auto found = data_.versions.constFind(platform.trimmed().toLower());
    return found == data_.versions.constEnd() ? std::nullopt : std::optional(*found);
}

void BackendStore::updateVersion(const QString& platform, const VersionRecord& changes) {
    const std::lock_guard lock(mutex_);
    // operator[] inserts a default record when the platform is missing, so the entry is created
    // and the file saved even when every field of changes is empty.
    VersionRecord& record = data_.versions[platform.trimmed().toLower()];
    const auto take = [](QString& field, const QString& value) {
        if (!value.isEmpty())
            field = value;
    };
    take(record.latestVersion, changes.latestVersion);
    take(record.minimumVersion, changes.minimumVersion);
    take(record.updateUrl, changes.updateUrl);
    take(record.releaseNotes, changes.releaseNotes);
    saveLocked();
}

// Callers must hold mutex_; this overload returns a pointer that lets them modify the user in
// place.
UserRecord* BackendStore::userLocked(const QString& id) {
    return findIn(data_.users, [&](const UserRecord& u) { return u.id == id; });
}

const UserRecord* BackendStore::userLocked(const QString& id) const {
    return findIn(data_.users, [&](const UserRecord& u) { return u.id == id; });
}

// Throws std::runtime_error when the file cannot be opened or committed; a change already made to
// data_ stays in memory.
void BackendStore::saveLocked() const {
    // Written to a temporary file and renamed over the old one, so a crash never leaves half a file.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path_.toStdString() + ": " + file.errorString().toStdString());
    file.write(BackendDataJson::serialize(data_));
    if (!file.commit())
        throw std::runtime_error("cannot write " + path_.toStdString() + ": " + file.errorString().toStdString());
    // The file holds password hashes: owner only.
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace tavo::devbackend
