#pragma once

#include "core/state/async_notifier.h"
#include "features/auth_ui/domain/entities/login_history.h"
#include "shared/mixins/notifier_guard_mixin.h"

#include <boxstore/subscription.h>

namespace tavo {

class LoginHistoryRepository;

// The remembered sign-in identifiers, in step with the store.
class LoginHistoryNotifier : public AsyncNotifier<LoginHistory>, private NotifierGuardMixin {
    Q_OBJECT
public:
    LoginHistoryNotifier(StateContainer& container, LoginHistoryRepository& repository, ActivitySink& activity,
                         AppToast& toast);

    // A failure only leaves an activity entry: sign-in goes on regardless.
    QCoro::Task<void> addEntry(QString identifier);
    // Fails to the caller after the error toast.
    QCoro::Task<void> removeEntry(QString identifier);

    // The identifiers to offer: none while loading or failed.
    QStringList phoneIdentifiers() const;
    QStringList emailIdentifiers() const;

protected:
    QCoro::Task<LoginHistory> build() override;

private:
    static QStringList identifiersOf(const QList<LoginHistoryEntry>& entries);

    LoginHistoryRepository& repository_;
    boxstore::Subscription watch_;
};

} // namespace tavo
