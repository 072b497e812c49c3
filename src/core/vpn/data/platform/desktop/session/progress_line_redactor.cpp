#include "core/vpn/data/platform/desktop/session/progress_line_redactor.h"

#include <QRegularExpression>
#include <QStringList>

namespace tavo::vpn {

namespace {

const QString kRedacted = QStringLiteral("<redacted>");

// Names of login-form fields whose values are secrets, as XML elements or as name=value pairs.
const QString kFormFieldNames =
    QStringLiteral("user|username|pass|password|passwd|passcode|secondary_password|secret|token|session[_-]token|"
                   "answer|otp|pin|credential");

QRegularExpression pattern(const QString& text) {
    return QRegularExpression(text, QRegularExpression::CaseInsensitiveOption);
}

// Set-Cookie attributes: not secrets, and what tells a cookie being set from one being cleared.
bool isCookieAttribute(const QString& name) {
    static const QStringList attributes{QStringLiteral("expires"),  QStringLiteral("max-age"),
                                        QStringLiteral("path"),     QStringLiteral("domain"),
                                        QStringLiteral("samesite"), QStringLiteral("priority")};
    return attributes.contains(name.trimmed(), Qt::CaseInsensitive);
}

// "name=value; name2=value2": every value that is not an attribute's. An empty value (a cookie
// being cleared) stays empty.
QString redactCookiePairs(const QString& pairs) {
    QStringList parts = pairs.split(QLatin1Char(';'));
    for (QString& part : parts) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals < 0 || equals + 1 == part.size() || isCookieAttribute(part.left(equals)))
            continue;
        part = part.left(equals + 1) + kRedacted;
    }
    return parts.join(QLatin1Char(';'));
}

QString redactCookieHeader(const QString& line) {
    static const QRegularExpression header = pattern(QStringLiteral("\\b(?:Set-)?Cookie:\\s*"));
    const QRegularExpressionMatch match = header.match(line);
    if (!match.hasMatch())
        return line;
    return line.left(match.capturedEnd()) + redactCookiePairs(line.mid(match.capturedEnd()));
}

QString redactCredentialHeaders(QString line) {
    static const QRegularExpression header = pattern(
        QStringLiteral("\\b((?:Proxy-)?Authorization|X-DTLS\\d*-(?:Master-Secret|Session-ID|App-ID)):\\s*\\S.*$"));
    return line.replace(header, QStringLiteral("\\1: ") + kRedacted);
}

// webvpn, webvpncontext, webvpnc, … wherever they appear (a URL, a cookie jar dump).
QString redactSessionCookies(QString line) {
    static const QRegularExpression cookie = pattern(QStringLiteral("\\b(webvpn[\\w-]*)=[^\\s;&\"'<>]+"));
    return line.replace(cookie, QStringLiteral("\\1=") + kRedacted);
}

QString redactFormFields(QString line) {
    static const QRegularExpression element =
        pattern(QStringLiteral("<(%1)(\\s[^>]*)?>[^<]+</\\1>").arg(kFormFieldNames));
    static const QRegularExpression pair =
        pattern(QStringLiteral("(?<![\\w-])(%1)=[^&\\s;\"'<>]+").arg(kFormFieldNames));
    line.replace(element, QStringLiteral("<\\1\\2>") + kRedacted + QStringLiteral("</\\1>"));
    return line.replace(pair, QStringLiteral("\\1=") + kRedacted);
}

} // namespace

QString ProgressLineRedactor::redact(const QString& line) {
    QString text = redactCookieHeader(line);
    text = redactCredentialHeaders(std::move(text));
    text = redactSessionCookies(std::move(text));
    return redactFormFields(std::move(text));
}

} // namespace tavo::vpn
