#pragma once

#include <QObject>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace tavo {

class AppToast;
class DiagnosticsReport;

// The settings screen's "导出诊断信息": saves the diagnostics archive to the file the user chose
// in the desktop's file chooser and tells the outcome with a toast.
class DiagnosticsExporter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
public:
    DiagnosticsExporter(DiagnosticsReport& report, AppToast& toast, QObject* parent = nullptr);

    bool isBusy() const { return busy_; }

    // The file chooser's proposal: the default name in the user's documents folder (or home).
    Q_INVOKABLE QUrl suggestedFile() const;
    Q_INVOKABLE void save(const QUrl& file);
    // The same, awaitable; false when the archive could not be written.
    QCoro::Task<bool> saveTo(QString path);

Q_SIGNALS:
    void busyChanged();

private:
    DiagnosticsReport& report_;
    AppToast& toast_;
    bool busy_ = false;
};

} // namespace tavo
