#pragma once

#include <QObject>
#include <QString>

namespace tavo {

// One app per user session: the first instance owns a well-known name on the session bus and
// answers "ActivateWithToken" by raising its window; a second start asks the first to activate and
// stops, handing over the activation token its launcher gave it (XDG_ACTIVATION_TOKEN), without
// which a Wayland compositor does not let another process's window come to the front.
// Without a session bus there is nothing to guard with and every start counts as the first (the
// exclusive box locks still stop a second instance).
class SingleInstanceGuard : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tavo.SingleInstance")
public:
    enum class Role { first, second };

    // `serviceName` defaults to the app's bundle identifier.
    explicit SingleInstanceGuard(QString serviceName = QStringLiteral(TAVO_BUNDLE_ID));
    ~SingleInstanceGuard() override;

    // Claims the name; when another instance holds it, asks that one to activate.
    Role claim();

public Q_SLOTS:
    // Called over the bus by a later start; token may be empty.
    Q_SCRIPTABLE void ActivateWithToken(const QString& token);
    // The same without a token, for a later start of an older version.
    Q_SCRIPTABLE void Activate();

Q_SIGNALS:
    void activationRequested(const QString& token);

private:
    QString serviceName_;
    bool registered_ = false;
};

} // namespace tavo
