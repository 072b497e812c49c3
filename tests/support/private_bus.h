#pragma once

// A D-Bus bus of the test's own: a dbus-daemon started by the test, listening in a temporary
// directory, with no service activation (a service the test does not start itself never appears
// on it, whatever the machine has installed) and a policy that lets everything through.
#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

namespace tavo::test {

class PrivateBus {
public:
    // Who may connect: the test's own user only, or every local user (a test that calls as
    // another user and checks that the service, not the bus, refuses it).
    enum class Users { owner, everyone };

    explicit PrivateBus(Users users = Users::owner) : users_(users) {}
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() { stop(); }

    // Starts the daemon and waits until it tells its address.
    ::testing::AssertionResult start() {
        if (!dir_.isValid())
            return ::testing::AssertionFailure() << "no temporary directory for the bus";
        if (users_ == Users::everyone)
            QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                   QFile::ExeOther);
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(configText().toUtf8()) < 0)
            return ::testing::AssertionFailure() << "cannot write " << config.toStdString();
        file.close();

        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                      QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                      QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted())
            return ::testing::AssertionFailure() << "dbus-daemon does not start (is it installed?)";
        if (!QTest::qWaitFor([this] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; },
                             10000) ||
            !daemon_.canReadLine())
            return ::testing::AssertionFailure() << "dbus-daemon gave no address";
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        return ::testing::AssertionSuccess();
    }

    const QString& address() const { return address_; }

    // A connection of its own to the bus, named `name` in this process; stop() closes it.
    QDBusConnection connect(const QString& name) {
        connections_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

    // Closes the connections made through connect() and ends the daemon.
    void stop() {
        for (const QString& name : std::as_const(connections_))
            QDBusConnection::disconnectFromBus(name);
        connections_.clear();
        if (daemon_.state() == QProcess::NotRunning)
            return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(10000)) {
            daemon_.kill();
            daemon_.waitForFinished();
        }
    }

private:
    QString configText() const {
        return QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">%2
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(dir_.path(), users_ == Users::everyone ? QStringLiteral("\n    <allow user=\"*\"/>") : QString());
    }

    Users users_;
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

} // namespace tavo::test
