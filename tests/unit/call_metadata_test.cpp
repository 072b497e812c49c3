// What every call carries: the device metadata in order, the weighted accept-language header,
// the authorization entry only with a token, and the encoding of values gRPC cannot carry.

#include "core/auth/application/auth_session.h"
#include "core/device/accept_language.h"
#include "core/network/grpc/channel/metadata_encoding.h"
#include "core/network/grpc/options/call_options_service.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(AcceptLanguageTest, TagsAndWeights) {
    struct Case {
        QStringList preferred;
        QString current;
        QString expected;
    };
    const std::vector<Case> cases = {
        {{"zh-CN", "en-US"}, "zh-CN", "zh-CN,en-US;q=0.90"},
        {{"de"}, "de", "de"},         // no region: the bare language
        {{}, "fr_FR.UTF-8", "fr-FR"}, // empty list: the current locale
        {{"zh-Hans-CN", "iw-IL", "in", "pt-BU"}, "", "zh-CN,he-IL;q=0.90,id;q=0.80,pt-MM;q=0.70"},
        {{"en-US", "en-Latn-US", "en"}, "", "en-US,en;q=0.90"}, // Qt's expanded forms once
        {{"EN-gb", "zh-tw"}, "", "en-GB,zh-TW;q=0.90"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildAcceptLanguageHeader(c.preferred, c.current), c.expected) << c.preferred.join(',').toStdString();
}

TEST(AcceptLanguageTest, ElevenLanguagesBottomOutAtOneTenth) {
    const QStringList preferred = {"aa", "ab", "af", "ak", "am", "an", "ar", "as", "av", "ay", "az"};
    const QStringList parts = buildAcceptLanguageHeader(preferred, {}).split(',');
    ASSERT_EQ(parts.size(), 11);
    EXPECT_EQ(parts[0], "aa");
    EXPECT_EQ(parts[1], "ab;q=0.90");
    EXPECT_EQ(parts[9], "ay;q=0.10");
    EXPECT_EQ(parts[10], "az;q=0.10");
}

TEST(MetadataEncodingTest, OnlyValuesGrpcCannotCarryArePercentEncoded) {
    EXPECT_EQ(encodeMetadataValue("device-name", "Office PC"), "Office PC");
    EXPECT_EQ(encodeMetadataValue("device-name", "办公室电脑"), "%E5%8A%9E%E5%85%AC%E5%AE%A4%E7%94%B5%E8%84%91");
    EXPECT_EQ(encodeMetadataValue("device-name", "Café 100%"), "Caf%C3%A9%20100%25");
    EXPECT_EQ(encodeMetadataValue("device-name", "tab\there"), "tab%09here");
    EXPECT_EQ(encodeMetadataValue("trace-bin", std::string("\x01\xff", 2)), std::string("\x01\xff", 2));
}

class FixedSession : public AuthSession {
public:
    std::optional<AuthInfo> currentAuthInfo() const override { return info; }
    QCoro::Task<void> refreshToken() override { co_return; }
    QCoro::Task<void> logout(RemoteLogout) override { co_return; }
    std::optional<AuthInfo> info;
};

DeviceInfo device() {
    DeviceInfo info;
    info.deviceId = "linux_abc";
    info.deviceName = "张三的电脑";
    info.deviceModel = "ThinkPad X1";
    info.devicePlatform = "Linux";
    info.osVersion = "Debian GNU/Linux 12 (bookworm)";
    info.appVersion = "1.2.3";
    return info;
}

TEST(CallOptionsServiceTest, BaseMetadataInOrderAndAuthorizationOnlyWithAToken) {
    CallOptionsService options(device(), "zh-CN,en-US;q=0.90");
    const GrpcMetadata expected = {
        {"device-id", "linux_abc"},
        {"device-name", "张三的电脑"},
        {"device-model", "ThinkPad X1"},
        {"device-platform", "Linux"},
        {"os-version", "Debian GNU/Linux 12 (bookworm)"},
        {"user-agent", "TAVO App/1.2.3"},
        {"accept-language", "zh-CN,en-US;q=0.90"},
    };
    EXPECT_EQ(options.publicCallOptions().metadata, expected);
    EXPECT_EQ(options.authCallOptions().metadata, expected); // no state yet

    FixedSession session;
    options.setAuthSession(&session);
    EXPECT_FALSE(options.authCallOptions().contains("authorization")); // signed out
    session.info = AuthInfo{};
    EXPECT_FALSE(options.authCallOptions().contains("authorization")); // empty token
    session.info->accessToken = "tok";
    const CallOptions signedIn = options.authCallOptions();
    EXPECT_EQ(signedIn.metadata.size(), expected.size() + 1);
    EXPECT_EQ(signedIn.metadata.back(), (std::pair<std::string, std::string>{"authorization", "Bearer tok"}));
    EXPECT_FALSE(options.publicCallOptions().contains("authorization"));
}

TEST(CallOptionsTest, PerCallEntriesWinAndAuthorizationIsReplacedOrDropped) {
    const CallOptions defaults{{{"device-id", "a"}, {"authorization", "Bearer old"}}, nullptr};
    const CallOptions perCall{{{"authorization", "Bearer mine"}, {"x-extra", "1"}}, nullptr};
    EXPECT_EQ(perCall.mergedOver(defaults).metadata,
              (GrpcMetadata{{"device-id", "a"}, {"authorization", "Bearer mine"}, {"x-extra", "1"}}));
    EXPECT_EQ(defaults.withAuthorization("Bearer new").metadata,
              (GrpcMetadata{{"device-id", "a"}, {"authorization", "Bearer new"}}));
    EXPECT_EQ(defaults.withAuthorization(std::nullopt).metadata, (GrpcMetadata{{"device-id", "a"}}));
    EXPECT_EQ(CallOptions{}.withAuthorization("Bearer x").value("authorization"), "Bearer x");
}

} // namespace
} // namespace tavo
