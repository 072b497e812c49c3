#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tavo {

class AppContainer;

// The support report: one tar.gz with the app's log and activity log, the versions of the app,
// the daemon, Qt, libopenconnect, gRPC, the kernel and the distribution, the daemon's readiness,
// the connection's state, routes and DNS as this user can read them, the daemon's recent journal
// lines where this user may read them, and the settings. Every text passes DiagnosticsRedactor,
// which knows the sign-in held at the time.
class DiagnosticsReport {
public:
    DiagnosticsReport(AppContainer& container, QString supportDirectory);

    QCoro::Task<QByteArray> archive();

    // "tavo-diagnostics-20261217-143000.tar.gz" for the local time now.
    static QString suggestedFileName();

private:
    AppContainer& container_;
    QString supportDirectory_;
};

} // namespace tavo
