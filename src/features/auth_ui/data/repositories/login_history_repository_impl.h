/*
 * Declares the local-storage repository for the sign-in history, with an injectable clock for
 * entry times and a static withEntry that touches no storage.
 */
#pragma once

#include "features/auth_ui/domain/repositories/login_history_repository.h"
#include "shared/mixins/repository_guard_mixin.h"

#include <QDateTime>

namespace tavo {

class LoginHistoryLocalDataSource;

// Private inheritance gives the implementation runGuard without exposing the mixin through the
// repository interface.
class LoginHistoryRepositoryImpl : public LoginHistoryRepository, private RepositoryGuardMixin {
public:
    using Clock = std::function<QDateTime()>;

    // An empty clock means the current UTC time.
    explicit LoginHistoryRepositoryImpl(LoginHistoryLocalDataSource& dataSource, Clock clock = {});

    QCoro::Task<LoginHistory> load() override;
    boxstore::Subscription watch(std::function<void(const LoginHistory&)> onChange) override;
    QCoro::Task<void> addEntry(QString identifier) override;
    QCoro::Task<void> removeEntry(QString identifier) override;

    // The history after signing in with `identifier` at `now`.
    static LoginHistory withEntry(const LoginHistory& history, const QString& identifier, const QDateTime& now);

private:
    // Held by reference, so the data source must outlive this repository.
    LoginHistoryLocalDataSource& dataSource_;
    Clock clock_;
};

} // namespace tavo
