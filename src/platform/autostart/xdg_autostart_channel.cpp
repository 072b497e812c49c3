/*
 * Serves launch-at-login on XDG desktops as a platform channel. invokeMethod() checks its
 * arguments and dispatches to setEnabled(), which writes or removes a desktop entry in the
 * autostart directory, or to isEnabled(), which reads that entry back. Every failure is thrown as
 * a PlatformException with a code.
 */
#include "platform/autostart/xdg_autostart_channel.h"

#include "platform/platform_exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace tavo {

namespace {

// Exec= quoting of the desktop entry format: the path in double quotes, with `"`, `` ` ``, `$`
// and `\` escaped, so a path with spaces or shell characters stays one literal argument.
QString quoteExec(const QString& path) {
    // For example, /a$b becomes /a\$b in the loop, /a\\$b after the later replace, and "/a\\$b"
    // once quoted.
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // A backslash is itself escaped once more by the string rules of the file format.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString defaultAutostartDirectory() {
    // Typically the user's config directory followed by /autostart.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

} // namespace

// An empty argument picks the default: the user's autostart directory, or the running executable.
XdgAutostartChannel::XdgAutostartChannel(QString autostartDirectory, QString executable)
    : autostartDirectory_(autostartDirectory.isEmpty() ? defaultAutostartDirectory() : std::move(autostartDirectory)),
      executable_(executable.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(executable)) {}

QString XdgAutostartChannel::name() const {
    return QStringLiteral(TAVO_BUNDLE_ID "/settings");
}

QString XdgAutostartChannel::entryPath() const {
    return autostartDirectory_ + QStringLiteral("/" TAVO_BUNDLE_ID ".desktop");
}

QVariant XdgAutostartChannel::invokeMethod(const QString& method, const QVariantMap& arguments) {
    if (method == QLatin1String("setLoginItemEnabled")) {
        const QVariant enabled = arguments.value(QStringLiteral("enabled"));
        // Only a real boolean is accepted. For example, the integer 1 or the string "true" throws
        // INVALID_ARGUMENT.
        if (enabled.typeId() != QMetaType::Bool)
            throw PlatformException(QStringLiteral("INVALID_ARGUMENT"),
                                    QStringLiteral("\"enabled\" must be a boolean"));
        setEnabled(enabled.toBool());
        return {};
    }
    if (method == QLatin1String("isLoginItemEnabled"))
        return isEnabled();
    // Any other method name throws UNIMPLEMENTED.
    throw PlatformException(QStringLiteral("UNIMPLEMENTED"), QStringLiteral("No method %1 on %2").arg(method, name()));
}

void XdgAutostartChannel::setEnabled(bool enabled) {
    const QString path = entryPath();
    if (!enabled) {
        // Disabling when no entry exists succeeds without doing anything.
        if (QFile::exists(path) && !QFile::remove(path))
            throw PlatformException(QStringLiteral("AUTOSTART_FAILED"), QStringLiteral("无法删除自启动项: ") + path);
        return;
    }
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(autostartDirectory_))
        throw PlatformException(QStringLiteral("AUTOSTART_FAILED"),
                                QStringLiteral("无法创建自启动目录: ") + autostartDirectory_);
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write keeps the previous entry.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PlatformException(QStringLiteral("AUTOSTART_FAILED"), file.errorString());
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=" TAVO_DESKTOP_NAME "\n"
                                         "Name[en]=" TAVO_DESKTOP_NAME_EN "\n"
                                         "Comment=" TAVO_DESKTOP_COMMENT "\n"
                                         "Comment[en]=" TAVO_DESKTOP_COMMENT_EN "\n"
                                         "Exec=%1\n"
                                         "Icon=" TAVO_BUNDLE_ID "\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(quoteExec(executable_));
    file.write(entry.toUtf8());
    // Nothing replaces the entry until commit succeeds; a failed commit throws AUTOSTART_FAILED.
    if (!file.commit())
        throw PlatformException(QStringLiteral("AUTOSTART_FAILED"), file.errorString());
}

bool XdgAutostartChannel::isEnabled() const {
    const QString path = entryPath();
    if (!QFile::exists(path))
        return false;
    QSettings entry(path, QSettings::IniFormat);
    // An entry whose Hidden key is "true" counts as disabled. A missing key, or any other value,
    // counts as enabled.
    return entry.value(QStringLiteral("Desktop Entry/Hidden"), false).toString() != QLatin1String("true");
}

} // namespace tavo
