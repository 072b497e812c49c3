/*
 * Saves the diagnostics archive to a local file and reports the outcome with a toast and a log
 * line. save() is the fire-and-forget entry for the screens. saveTo() builds the archive through
 * DiagnosticsReport, writes it, and toggles busy_ around the work so the screen can show progress.
 * Only one export runs at a time.
 */
#include "app/diagnostics/diagnostics_exporter.h"

#include "app/diagnostics/diagnostics_report.h"
#include "core/logging/app_logger.h"
#include "shared/exceptions/error_message.h"
#include "shared/toast/app_toast.h"

#include <QDir>
#include <QPointer>
#include <QFile>
#include <QStandardPaths>

namespace tavo {

DiagnosticsExporter::DiagnosticsExporter(DiagnosticsReport& report, AppToast& toast, QObject* parent)
    : QObject(parent), report_(report), toast_(toast) {}

QUrl DiagnosticsExporter::suggestedFile() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when no documents location is configured or it does not exist.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(folder + QLatin1Char('/') + DiagnosticsReport::suggestedFileName());
}

void DiagnosticsExporter::save(const QUrl& file) {
    // Non-local URLs are ignored with no toast. The returned task is dropped, so the coroutine
    // runs on its own.
    if (!file.isLocalFile())
        return;
    saveTo(file.toLocalFile());
}

QCoro::Task<bool> DiagnosticsExporter::saveTo(QString path) {
    // A second request while one export is running is refused with false, and busy_ stays as it
    // is.
    if (busy_)
        co_return false;
    // The archive is awaited, and the exporter may be destroyed meanwhile. The QPointer lets the
    // coroutine stop without touching members after that.
    QPointer<DiagnosticsExporter> alive(this);
    busy_ = true;
    Q_EMIT busyChanged();
    QString failure;
    try {
        const QByteArray archive = co_await report_.archive();
        if (!alive)
            co_return false;
        // A new file readable by the user only (the chooser has asked before replacing one).
        QFile file(path);
        // The owner-only permissions apply only when NewOnly creates the file, so an existing file
        // is removed first rather than overwritten with its old mode.
        if (file.exists())
            file.remove();
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(archive) != archive.size() || !file.flush())
            failure = file.errorString();
    } catch (...) {
        // Errors from building the archive, including those of DiagnosticsArchive and the daemon
        // channel, become the text shown in the toast.
        failure = resolveErrorMessage(std::current_exception()).description;
    }
    if (!alive)
        co_return false;
    busy_ = false;
    Q_EMIT busyChanged();
    // An empty failure text is what marks success; file errors and archive errors both fill it.
    if (!failure.isEmpty()) {
        AppLogger::forName(QStringLiteral("Diagnostics")).error(QStringLiteral("Export failed: ") + failure);
        toast_.error(QStringLiteral("导出失败"), failure);
        co_return false;
    }
    AppLogger::forName(QStringLiteral("Diagnostics")).info(QStringLiteral("Diagnostics exported to ") + path);
    toast_.success(QStringLiteral("诊断信息已导出"), QDir::toNativeSeparators(path));
    co_return true;
}

} // namespace tavo
