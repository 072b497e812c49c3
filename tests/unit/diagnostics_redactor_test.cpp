// What the diagnostics report takes out of its texts: known secrets wherever they stand, and the
// values of anything that names itself a secret, while the rest of each line stays readable.
#include "app/diagnostics/diagnostics_redactor.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(DiagnosticsRedactor, KnownSecretsGoWhereverTheyStand) {
    const DiagnosticsRedactor redactor({QStringLiteral("access-7f3a9c1d"), QStringLiteral("access-7f3a9c1d-refresh"),
                                        QStringLiteral("abc")});
    EXPECT_EQ(redactor.redact(QStringLiteral("header access-7f3a9c1d-refresh then access-7f3a9c1d\nnext:access-7f3a9c1d.")),
              QStringLiteral("header <redacted> then <redacted>\nnext:<redacted>."));
    // Too short to be told apart from ordinary text: kept.
    EXPECT_EQ(redactor.redact(QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST(DiagnosticsRedactor, NamedSecretValuesAreReplacedAndTheRestStays) {
    const DiagnosticsRedactor redactor;
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"password=Demo@2025 mode=split", "password=<redacted> mode=split"},
        // Login-form fields, the one-time user name among them.
        {"user=demo&pass=Demo@2025", "user=<redacted>&pass=<redacted>"},
        {R"({"accessToken": "tok.en-1", "expiresIn": 3600})", R"({"accessToken": "<redacted>", "expiresIn": 3600})"},
        {"refresh_token: r-123456; trust=trusted", "refresh_token: <redacted>; trust=trusted"},
        {"one_time_password=Zx81 username=otc_ab", "one_time_password=<redacted> username=<redacted>"},
        {"otpCode=123456", "otpCode=<redacted>"},
        {"Authorization: Bearer eyJhbGciOi.abcdefgh.ijk", "Authorization: <redacted>"},
        {"sent bearer abcdefgh12345678", "sent bearer <redacted>"},
        {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-nature end", "jwt <redacted> end"},
        {"[OC] Set-Cookie: webvpn=4f2a9; Secure", "[OC] Set-Cookie: webvpn=<redacted>; Secure"},
        {"Cookie: webvpncontext=abc123", "Cookie: webvpncontext=<redacted>"},
        {"[STATE] connected to 10.231.0.1:443", "[STATE] connected to 10.231.0.1:443"},
        {"连接成功！您的连接已加密", "连接成功！您的连接已加密"},
    };
    for (const Case& c : cases) {
        const QString redacted = redactor.redact(QString::fromUtf8(c.in));
        EXPECT_EQ(redacted, QString::fromUtf8(c.out)) << c.in;
    }
}

} // namespace
} // namespace tavo
