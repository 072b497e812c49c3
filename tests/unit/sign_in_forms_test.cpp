/*
 * Tests the pure rules behind the sign-in screen: phone numbers checked against the chosen dial
 * code, email, password and one-time-code checks with their messages, the dial-code menu and its
 * lookup, the identifiers sent and remembered, the sign-in button's enabled state, the code
 * countdown and the logo tap counter. Most tests are tables of inputs and expected results run
 * through one loop that prints the input on failure. The countdown and the tap counter take the
 * time from the caller, so each case sets its clock explicitly.
 */
#include "core/config/country_codes.h"
#include "features/auth_ui/application/otp_countdown.h"
#include "features/auth_ui/application/secret_config_tap_counter.h"
#include "features/auth_ui/domain/auth_form_rules.h"
#include "shared/validators/form_validators.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavo {
namespace {

const QString invalidPhone = QStringLiteral("无效的手机号码，请重试");

struct PhoneCase {
    const char* dialCode;
    const char* number;
    std::optional<QString> expected;
};

// Input is trimmed and inner spaces are accepted; blank input gets the enter-number message, and
// anything failing the chosen region's pattern gets the invalid message.
TEST(SignInForms, PhoneNumbersAreJudgedForTheDialCodesRegion) {
    const PhoneCase cases[] = {
        {"+86", "13800138000", std::nullopt},
        {"+86", "  13800138000 ", std::nullopt},
        {"+86", "138 0013 8000", std::nullopt},
        {"+86", "", QStringLiteral("请输入手机号码")},
        {"+86", "   ", QStringLiteral("请输入手机号码")},
        {"+86", "1380013800", invalidPhone},   // ten digits
        {"+86", "138001380001", invalidPhone}, // twelve digits
        {"+86", "91234567", invalidPhone},     // a Hong Kong mobile number under the mainland code
        {"+86", "1380013800a", invalidPhone},
        {"+852", "91234567", std::nullopt},
        {"+852", "13800138000", invalidPhone}, // a mainland number under the Hong Kong code
        {"+852", "9123456", invalidPhone},
        {"+853", "66123456", std::nullopt},
        {"+853", "6612345", invalidPhone},
        {"+886", "912345678", std::nullopt},
        {"+886", "91234567", invalidPhone},
        {"+1", "2025550123", invalidPhone},  // not in the menu
        {"86", "13800138000", invalidPhone}, // the dial code is matched exactly
    };
    for (const PhoneCase& c : cases) {
        EXPECT_EQ(validatePhoneNumber(QString::fromUtf8(c.number), QString::fromUtf8(c.dialCode)), c.expected)
            << c.dialCode << " " << c.number;
    }
}

struct TextCase {
    const char* value;
    std::optional<QString> expected;
};

TEST(SignInForms, EmailPasswordAndCodeRules) {
    const TextCase emails[] = {
        {"demo@tavo.test", std::nullopt},
        {"  demo@tavo.test  ", std::nullopt},
        {"first.last+tag@mail.example.cn", std::nullopt},
        {"", QStringLiteral("请输入用户邮箱")},
        {"  ", QStringLiteral("请输入用户邮箱")},
        {"demo@tavo", QStringLiteral("无效的邮箱账号，请重试")},
        {"demo@tavo.t", QStringLiteral("无效的邮箱账号，请重试")},
        {"demo tavo@x.cn", QStringLiteral("无效的邮箱账号，请重试")},
        {"用户@tavo.test", QStringLiteral("无效的邮箱账号，请重试")},
    };
    for (const TextCase& c : emails)
        EXPECT_EQ(FormValidators::email(QString::fromUtf8(c.value)), c.expected) << c.value;

    // Length is counted after trimming: " abcde " is seven characters but only five letters, so it
    // is too short, while a 40-character password passes.
    const TextCase passwords[] = {
        {"secret", std::nullopt},
        {" abcdef ", std::nullopt}, // six letters between spaces
        {" abcde ", QStringLiteral("密码长度不能少于6位")},
        {"", QStringLiteral("请输入密码")},
        {"   ", QStringLiteral("请输入密码")},
        {"a-very-long-password-of-more-than-twenty", std::nullopt},
    };
    for (const TextCase& c : passwords)
        EXPECT_EQ(FormValidators::password(QString::fromUtf8(c.value)), c.expected) << c.value;
    // The optional second argument raises the minimum length, and the message names it.
    EXPECT_EQ(FormValidators::password(QStringLiteral("1234567"), 8), QStringLiteral("密码长度不能少于8位"));

    // Codes must be four to six ASCII digits after trimming; digits from other scripts are
    // refused.
    const TextCase codes[] = {
        {"1234", std::nullopt},
        {"12345", std::nullopt},
        {"123456", std::nullopt},
        {" 123456 ", std::nullopt},
        {"", QStringLiteral("请输入验证码")},
        {"123", QStringLiteral("请输入4-6位数字验证码")},
        {"1234567", QStringLiteral("请输入4-6位数字验证码")},
        {"12a4", QStringLiteral("请输入4-6位数字验证码")},
        {"١٢٣٤", QStringLiteral("请输入4-6位数字验证码")},     // Arabic-Indic digits
        {"１２３４", QStringLiteral("请输入4-6位数字验证码")}, // full-width digits
    };
    for (const TextCase& c : codes)
        EXPECT_EQ(FormValidators::otp(QString::fromUtf8(c.value)), c.expected) << c.value;
}

// The menu lists four entries in this order; lookup needs the exact code, so a prefix or a leading
// space finds nothing.
TEST(SignInForms, DialCodeMenu) {
    QStringList shown;
    for (const CountryDialCode& entry : countryCodes())
        shown.append(entry.name + QLatin1Char(' ') + entry.dialCode);
    EXPECT_EQ(shown, (QStringList{"中国 +86", "中国香港 +852", "中国澳门 +853", "中国台湾 +886"}));
    EXPECT_EQ(findCountryDialCode(QStringLiteral("+853"))->region, QStringLiteral("MO"));
    EXPECT_FALSE(findCountryDialCode(QStringLiteral("+8")));
    EXPECT_FALSE(findCountryDialCode(QStringLiteral(" +86")));
}

// The phone tab sends dial code and number joined and remembers them with a dash; the email tab
// uses the trimmed email; each tab ignores the other tab's input.
TEST(SignInForms, IdentifiersSentAndRemembered) {
    struct Case {
        AuthTab tab;
        const char* dialCode;
        const char* number;
        const char* email;
        const char* sent;
        const char* remembered;
    };
    const Case cases[] = {
        {AuthTab::phone, "+86", " 13800138000 ", "ignored@x.cn", "+8613800138000", "+86-13800138000"},
        {AuthTab::phone, "+852", "91234567", "", "+85291234567", "+852-91234567"},
        {AuthTab::email, "+86", "13800138000", " demo@tavo.test ", "demo@tavo.test", "demo@tavo.test"},
    };
    for (const Case& c : cases) {
        const QString dial = QString::fromUtf8(c.dialCode), number = QString::fromUtf8(c.number),
                      email = QString::fromUtf8(c.email);
        EXPECT_EQ(AuthFormRules::sentIdentifier(c.tab, dial, number, email), QString::fromUtf8(c.sent));
        EXPECT_EQ(AuthFormRules::rememberedIdentifier(c.tab, dial, number, email), QString::fromUtf8(c.remembered));
    }
}

// Only the first dash splits, so later dashes stay in the number; no dash, or an empty dial code,
// gives no split.
TEST(SignInForms, PickingARememberedPhoneSplitsAtTheFirstDash) {
    using Split = std::optional<std::pair<QString, QString>>;
    EXPECT_EQ(AuthFormRules::splitRememberedPhone(QStringLiteral("+86-13800138000")),
              Split(std::pair{QStringLiteral("+86"), QStringLiteral("13800138000")}));
    EXPECT_EQ(AuthFormRules::splitRememberedPhone(QStringLiteral("+852-9123-4567")),
              Split(std::pair{QStringLiteral("+852"), QStringLiteral("9123-4567")}));
    EXPECT_EQ(AuthFormRules::splitRememberedPhone(QStringLiteral("+8613800138000")), Split());
    EXPECT_EQ(AuthFormRules::splitRememberedPhone(QStringLiteral("-13800138000")), Split());
}

TEST(SignInForms, SignInButtonEnabling) {
    struct Case {
        const char* identifier;
        const char* secret;
        bool loading;
        bool enabled;
    };
    // A blank identifier or secret, or a running request, disables the button.
    const Case cases[] = {
        {"+8613800138000", "123456", false, true},
        {"+8613800138000", "123456", true, false},
        {"", "123456", false, false},
        {"   ", "123456", false, false},
        {"demo@tavo.test", "", false, false},
        {"demo@tavo.test", "  ", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AuthFormRules::canSubmit(QString::fromUtf8(c.identifier), QString::fromUtf8(c.secret), c.loading),
                  c.enabled)
            << c.identifier << "/" << c.secret << "/" << c.loading;
    }
}

TEST(SignInForms, CountdownSecondsComeFromTheEndTime) {
    const QDateTime end = QDateTime::fromString(QStringLiteral("2026-01-01T08:01:00.000Z"), Qt::ISODateWithMs);
    struct Case {
        qint64 msBeforeEnd;
        int shown;
    };
    // Whole seconds left, rounded down: 59999 ms shows 59 and 999 ms shows 0; past the end, or
    // with an invalid end time, it shows 0.
    const Case cases[] = {{60000, 60}, {59999, 59}, {59001, 59}, {1000, 1}, {999, 0}, {0, 0}, {-5000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(OtpCountdown::secondsLeft(end, end.addMSecs(-c.msBeforeEnd)), c.shown) << c.msBeforeEnd;
    EXPECT_EQ(OtpCountdown::secondsLeft(QDateTime(), end), 0);
}

TEST(SignInForms, ASuspendDoesNotStretchTheCountdown) {
    QDateTime now = QDateTime::fromString(QStringLiteral("2026-01-01T08:00:00.000Z"), Qt::ISODateWithMs);
    // The injected clock means each tick computes the time really left instead of subtracting one
    // per tick.
    OtpCountdown countdown(nullptr, [&] { return now; });
    countdown.start();
    EXPECT_EQ(countdown.seconds(), 60);
    EXPECT_TRUE(countdown.isRunning());

    now = now.addMSecs(1500);
    countdown.tick();
    // 60 s minus 1.5 s leaves 58.5 s, shown as 58.
    EXPECT_EQ(countdown.seconds(), 58);

    // The machine sleeps for 45 s: the next tick shows what is really left.
    now = now.addSecs(45);
    countdown.tick();
    // 46.5 s gone in all leaves 13.5 s, shown as 13, where counting ticks would have given 57.
    EXPECT_EQ(countdown.seconds(), 13);

    now = now.addSecs(20);
    countdown.tick();
    EXPECT_EQ(countdown.seconds(), 0);
    // Past the end it shows 0 and stops running.
    EXPECT_FALSE(countdown.isRunning());
}

TEST(SignInForms, TenQuickTapsOnTheLogoOpenTheServerAddressDialog) {
    struct Case {
        const char* what;
        QList<qint64> gapsMs; // before each tap after the first
        QList<int> opensAt;   // tap numbers (1-based) that open the dialog
    };
    // Ten taps, each under 2 s after the last, open the dialog; a gap of 2 s or more restarts the
    // count, and opening starts a new count, so twenty quick taps open it twice.
    const QList<qint64> quick(9, 300);
    QList<qint64> pauseBeforeTenth(8, 300);
    pauseBeforeTenth.append(2100);
    QList<qint64> twenty(19, 1999);
    const Case cases[] = {
        {"ten taps 0.3 s apart", quick, {10}},
        {"nine quick taps, a pause over 2 s, one more", pauseBeforeTenth, {}},
        {"twenty taps just under 2 s apart", twenty, {10, 20}},
        {"a pause of exactly 2 s restarts the count", QList<qint64>(8, 100) << 2000, {}},
    };
    for (const Case& c : cases) {
        SecretConfigTapCounter counter;
        // The start time only has to be positive; only the gaps between taps matter.
        qint64 now = 1'000'000;
        QList<int> opened;
        for (int tap = 1; tap <= c.gapsMs.size() + 1; ++tap) {
            if (tap > 1)
                now += c.gapsMs.at(tap - 2);
            if (counter.tap(now))
                opened.append(tap);
        }
        EXPECT_EQ(opened, c.opensAt) << c.what;
    }
}

} // namespace
} // namespace tavo
