/*
 * Implements the login history repository over the local data source. load, addEntry and
 * removeEntry each run inside the guard mixin's runGuard. addEntry and removeEntry read the single
 * stored record, change it and write it back. withEntry holds the ordering and capacity rule, and
 * the injected clock stamps new entries.
 */
#include "features/auth_ui/data/repositories/login_history_repository_impl.h"

#include "features/auth_ui/data/datasources/login_history_local_data_source.h"

namespace tavo {

LoginHistoryRepositoryImpl::LoginHistoryRepositoryImpl(LoginHistoryLocalDataSource& dataSource, Clock clock)
    : dataSource_(dataSource),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {}

QCoro::Task<LoginHistory> LoginHistoryRepositoryImpl::load() {
    // When nothing is stored, the result is an empty history rather than an error.
    auto read = [this]() -> QCoro::Task<LoginHistory> { co_return dataSource_.read().value_or(LoginHistory{}); };
    co_return co_await runGuard<LoginHistory>(QStringLiteral("load login history"), read);
}

boxstore::Subscription LoginHistoryRepositoryImpl::watch(std::function<void(const LoginHistory&)> onChange) {
    // Forwards straight to the data source, without a guard.
    return dataSource_.watch(std::move(onChange));
}

LoginHistory LoginHistoryRepositoryImpl::withEntry(const LoginHistory& history, const QString& identifier,
                                                   const QDateTime& now) {
    // The new entry goes first, and older entries follow in order, skipping any with the same
    // identifier, until capacity is reached. With capacity 5, history [a,b,c,d,e] and identifier c
    // gives [c,a,b,d,e], and identifier f gives [f,a,b,c,d].
    LoginHistory next;
    next.entries.append(LoginHistoryEntry{identifier, now});
    for (const LoginHistoryEntry& entry : history.entries) {
        // Checked before each append, so the result never exceeds capacity even if the stored list
        // was longer.
        if (next.entries.size() >= capacity)
            break;
        if (entry.identifier != identifier)
            next.entries.append(entry);
    }
    return next;
}

QCoro::Task<void> LoginHistoryRepositoryImpl::addEntry(QString identifier) {
    // Capturing identifier by reference holds because the lambda runs inside runGuard while this
    // coroutine's frame, and so its parameter, is still alive.
    auto add = [this, &identifier]() -> QCoro::Task<void> {
        dataSource_.write(withEntry(dataSource_.read().value_or(LoginHistory{}), identifier, clock_()));
        co_return;
    };
    co_await runGuard<void>(QStringLiteral("add login history entry"), add);
}

QCoro::Task<void> LoginHistoryRepositoryImpl::removeEntry(QString identifier) {
    auto remove = [this, &identifier]() -> QCoro::Task<void> {
        LoginHistory history = dataSource_.read().value_or(LoginHistory{});
        // Removes every entry with that identifier; if there is none, the unchanged history is
        // still written back.
        history.entries.removeIf([&](const LoginHistoryEntry& entry) { return entry.identifier == identifier; });
        dataSource_.write(history);
        co_return;
    };
    co_await runGuard<void>(QStringLiteral("remove login history entry"), remove);
}

} // namespace tavo
