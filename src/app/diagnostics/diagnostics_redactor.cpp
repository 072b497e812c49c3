#include "app/diagnostics/diagnostics_redactor.h"

#include "core/vpn/data/platform/desktop/session/progress_line_redactor.h"

#include <QRegularExpression>

#include <algorithm>

namespace tavo {

namespace {

// Shorter "secrets" would take ordinary words with them.
constexpr qsizetype minimumSecretLength = 6;

QString redactNamedValues(QString line) {
    // name = value, name: value, "name":"value", name=value&…; the value ends at a space, quote,
    // comma, semicolon or ampersand. Cookie headers are the progress-line redactor's; an
    // Authorization header's value is the bearer rule's.
    static const QRegularExpression named(
        QStringLiteral(R"((?i)((?:pass(?:word|wd)?|pwd|[a-z_]*token|secret|otp(?:_?code)?|one_?time_?password|)"
                       R"(credential|session_?id|webvpn\w*)["']?\s*[:=]\s*["']?)([^\s"',;&<]+))"));
    line.replace(named, QStringLiteral("\\1") + DiagnosticsRedactor::mark);
    static const QRegularExpression bearer(QStringLiteral(R"((?i)\b(bearer)\s+[A-Za-z0-9._~+/=-]{8,})"));
    line.replace(bearer, QStringLiteral("\\1 ") + DiagnosticsRedactor::mark);
    static const QRegularExpression jwt(QStringLiteral(R"(\beyJ[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]*)"));
    line.replace(jwt, DiagnosticsRedactor::mark);
    return line;
}

} // namespace

DiagnosticsRedactor::DiagnosticsRedactor(QStringList knownSecrets) {
    for (const QString& secret : knownSecrets) {
        if (secret.size() >= minimumSecretLength && !knownSecrets_.contains(secret))
            knownSecrets_ << secret;
    }
    // The longest first, so a secret that contains another goes whole.
    std::sort(knownSecrets_.begin(), knownSecrets_.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString DiagnosticsRedactor::redact(const QString& text) const {
    QString result = text;
    for (const QString& secret : knownSecrets_)
        result.replace(secret, mark);
    QStringList lines = result.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = redactNamedValues(vpn::ProgressLineRedactor::redact(line));
    return lines.join(QLatin1Char('\n'));
}

} // namespace tavo
