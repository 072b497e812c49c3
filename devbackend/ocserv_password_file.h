#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <mutex>

namespace tavo::devbackend {

// The ocserv plain password file ("user:*:HASH" lines, SHA-512 crypt). ocserv reads it at every
// login, so an appended line is usable at once and a removed one stops working.
class OcservPasswordFile {
public:
    explicit OcservPasswordFile(QString path);

    // Appends the credential and drops the lines of credentials issued here that have expired.
    // Throws std::runtime_error when the file cannot be written.
    void add(const QString& username, const QString& password, const QDateTime& expiresAt);

private:
    QString path_;
    QHash<QString, QDateTime> issued_; // user name → expiry, for the lines written by this process
    std::mutex mutex_;
};

} // namespace tavo::devbackend
