/*
 * add rewrites the whole file while holding the mutex. It reads the existing lines, drops empty
 * ones, and drops those whose user name this object issued and whose expiry has passed. It then
 * appends the new line and writes through QSaveFile. Finally it reapplies the earlier permissions,
 * or owner read/write for a new file.
 */
#include "ocserv_password_file.h"

#include "password_hasher.h"

#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace tavo::devbackend {

OcservPasswordFile::OcservPasswordFile(QString path) : path_(std::move(path)) {}

void OcservPasswordFile::add(const QString& username, const QString& password, const QDateTime& expiresAt) {
    // The password is hashed before the lock is taken, so the slow crypt call does not hold up
    // other writers.
    const QByteArray line = username.toUtf8() + ":*:" + PasswordHasher::hash(password).toLatin1();
    const QDateTime now = QDateTime::currentDateTimeUtc();

    const std::lock_guard lock(mutex_);
    QByteArrayList kept;
    QFile existing(path_);
    const bool existed = existing.exists();
    const QFileDevice::Permissions permissions =
        existed ? existing.permissions() : (QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (existed) {
        if (!existing.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path_.toStdString());
        for (const QByteArray& old : existing.readAll().split('\n')) {
            if (old.isEmpty())
                continue;
            const QString user = QString::fromUtf8(old.left(old.indexOf(':')));
            const auto issued = issued_.constFind(user);
            // issued_ lives only in memory, so lines this object did not write are always kept,
            // however old.
            if (issued != issued_.constEnd() && now > *issued) {
                issued_.erase(issued);
                continue;
            }
            kept << old;
        }
    }
    kept << line;

    QSaveFile file(path_);
    // Without the fallback, a directory where no temporary file can be created would make every
    // write fail.
    file.setDirectWriteFallback(true); // the directory may not be ours (e.g. /etc/ocserv)
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path_.toStdString() + ": " + file.errorString().toStdString());
    file.write(kept.join('\n') + '\n');
    if (!file.commit())
        throw std::runtime_error("cannot write " + path_.toStdString() + ": " + file.errorString().toStdString());
    QFile::setPermissions(path_, permissions);
    // The expiry is recorded only after a successful commit, so a failed write leaves no entry to
    // prune later.
    issued_.insert(username, expiresAt);
}

} // namespace tavo::devbackend
