#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace tavo {

struct HostLookupResult {
    QList<QHostAddress> addresses; // empty when the lookup failed or took too long
    QString error;
};

// The addresses of `host` (an address literal is returned as it is). The name is looked up on a
// thread of its own that nobody waits for: a lookup cannot be cancelled, and Qt's lookup pool
// makes the process's exit wait until one ends (a name server that does not answer takes 10 s
// and more). After `timeout`, or at once when `owner` is destroyed, the caller goes on and the
// lookup's answer is dropped.
QCoro::Task<HostLookupResult> lookUpHost(QString host, std::chrono::milliseconds timeout,
                                         const QObject* owner = nullptr);

} // namespace tavo
