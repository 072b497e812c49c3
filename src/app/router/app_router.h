#pragma once

#include "app/router/app_router_guard.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavo {

// The one router of the process: the current location and screen, the shell branch shown, and
// the guard applied on every navigation and on every refresh signal.
class AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QString screen READ screen NOTIFY locationChanged)
    Q_PROPERTY(int branchIndex READ branchIndex NOTIFY branchIndexChanged)
    Q_PROPERTY(bool inShell READ inShell NOTIFY locationChanged)
public:
    // Reads what the guard needs at the moment it runs.
    struct Inputs {
        std::function<bool()> splashFinished;
        std::function<AuthStatus()> auth;
    };

    explicit AppRouter(Inputs inputs, QObject* parent = nullptr);

    QString location() const { return location_; }
    QString screen() const;
    int branchIndex() const { return branchIndex_; }
    bool inShell() const;

    // Goes to `location`, or where the guard sends it instead. Unknown locations are ignored.
    Q_INVOKABLE void go(const QString& location);
    // The shell's destination handler: goes to branch `index` unless it is the current one.
    Q_INVOKABLE void goBranch(int index);
    // Runs the guard again on the current location (the refresh signal).
    Q_INVOKABLE void refresh() { go(location_); }

Q_SIGNALS:
    void locationChanged();
    void branchIndexChanged();

private:
    QString resolve(QString location) const;

    Inputs inputs_;
    QString location_;
    int branchIndex_ = 0;
};

} // namespace tavo
