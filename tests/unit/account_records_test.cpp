// The account's records and rules: the password rules of the change-password form, the profile
// and device mappings, the trusted-device list and its row texts, the profile block's texts and
// the sign-out question.
#include "features/account/presentation/account_info_card_texts.h"
#include "features/account/application/sign_out_action.h"
#include "features/account/application/trusted_device_notifier.h"
#include "features/account/presentation/trusted_device_row.h"
#include "features/account/presentation/trusted_devices_card_error.h"
#include "features/account/data/mappers/account_info_mapper.h"
#include "features/account/data/mappers/trusted_device_info_mapper.h"
#include "shared/exceptions/base_exception.h"
#include "shared/validators/form_validators.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Units for UtcInstant::fromMicroseconds: one second is 1,000,000 and one day is 86,400,000,000.
// The int64 type keeps the day product from overflowing int.
constexpr std::int64_t second = 1000LL * 1000;
constexpr std::int64_t minute = 60 * second;
constexpr std::int64_t hour = 60 * minute;
constexpr std::int64_t day = 24 * hour;

// Gives the empty optional that a validator returns when its input passes, for use in the case
// table.
std::optional<QString> none() {
    return std::nullopt;
}

// Each validator returns the message of the first rule that fails, or nothing. The cases pin the
// 6-to-20 length bounds at both edges and measure length on trimmed text, since five letters
// padded with spaces still fail. The sameness checks compare trimmed text and stay case-sensitive.
// When both the length rule and the sameness rule fail, the length message wins.
TEST(FormValidators, PasswordRulesInOrder) {
    struct Case {
        const char* name;
        std::optional<QString> actual;
        std::optional<QString> expected;
    };
    // Twenty letters is the longest accepted length and twenty-one the shortest rejected one.
    const QString twenty = QString(20, QLatin1Char('a'));
    const QString twentyOne = QString(21, QLatin1Char('a'));
    const Case cases[] = {
        {"old: empty", FormValidators::oldPassword(""), "请输入6-20位密码，需区分大小写"},
        {"old: five", FormValidators::oldPassword("abcde"), "请输入6-20位密码，需区分大小写"},
        {"old: six", FormValidators::oldPassword("abcdef"), none()},
        {"old: twenty", FormValidators::oldPassword(twenty), none()},
        {"old: twenty-one", FormValidators::oldPassword(twentyOne), "请输入6-20位密码，需区分大小写"},
        {"old: spaces do not count", FormValidators::oldPassword("  abcde  "), "请输入6-20位密码，需区分大小写"},
        {"new: short", FormValidators::newPassword("abc", "Secret1"), "请输入新的6-20位密码"},
        {"new: twenty-one", FormValidators::newPassword(twentyOne, "Secret1"), "请输入新的6-20位密码"},
        {"new: same as old after trimming", FormValidators::newPassword(" Secret1 ", "Secret1  "),
         "新密码不能与旧密码相同"},
        {"new: case matters", FormValidators::newPassword("secret1", "Secret1"), none()},
        {"new: length rule first", FormValidators::newPassword("abc", "abc"), "请输入新的6-20位密码"},
        {"confirm: short", FormValidators::confirmPassword("abc", "abc"), "请再次输入6-20位密码"},
        {"confirm: differs", FormValidators::confirmPassword("Secret2", "Secret3"), "两次输入的密码不一致"},
        {"confirm: equal after trimming", FormValidators::confirmPassword("Secret2 ", " Secret2"), none()},
        {"confirm: twenty-one", FormValidators::confirmPassword(twentyOne, twentyOne), "请再次输入6-20位密码"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case name, because the table is checked in a single loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

// Every scalar field is copied as it is. userExpiresAt stays null unless the message has the
// timestamp set, so presence decides, not value.
TEST(AccountInfoMapper, CopiesEveryFieldAndTheExpiryOnlyWhenSent) {
    user::GetMyProfileResponse message;
    message.set_username("demo");
    message.set_email("demo@tavo.test");
    message.set_phone("13800138000");
    message.set_is_wechat_bound(true);
    message.set_customer_number("C-1");
    message.set_group_id("g-1");
    message.set_group_name("研发部");
    message.set_is_enabled(true);
    message.set_phone_country_code("+86");
    const AccountInfo without = AccountInfoMapper::toEntity(message);
    EXPECT_EQ(without.toString(),
              "AccountInfo(username: demo, email: demo@tavo.test, phone: 13800138000, userExpiresAt: null, "
              "isWechatBound: true, customerNumber: C-1, groupId: g-1, groupName: 研发部, isEnabled: true, "
              "phoneCountryCode: +86)");

    // Present even when it is the zero instant.
    message.mutable_user_expires_at()->set_seconds(0);
    // Seconds 0 still counts as set and maps to the epoch instant, not to null.
    const AccountInfo epoch = AccountInfoMapper::toEntity(message);
    EXPECT_EQ(epoch.userExpiresAt, UtcInstant::epoch());
    message.mutable_user_expires_at()->set_seconds(1735689600);
    // toIso8601 prints UTC with milliseconds and a Z suffix, so a whole-second timestamp gains
    // .000.
    EXPECT_EQ(AccountInfoMapper::toEntity(message).userExpiresAt->toIso8601(), "2025-01-01T00:00:00.000Z");
    // An unset expiry and an epoch expiry must compare unequal, so the entity keeps the empty
    // optional apart from the zero instant.
    EXPECT_NE(without, epoch);
}

// trustedAt is never set on this message, yet the entity reads the epoch for it, not an empty
// value, unlike userExpiresAt.
TEST(TrustedDeviceInfoMapper, CopiesEveryFieldAndAbsentTimesReadAsTheEpoch) {
    user::TrustedDeviceInfo message;
    message.set_device_id("d-1");
    message.set_device_name("工作站");
    message.mutable_last_seen_at()->set_seconds(1735689600);
    message.set_last_ip_address("10.1.2.3");
    message.set_is_current_device(true);
    message.set_terminal_name("TAVO App");
    message.set_device_model("ThinkPad X1");
    message.set_device_platform("Linux");
    message.set_os_version("Debian GNU/Linux 12");
    const TrustedDevice device = TrustedDeviceInfoMapper::toEntity(message);
    EXPECT_EQ(
        device.toString(),
        "TrustedDevice(deviceId: d-1, deviceName: 工作站, trustedAt: 1970-01-01T00:00:00.000Z, "
        "lastSeenAt: 2025-01-01T00:00:00.000Z, lastIpAddress: 10.1.2.3, isCurrentDevice: true, "
        "terminalName: TAVO App, deviceModel: ThinkPad X1, devicePlatform: Linux, osVersion: Debian GNU/Linux 12)");
}

// Values from the backend go into the log text as they are, even when they look like placeholders.
TEST(AccountRecordTexts, InsertedValuesAreNeverScannedAgain) {
    // The fields not named keep their defaults: empty strings, false flags and a null expiry.
    // toString prints these as empty, false and null.
    const AccountInfo account{.username = QStringLiteral("x%5y"),
                              .email = QStringLiteral("%10@tavo.test"),
                              .groupName = QStringLiteral("%1"),
                              .phoneCountryCode = QStringLiteral("+86")};
    // %5, %10 and %1 appear literally, so toString must insert each value without scanning it
    // again. Chaining QString::arg would let a later argument replace a marker that an earlier
    // value brought in.
    EXPECT_EQ(account.toString(), "AccountInfo(username: x%5y, email: %10@tavo.test, phone: , userExpiresAt: null, "
                                  "isWechatBound: false, customerNumber: , groupId: , groupName: %1, "
                                  "isEnabled: false, phoneCountryCode: +86)");
    // Timestamps that are not given default to the epoch, as the expected text shows for both
    // trustedAt and lastSeenAt.
    const TrustedDevice device{.deviceId = QStringLiteral("d%9"),
                               .deviceName = QStringLiteral("x%5y"),
                               .lastIpAddress = QStringLiteral("%2"),
                               .osVersion = QStringLiteral("Debian 12")};
    EXPECT_EQ(device.toString(),
              "TrustedDevice(deviceId: d%9, deviceName: x%5y, trustedAt: 1970-01-01T00:00:00.000Z, "
              "lastSeenAt: 1970-01-01T00:00:00.000Z, lastIpAddress: %2, isCurrentDevice: false, terminalName: , "
              "deviceModel: , devicePlatform: , osVersion: Debian 12)");
}

// Builds a device whose name is the id plus "-name" and whose other texts are fixed, so tests vary
// only the id, the current flag and the platform. The row and description checks below rely on the
// "PC" model and the fixed local address.
TrustedDevice device(const QString& id, bool current = false, const QString& platform = QStringLiteral("Linux")) {
    return TrustedDevice{.deviceId = id,
                         .deviceName = id + QStringLiteral("-name"),
                         .lastIpAddress = QStringLiteral("192.168.1.2"),
                         .isCurrentDevice = current,
                         .terminalName = QStringLiteral("TAVO App"),
                         .deviceModel = QStringLiteral("PC"),
                         .devicePlatform = platform,
                         .osVersion = QStringLiteral("Debian 12")};
}

// deviceType is chosen from the platform text alone. The iPad spellings and "Tablet PC" give
// tablet, Android and iOS give mobile, and the desktop systems and the empty text give desktop.
TEST(TrustedDevice, TypeByPlatformName) {
    const std::pair<const char*, DeviceType> cases[] = {
        {"Linux", DeviceType::desktop},    {"macOS", DeviceType::desktop}, {"Android", DeviceType::mobile},
        {"iOS", DeviceType::mobile},       {"iPadOS", DeviceType::tablet}, {"iPad", DeviceType::tablet},
        {"Tablet PC", DeviceType::tablet}, {"", DeviceType::desktop},
    };
    for (const auto& [platform, type] : cases) {
        SCOPED_TRACE(platform);
        // SCOPED_TRACE above names the platform, because every device built here shares the id
        // "d".
        EXPECT_EQ(device("d", false, platform).deviceType(), type);
    }
}

// loaded takes the first device flagged current as currentDeviceId, here b, and ignores later
// flags, so c is not current. Duplicate ids stay in the list.
TEST(TrustedDevices, OnlyTheFirstFlaggedDeviceIsCurrentAndItIsNeverRemoved) {
    const TrustedDevices devices =
        TrustedDevices::loaded({device("a"), device("b", true), device("c", true), device("a")});
    EXPECT_EQ(devices.currentDeviceId, "b");
    EXPECT_TRUE(devices.isCurrentDevice("b"));
    EXPECT_FALSE(devices.isCurrentDevice("c"));

    // Removing the current device is refused, and an equal list comes back.
    EXPECT_EQ(devices.removeDevice("b"), devices);
    // Removing "a" drops both entries with that id and keeps the order of the rest, so four
    // entries become b then c, with b still current.
    const TrustedDevices withoutA = devices.removeDevice("a");
    ASSERT_EQ(withoutA.devices.size(), 2);
    EXPECT_EQ(withoutA.devices[0].deviceId, "b");
    EXPECT_EQ(withoutA.devices[1].deviceId, "c");
    EXPECT_EQ(withoutA.currentDeviceId, "b");
    // An unknown id leaves the list unchanged.
    EXPECT_EQ(devices.removeDevice("unknown"), devices);

    // With no flagged device the current id is empty. A default list reports no device as current,
    // even for an empty id.
    EXPECT_EQ(TrustedDevices::loaded({device("a")}).currentDeviceId, std::nullopt);
    EXPECT_FALSE(TrustedDevices{}.isCurrentDevice(QString()));
}

// formatDateTime buckets the age. Under one minute reads as just now. After that it counts whole
// minutes, then hours, then days, each rounded down. From seven days on it prints a date and time.
// For example, 61 minutes reads as one hour and 59 minutes 59 seconds stays 59 minutes.
TEST(TrustedDeviceTexts, LastSeen) {
    const UtcInstant now = UtcInstant::fromMicroseconds(1736038800LL * second); // 2025-01-05T01:00:00Z
    // Builds an instant lying the given span of microseconds before now.
    const auto ago = [&](std::int64_t micros) {
        return UtcInstant::fromMicroseconds(now.microsecondsSinceEpoch() - micros);
    };
    const std::pair<UtcInstant, const char*> cases[] = {
        {now, "刚刚"},
        {ago(59 * second), "刚刚"},
        {ago(minute), "1 分钟前"},
        {ago(59 * minute + 59 * second), "59 分钟前"},
        {ago(61 * minute), "1 小时前"},
        {ago(23 * hour + 59 * minute), "23 小时前"},
        {ago(day), "1 天前"},
        {ago(6 * day + 23 * hour), "6 天前"},
        {ago(7 * day), "2024-12-29 01:00"},
        {UtcInstant::fromMicroseconds(1736039100LL * second), "刚刚"}, // a clock ahead of ours
        {UtcInstant::epoch(), "1970-01-01 00:00"},
    };
    for (const auto& [time, text] : cases) {
        SCOPED_TRACE(time.toIso8601().toStdString());
        EXPECT_EQ(TrustedDeviceNotifier::formatDateTime(time, now), text);
    }
}

// getLocationFromIp goes by the address prefix. The 192.168 prefix gives the local-network text,
// 10 gives the internal-network text, and the listed public prefix gives a named place. Other
// ranges such as 100.64 and loopback fall back to the unknown-location text, and so does empty
// input.
TEST(TrustedDeviceTexts, LocationByAddressPrefix) {
    const std::pair<const char*, const char*> cases[] = {
        {"183.238.1.1", "广东省东莞市"}, {"192.168.0.10", "本地网络"}, {"10.0.0.1", "内部网络"},
        {"100.64.0.1", "未知位置"},      {"127.0.0.1", "未知位置"},    {"", "未知位置"},
    };
    for (const auto& [ip, location] : cases) {
        SCOPED_TRACE(ip);
        EXPECT_EQ(TrustedDeviceNotifier::getLocationFromIp(ip), location);
    }
    TrustedDevice internal = device("d");
    internal.lastIpAddress = QStringLiteral("10.8.0.2");
    // getDeviceLocationInfo writes the raw address followed by its location text in parentheses.
    EXPECT_EQ(TrustedDeviceNotifier::getDeviceLocationInfo(internal), "10.8.0.2 (内部网络)");
}

// The display name is the device name, or the terminal name when the device name is empty. A
// device name equal to the terminal name is kept.
TEST(TrustedDeviceTexts, NameAndDescription) {
    struct Case {
        QString deviceName;
        QString terminalName;
        QString displayName;
    };
    const Case cases[] = {
        {"工作站", "TAVO App", "工作站"},
        {"TAVO App", "TAVO App", "TAVO App"},
        {"", "TAVO App", "TAVO App"},
    };
    for (const Case& c : cases) {
        TrustedDevice d = device("d");
        d.deviceName = c.deviceName;
        d.terminalName = c.terminalName;
        EXPECT_EQ(TrustedDeviceNotifier::getDeviceDisplayName(d), c.displayName) << c.deviceName;
    }
    // The description joins the model and the OS version with a bar padded by two spaces on each
    // side.
    EXPECT_EQ(TrustedDeviceNotifier::getDeviceDescription(device("d")), "PC  |  Debian 12");
}

// rows keeps the list order and takes the image from deviceType. It sets isCurrent only for
// currentDeviceId, so the second device flagged current gets no badge.
TEST(TrustedDeviceRow, RowsInListOrderWithTheBadgeOnTheFirstCurrentOnly) {
    const UtcInstant now = UtcInstant::fromMicroseconds(1736038800LL * second);
    TrustedDevice phone = device("p", true, QStringLiteral("Android"));
    phone.lastSeenAt = UtcInstant::fromMicroseconds(now.microsecondsSinceEpoch() - 3 * minute);
    TrustedDevice desk = device("s", true);
    desk.lastSeenAt = now;
    const QList<TrustedDeviceRow> rows = TrustedDeviceRow::rows(TrustedDevices::loaded({phone, desk}), now);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].image, "assets/images/mobile.png");
    EXPECT_TRUE(rows[0].isCurrent);
    EXPECT_EQ(rows[0].displayName, "p-name");
    // lastSeen joins the relative age and the location info with " | ". Three minutes gives the
    // three-minute text, and 192.168 gives the local-network text.
    EXPECT_EQ(rows[0].lastSeen, "3 分钟前 | 192.168.1.2 (本地网络)");
    EXPECT_EQ(rows[1].image, "assets/images/desktop.png");
    EXPECT_FALSE(rows[1].isCurrent) << "only the first flagged device is this one";
    EXPECT_EQ(rows[1].description, "PC  |  Debian 12");
}

// The texts follow the AsyncValue state, not the value it keeps. Loading and error hide any
// earlier profile. A null profile shows dashes, and an empty e-mail shows a single dash.
TEST(AccountInfoCardTexts, ByProfileState) {
    using State = AsyncValue<std::optional<AccountInfo>>;
    const AccountInfo full{
        .username = "demo", .email = "demo@tavo.test", .phone = "13800138000", .phoneCountryCode = "+86"};
    AccountInfo noEmail = full;
    noEmail.email.clear();
    struct Case {
        const char* name;
        State state;
        AccountInfoCardTexts texts;
    };
    const Case cases[] = {
        {"loading", State::loading(), {"加载中…", "加载中…", "加载中…"}},
        {"loading keeps no old value on screen", State::loading(full), {"加载中…", "加载中…", "加载中…"}},
        {"error",
         State::error(std::make_exception_ptr(AppException("X", "y")), full),
         {"获取失败", "获取失败", "获取失败"}},
        {"signed out", State::data(std::nullopt), {"-", "-", "-"}},
        {"profile", State::data(full), {"demo", "+8613800138000", "demo@tavo.test"}},
        {"no e-mail", State::data(noEmail), {"demo", "+8613800138000", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AccountInfoCardTexts texts = AccountInfoCardTexts::from(c.state);
        EXPECT_EQ(texts.username, c.texts.username);
        EXPECT_EQ(texts.phone, c.texts.phone);
        EXPECT_EQ(texts.email, c.texts.email);
    }
}

// isVpnActive is true for connected and for the three states on the way up. It is false for idle,
// disconnecting, error and cancelled. prompt then picks the message that warns the network will
// drop, keeping the same title and button.
TEST(SignOutAction, TheQuestionWarnsWhileATunnelIsUpOrComingUp) {
    using vpn::VpnState;
    const std::pair<VpnState, bool> cases[] = {
        {VpnState::connected, true},     {VpnState::connecting, true},     {VpnState::authenticating, true},
        {VpnState::authenticated, true}, {VpnState::idle, false},          {VpnState::disconnecting, false},
        {VpnState::error, false},        {VpnState::userCancelled, false},
    };
    for (const auto& [state, active] : cases) {
        SCOPED_TRACE(vpn::toString(state).toStdString());
        EXPECT_EQ(SignOutAction::isVpnActive(state), active);
    }
    EXPECT_EQ(SignOutAction::prompt(true),
              (SignOutPrompt{"提示", "退出登录将断开 TAVO 网络，需要重新登录才能继续使用 TAVO 服务，确定退出吗？",
                             "确认退出"}));
    EXPECT_EQ(SignOutAction::prompt(false),
              (SignOutPrompt{"提示", "退出后需要重新登录才能继续使用 TAVO 服务。", "确认退出"}));
}

// resolve maps a GrpcException through its status code, here UNAVAILABLE, to the network-error
// title and message.
TEST(TrustedDevicesCardError, ResolvedTextsAndARetryHintForRawText) {
    const ErrorMessage backend = TrustedDevicesCardError::resolve(
        std::make_exception_ptr(GrpcException("UNAVAILABLE", "failed to connect", "connection refused")));
    EXPECT_EQ(backend, (ErrorMessage{"网络异常", "当前无法连接网络，请检查网络设置"}));
    // A thrown text is its own text form: nothing better than a plain hint can be shown.
    const ErrorMessage raw =
        TrustedDevicesCardError::resolve(std::make_exception_ptr(QStringLiteral("发生未知错误，请稍后重试")));
    // A thrown QString carries no code, so it gets a generic failure title and a retry hint rather
    // than its own text.
    EXPECT_EQ(raw, (ErrorMessage{"操作失败", "服务暂时不可用，请稍后重试"}));
}

} // namespace
} // namespace tavo
