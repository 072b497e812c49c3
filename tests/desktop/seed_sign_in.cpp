// Leaves the app signed in for the next start, as a sign-in of an earlier run would have.
//
//   tavo_seed_sign_in                     a made-up record in the session's Secret Service (no
//                                         backend call; enough for the screens that need none)
//   tavo_seed_sign_in --otp +86 13800138000
//                                         a real one-time-code sign-in through the app's own
//                                         start-up and auth code against the backend named by
//                                         TAVO_BACKEND_ENDPOINT: prints "code?" and reads the code
//                                         from standard input (the caller reads it from the
//                                         backend's log)
//   tavo_seed_sign_in --sign-out          removes the stored record, as a sign-out would
#include "app/bootstrap.h"
#include "core/auth/data/datasources/auth_local_datasource.h"
#include "core/storage/secure_storage_service.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <qcoro/qcorotimer.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

int seedRecord() {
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
    tavo::test::wait(authStore.saveAuthInfo(info));
    if (storage.memoryOnlyWarning())
        throw std::runtime_error("no Secret Service on the session bus");
    return 0;
}

int removeRecord() {
    tavo::SecureStorageService storage;
    tavo::AuthLocalDataSource authStore(storage);
    tavo::test::wait(authStore.clearAuthInfo());
    return 0;
}

QCoro::Task<int> signInWithOtp(QString countryCode, QString phone) {
    std::unique_ptr<tavo::App> app = co_await tavo::bootstrap();
    tavo::AppContainer& container = *app->container;
    co_await container.authRepository.requestLoginOtpByPhone(countryCode, phone);
    std::printf("code?\n");
    std::fflush(stdout);
    std::string code;
    std::getline(std::cin, code);
    co_await container.auth.loginWithOtp(countryCode + phone, QString::fromStdString(code).trimmed());
    const bool signedIn = container.auth.isSignedIn();
    co_await container.dispose();
    while (container.grpcChannel.callsInFlight() > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (!signedIn)
        throw std::runtime_error("the sign-in did not complete");
    co_return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavo"));
    const QStringList arguments = QCoreApplication::arguments();
    try {
        if (arguments.size() == 4 && arguments.at(1) == u"--otp")
            return tavo::test::wait(signInWithOtp(arguments.at(2), arguments.at(3)));
        if (arguments.size() == 2 && arguments.at(1) == u"--sign-out")
            return removeRecord();
        if (arguments.size() == 1)
            return seedRecord();
        std::fprintf(stderr, "usage: tavo_seed_sign_in [--otp COUNTRY_CODE PHONE | --sign-out]\n");
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavo_seed_sign_in: %s\n", error.what());
        return 1;
    }
}
