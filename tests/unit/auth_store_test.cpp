// The sign-in record: its time format, its mapping from backend messages, its keychain layout
// (kept in memory here: the same store the app uses without a Secret Service) and the
// authentication state's start.

#include "core/auth/application/auth_notifier.h"
#include "core/auth/data/datasources/auth_local_datasource.h"
#include "core/auth/data/mappers/auth_info_mapper.h"
#include "core/auth/domain/repositories/auth_repository.h"
#include "core/storage/secure_storage_service.h"
#include "features/logs/application/activity_recorder.h"
#include "shared/exceptions/base_exception.h"
#include "shared/toast/app_toast.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(UtcInstantTest, IsoTextWithMillisecondsOrMicroseconds) {
    const std::vector<std::pair<std::int64_t, QString>> cases = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1740816000000000, "2025-03-01T08:00:00.000Z"},
        {1740816000123000, "2025-03-01T08:00:00.123Z"},
        {1740816000123456, "2025-03-01T08:00:00.123456Z"},
        {-1, "1969-12-31T23:59:59.999999Z"},
    };
    for (const auto& [micros, text] : cases) {
        EXPECT_EQ(UtcInstant::fromMicroseconds(micros).toIso8601(), text);
        EXPECT_EQ(UtcInstant::parseIso8601(text), UtcInstant::fromMicroseconds(micros)) << text.toStdString();
    }
    EXPECT_EQ(UtcInstant::parseIso8601("2025-03-01T10:00:00+02:00"), UtcInstant::fromMicroseconds(1740816000000000));
    EXPECT_EQ(UtcInstant::fromTimestamp(1740816000, 123456789).toIso8601(), "2025-03-01T08:00:00.123456Z");
    for (const char* bad : {"", "tomorrow", "2025-13-01T00:00:00Z", "2025-03-01", "2025-02-30T00:00:00Z"})
        EXPECT_EQ(UtcInstant::parseIso8601(bad), std::nullopt) << bad;
}

TEST(AuthInfoMapperTest, TrustLevelsTimestampsAndTheFieldsEachMessageHas) {
    auth::LoginResponse login;
    login.set_access_token("a");
    login.set_refresh_token("r");
    login.set_trust_level(types::TRUSTED);
    login.mutable_expires_at()->set_seconds(1740816000);
    login.set_need_binding(true);
    login.set_temp_token("t");
    login.set_openid("o");
    const AuthInfo info = AuthInfoMapper::toEntity(login);
    EXPECT_EQ(info.trustLevel, TrustLevel::trusted);
    EXPECT_EQ(info.expiresAt.toIso8601(), "2025-03-01T08:00:00.000Z");
    EXPECT_EQ(info.refreshExpiresAt, UtcInstant::epoch()); // absent
    EXPECT_FALSE(info.hasValidRefreshToken());             // so a 401 signs out instead of refreshing
    EXPECT_TRUE(info.needBinding);
    EXPECT_EQ(info.tempToken, "t");
    EXPECT_EQ(info.openid, "o");

    EXPECT_EQ(AuthInfoMapper::trustLevelOf(types::UNTRUSTED), TrustLevel::untrusted);
    EXPECT_EQ(AuthInfoMapper::trustLevelOf(types::TRUST_LEVEL_UNSPECIFIED), TrustLevel::unknown);
    EXPECT_EQ(AuthInfoMapper::trustLevelOf(42), TrustLevel::unknown);

    auth::RefreshTokenResponse refreshed;
    refreshed.set_access_token("a2");
    const AuthInfo merged = info.copyWith({.accessToken = RefreshTokenInfoMapper::toEntity(refreshed).accessToken});
    EXPECT_EQ(merged.accessToken, "a2");
    EXPECT_EQ(merged.tempToken, "t");
    EXPECT_EQ(merged.openid, "o");
    EXPECT_FALSE(merged.toString().contains("a2")); // the text form never shows tokens
}

class AuthLocalDataSourceTest : public ::testing::Test {
protected:
    static AuthInfo record() {
        AuthInfo info;
        info.accessToken = "access";
        info.refreshToken = "refresh";
        info.trustLevel = TrustLevel::trusted;
        info.expiresAt = UtcInstant::fromMicroseconds(1740816000000000);
        info.refreshExpiresAt = UtcInstant::fromMicroseconds(1740816000123456);
        info.tempToken = "temp";
        return info;
    }

    SecureStorageService storage_{QStringLiteral("tavo-test"), SecretPersistence::memoryOnly};
    AuthLocalDataSource source_{storage_};
};

TEST_F(AuthLocalDataSourceTest, RoundTripsAndClearsAllButTheDeviceId) {
    test::wait(source_.saveDeviceId("linux_device"));
    test::wait(source_.saveAuthInfo(record()));
    EXPECT_EQ(test::wait(storage_.readString("auth_refresh_expires_at")), "2025-03-01T08:00:00.123456Z");
    EXPECT_EQ(test::wait(storage_.readString("auth_need_binding")), "false");
    EXPECT_EQ(test::wait(source_.getAuthInfo()), record());

    test::wait(source_.clearAuthInfo());
    for (const QString& key : AuthLocalDataSource::authKeys())
        EXPECT_EQ(test::wait(storage_.readString(key)), std::nullopt) << key.toStdString();
    EXPECT_EQ(test::wait(storage_.readString("device_id")), "linux_device");
    EXPECT_EQ(test::wait(source_.getAuthInfo()), std::nullopt);
}

TEST_F(AuthLocalDataSourceTest, StoredTextsThatLoadDifferentlyOrNotAtAll) {
    struct Case {
        QString key;
        std::optional<QString> value;    // none: the item is deleted
        std::optional<TrustLevel> trust; // none: the record does not load
    };
    const std::vector<Case> cases = {
        {"auth_trust_level", "fully_trusted", TrustLevel::trusted},
        {"auth_trust_level", "untrusted", TrustLevel::untrusted},
        {"auth_trust_level", "superuser", TrustLevel::unknown},
        {"auth_expires_at", "not a date", std::nullopt},
        {"auth_refresh_expires_at", "2025-03-01", std::nullopt},
        {"auth_refresh_token", std::nullopt, std::nullopt},
        {"auth_openid", std::nullopt, TrustLevel::trusted}, // optional item
    };
    for (const Case& c : cases) {
        test::wait(source_.saveAuthInfo(record()));
        if (c.value)
            test::wait(storage_.writeString(c.key, *c.value));
        else
            test::wait(storage_.deleteKey(c.key));
        const auto loaded = test::wait(source_.getAuthInfo());
        ASSERT_EQ(loaded.has_value(), c.trust.has_value()) << c.key.toStdString();
        if (loaded) {
            EXPECT_EQ(loaded->trustLevel, *c.trust) << c.key.toStdString();
        }
    }
}

TEST_F(AuthLocalDataSourceTest, StartUpReadSwallowsNothingButReadsNothingWhenEmpty) {
    EXPECT_EQ(test::wait(loadStoredAuthInfo(storage_)), std::nullopt);
    test::wait(source_.saveAuthInfo(record()));
    EXPECT_EQ(test::wait(loadStoredAuthInfo(storage_)), record());
}

// Only what the authentication state's start needs; every exchange is tested against the
// reference backend.
class UnusedRepository : public AuthRepository {
    QCoro::Task<AuthInfo> loginWithPassword(QString, QString) override { throw std::logic_error("unused"); }
    QCoro::Task<AuthInfo> loginWithOtp(QString, QString) override { throw std::logic_error("unused"); }
    QCoro::Task<std::optional<QString>> requestLoginOtpByPhone(QString, QString) override {
        throw std::logic_error("unused");
    }
    QCoro::Task<std::optional<QString>> requestLoginOtpByEmail(QString) override { throw std::logic_error("unused"); }
    QCoro::Task<void> requestDeviceTrustOtpByPhone() override { throw std::logic_error("unused"); }
    QCoro::Task<void> requestDeviceTrustOtpByEmail() override { throw std::logic_error("unused"); }
    QCoro::Task<AuthInfo> verifyDeviceTrust(QString) override { throw std::logic_error("unused"); }
    QCoro::Task<QList<auth::MFAMethodInfo>> listSupportedMfaMethods() override { throw std::logic_error("unused"); }
    QCoro::Task<AuthInfo> refreshToken(AuthInfo) override { throw std::logic_error("unused"); }
    QCoro::Task<void> logout(RemoteLogout) override { throw std::logic_error("unused"); }
};

TEST(AuthNotifierStartTest, PreloadedRecordDecidesWhetherTheUserIsSignedIn) {
    StateContainer container;
    ActivityRecorder activity;
    AppToast toast;
    UnusedRepository repository;
    const std::vector<std::pair<TrustLevel, bool>> cases = {
        {TrustLevel::unknown, true}, {TrustLevel::trusted, true}, {TrustLevel::untrusted, false}};
    for (const auto& [trust, signedIn] : cases) {
        AuthInfo info;
        info.accessToken = "a";
        info.trustLevel = trust;
        AuthNotifier notifier(container, repository, activity, toast, info);
        EXPECT_TRUE(notifier.state().hasData());
        EXPECT_EQ(notifier.isSignedIn(), signedIn);
        EXPECT_EQ(notifier.currentAuthInfo(), info);
    }
    AuthNotifier signedOut(container, repository, activity, toast, std::nullopt);
    EXPECT_FALSE(signedOut.isSignedIn());
    int changes = 0;
    QObject::connect(&signedOut, &StateNotifierBase::stateChanged, [&] { ++changes; });
    try {
        test::wait(signedOut.refreshToken());
        FAIL() << "a refresh without a record must fail";
    } catch (const AppException& failure) {
        EXPECT_EQ(failure.code(), "NO_REFRESH_TOKEN");
        EXPECT_EQ(failure.message(), "No valid refresh token available");
    }
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace tavo
