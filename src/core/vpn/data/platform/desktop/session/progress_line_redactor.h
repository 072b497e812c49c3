#pragma once

#include <QString>

namespace tavo::vpn {

// Takes secrets out of one progress line of the VPN library before it reaches the log file or the
// activity stream: at debug level the library prints the gateway's HTTP headers, so its lines
// carry session cookies ("Set-Cookie: webvpncontext=…"), and at trace level request bodies with
// the login form. Values are replaced by "<redacted>"; names, attributes and the rest of the line
// stay, so the line still tells what happened.
class ProgressLineRedactor {
public:
    static QString redact(const QString& line);
};

} // namespace tavo::vpn
