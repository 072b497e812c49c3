#pragma once

#include <QObject>

namespace tavo {

class StateNotifierBase;

// The router's refresh signal: fires whenever the authentication state or the splash state
// changes, so the guard runs again.
class RouterRefreshNotifier : public QObject {
    Q_OBJECT
public:
    RouterRefreshNotifier(StateNotifierBase& auth, StateNotifierBase& splash);

Q_SIGNALS:
    void refresh();
};

} // namespace tavo
