#pragma once

#include <QString>
#include <QStringList>

namespace tavo {

// Takes secrets out of the texts of a diagnostics report before they leave the machine: every
// secret the app knows of at export time (the sign-in tokens) wherever it appears, the values
// of anything that names itself a password, token, secret, cookie, one-time code or credential,
// bearer tokens, JSON web tokens, and the VPN library's cookie and form lines. Names stay, so a
// line still tells what happened.
class DiagnosticsRedactor {
public:
    static inline const QString mark = QStringLiteral("<redacted>");

    explicit DiagnosticsRedactor(QStringList knownSecrets = {});

    QString redact(const QString& text) const;

private:
    QStringList knownSecrets_;
};

} // namespace tavo
