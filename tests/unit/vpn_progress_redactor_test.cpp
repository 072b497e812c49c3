// Progress lines of the VPN library lose their secrets before they are logged or published; the
// rest of each line stays readable.

#include "core/vpn/data/platform/desktop/session/progress_line_redactor.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tavo::vpn {
namespace {

TEST(ProgressLineRedactor, SecretsAreReplacedAndEverythingElseStays) {
    const std::vector<std::pair<const char*, const char*>> cases{
        // Headers of an ocserv login, as the library prints them at debug level.
        {"Set-Cookie: webvpncontext=AEOVKeMs6U4oCXgMhkDBt7nYPEch5BT8Bu1BWbYMsFE=; Max-Age=5; Secure; HttpOnly",
         "Set-Cookie: webvpncontext=<redacted>; Max-Age=5; Secure; HttpOnly"},
        {"Set-Cookie: webvpnc=bu:/&p:t&iu:1/&sh:34B72E6A4A35E8FDF454F64EE009CD0910E0B3A9; path=/; Secure; HttpOnly",
         "Set-Cookie: webvpnc=<redacted>; path=/; Secure; HttpOnly"},
        // A cookie being cleared shows as such.
        {"Set-Cookie: webvpncontext=; expires=Thu, 01 Jan 1970 22:00:00 GMT; path=/; Secure; HttpOnly",
         "Set-Cookie: webvpncontext=; expires=Thu, 01 Jan 1970 22:00:00 GMT; path=/; Secure; HttpOnly"},
        {"Set-Cookie: webvpn=<elided>; Secure; HttpOnly", "Set-Cookie: webvpn=<redacted>; Secure; HttpOnly"},
        // Request headers at trace level, with the direction marker.
        {"> Cookie: webvpn=3E0A1B2C@1234@ABCDEF; webvpnc=x", "> Cookie: webvpn=<redacted>; webvpnc=<redacted>"},
        {"> cookie: acSamlv2Token=abc123", "> cookie: acSamlv2Token=<redacted>"},
        {"> X-DTLS-Master-Secret: 00112233445566778899AABBCCDDEEFF", "> X-DTLS-Master-Secret: <redacted>"},
        {"X-DTLS-App-ID: dc3e0e79ee8e0f6ce6e807e739e4b98377677eaffd4d668bf47d658b2cc64816",
         "X-DTLS-App-ID: <redacted>"},
        {"X-DTLS-Session-ID: 0a0b0c", "X-DTLS-Session-ID: <redacted>"},
        {"> Authorization: Basic dXNlcjpwYXNz", "> Authorization: <redacted>"},
        // Session cookies elsewhere in a line.
        {"Got cookie webvpn=ABC123&portal=x from the gateway",
         "Got cookie webvpn=<redacted>&portal=x from the gateway"},
        // Login form fields, XML and URL-encoded.
        {"> <auth><username>otc_4f9k</username><password>s3cr3t</password></auth>",
         "> <auth><username><redacted></username><password><redacted></password></auth>"},
        {"> username=otc_4f9k&password=s3cr3t&group_list=", "> username=<redacted>&password=<redacted>&group_list="},
        {"<session-token>0123@abcd</session-token>", "<session-token><redacted></session-token>"},
        // Nothing secret: unchanged.
        {"Please enter your password.", "Please enter your password."},
        {"X-CSTP-Address: 192.168.231.229", "X-CSTP-Address: 192.168.231.229"},
        {"X-CSTP-Split-Include: 10.99.0.0/255.255.0.0", "X-CSTP-Split-Include: 10.99.0.0/255.255.0.0"},
        {"Got HTTP response: HTTP/1.1 200 OK", "Got HTTP response: HTTP/1.1 200 OK"},
        {"Established DTLS connection (using GnuTLS). Ciphersuite (DTLS1.2)-(PSK)-(AES-256-GCM).",
         "Established DTLS connection (using GnuTLS). Ciphersuite (DTLS1.2)-(PSK)-(AES-256-GCM)."},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(ProgressLineRedactor::redact(QString::fromUtf8(line)).toStdString(), expected) << line;
}

} // namespace
} // namespace tavo::vpn
