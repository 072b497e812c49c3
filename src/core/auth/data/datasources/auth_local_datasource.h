#pragma once

#include "core/auth/domain/entities/auth_info.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tavo {

class SecureStorageService;

// The sign-in record in the keychain: eight "auth_" items, plus "device_id", which sign-out
// keeps.
class AuthLocalDataSource {
public:
    static const QStringList& authKeys();

    explicit AuthLocalDataSource(SecureStorageService& storage) : storage_(storage) {}

    QCoro::Task<void> saveAuthInfo(AuthInfo info);
    // None when a required item is missing or a date does not parse.
    QCoro::Task<std::optional<AuthInfo>> getAuthInfo();
    QCoro::Task<void> clearAuthInfo();
    QCoro::Task<void> saveDeviceId(QString deviceId);

private:
    SecureStorageService& storage_;
};

// The stored record as start-up reads it: any failure reads as none.
QCoro::Task<std::optional<AuthInfo>> loadStoredAuthInfo(SecureStorageService& storage);

} // namespace tavo
