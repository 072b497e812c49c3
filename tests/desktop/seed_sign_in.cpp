// Stores a signed-in record in the session's Secret Service, as a sign-in of an earlier run
// would have left it, so that the app starts signed in.
#include "core/auth/data/datasources/auth_local_datasource.h"
#include "core/storage/secure_storage_service.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    tavo::SecureStorageService storage;
    tavo::AuthLocalDataSource authStore(storage);
    tavo::AuthInfo info;
    info.accessToken = QStringLiteral("desktop-test-access-token");
    info.refreshToken = QStringLiteral("desktop-test-refresh-token");
    info.trustLevel = tavo::TrustLevel::trusted;
    constexpr std::int64_t hour = 3600LL * 1000 * 1000;
    const std::int64_t now = tavo::UtcInstant::now().microsecondsSinceEpoch();
    info.expiresAt = tavo::UtcInstant::fromMicroseconds(now + hour);
    info.refreshExpiresAt = tavo::UtcInstant::fromMicroseconds(now + 30 * 24 * hour);
    try {
        tavo::test::wait(authStore.saveAuthInfo(info));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "seed_sign_in: %s\n", error.what());
        return 1;
    }
    if (storage.memoryOnlyWarning()) {
        std::fprintf(stderr, "seed_sign_in: no Secret Service on the session bus\n");
        return 1;
    }
    return 0;
}
