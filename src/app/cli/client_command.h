#pragma once

#include "app/cli/cli_request.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <cstdio>
#include <optional>

namespace tavo {

// Runs one command of the command line against the running app over its session-bus interface
// (com.tavo.Client1): prints what the window would show, in its words, and returns the exit
// status. Needs a QCoreApplication, no display.
class ClientCommand : public QObject {
    Q_OBJECT
public:
    ClientCommand(CliRequest request, std::FILE* out, std::FILE* err,
                  QDBusConnection bus = QDBusConnection::sessionBus(),
                  QString service = QStringLiteral(TAVO_BUNDLE_ID));

    CliExit run();

    // How long connect and disconnect follow the state before they give up.
    static constexpr std::chrono::seconds outcomeLimit{120};

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void notice(const QString& kind, const QString& title, const QString& description);

private:
    CliExit status();
    CliExit endpoints();
    CliExit connectTo();
    CliExit disconnectNow();
    CliExit show();
    CliExit diagnose();

    // Reads every property; false after reporting why not (the exit status in `failure_`).
    bool readProperties();
    // The endpoint list is loaded on first use: ask for it once when it is still empty.
    bool loadEndpointsIfEmpty();
    QDBusMessage call(const QString& method, const QVariantList& arguments = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(25));
    // Reports an error reply; returns its exit status.
    CliExit fail(const QDBusMessage& reply);
    CliExit fail(CliExit exit, const QString& name, const QString& message);
    void follow();
    // After a call: prints what happened meanwhile, then reads the properties afresh.
    bool catchUp();
    // Waits until the state is settled (connected, idle, error, cancelled) or the limit passes.
    bool waitUntilSettled();
    void printState();
    void printStatus();

    CliRequest request_;
    std::FILE* out_;
    std::FILE* err_;
    QDBusConnection bus_;
    QString service_;
    QVariantMap properties_;
    QString lastStateText_;
    QString lastError_;
    bool following_ = false;
    CliExit failure_ = CliExit::failed;
    // The wait for a settled state, while one runs.
    QEventLoop* loop_ = nullptr;
};

} // namespace tavo
