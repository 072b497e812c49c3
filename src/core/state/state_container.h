#pragma once

#include "core/state/retry_policy.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace tavo {

class StateNotifierBase;

// Told about every state change of every holder in the container.
class StateObserver {
public:
    virtual ~StateObserver() = default;
    virtual void didUpdate(StateNotifierBase& notifier) = 0;
};

// The container every state holder lives in: it carries the observers and the retry policy
// of failing builds.
class StateContainer {
public:
    explicit StateContainer(RetryPolicy retryPolicy = {}) : retryPolicy_(retryPolicy) {}

    void addObserver(StateObserver* observer) { observers_.append(observer); }
    void removeObserver(StateObserver* observer) { observers_.removeAll(observer); }
    const RetryPolicy& retryPolicy() const { return retryPolicy_; }

    void notifyObservers(StateNotifierBase& notifier) const {
        for (auto* observer : observers_)
            observer->didUpdate(notifier);
    }

    // Run when a user asks for another try (a failed list's "重试", a refresh): whatever waits
    // before it reconnects (the backend channel's back-off) reconnects at once.
    void setRetryRequestHandler(std::function<void()> handler) { retryRequestHandler_ = std::move(handler); }
    void retryRequested() const {
        if (retryRequestHandler_)
            retryRequestHandler_();
    }

private:
    RetryPolicy retryPolicy_;
    QList<StateObserver*> observers_;
    std::function<void()> retryRequestHandler_;
};

// The part of every state holder that needs no type: its name and its change signal.
class StateNotifierBase : public QObject {
    Q_OBJECT
public:
    StateNotifierBase(StateContainer& container, QString name) : container_(container), name_(std::move(name)) {}
    const QString& name() const { return name_; }

Q_SIGNALS:
    // Emitted only when the new state differs by value from the old one.
    void stateChanged();

protected:
    void announceChange() {
        Q_EMIT stateChanged();
        container_.notifyObservers(*this);
    }
    StateContainer& container() const { return container_; }

private:
    StateContainer& container_;
    QString name_;
};

} // namespace tavo
