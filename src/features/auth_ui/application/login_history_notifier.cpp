/*
 * Keeps the sign-in history as async state. build loads it from the repository and subscribes to
 * store changes, so later writes replace the data directly. The add and remove actions run through
 * the guard mixin's runAction. The identifier getters filter the loaded history by kind.
 */
#include "features/auth_ui/application/login_history_notifier.h"

#include "features/auth_ui/domain/repositories/login_history_repository.h"

namespace tavo {

LoginHistoryNotifier::LoginHistoryNotifier(StateContainer& container, LoginHistoryRepository& repository,
                                           ActivitySink& activity, AppToast& toast)
    : AsyncNotifier(container, QStringLiteral("LoginHistoryNotifier")), NotifierGuardMixin(activity, toast),
      repository_(repository) {}

QCoro::Task<LoginHistory> LoginHistoryNotifier::build() {
    // The subscription is held in watch_ so it stays with the notifier; a rebuild assigns a new
    // subscription over the previous one.
    watch_ = repository_.watch([this](const LoginHistory& history) { setData(history); });
    co_return co_await repository_.load();
}

QCoro::Task<void> LoginHistoryNotifier::addEntry(QString identifier) {
    // The identifier is captured by value, so the action owns its own copy whenever runAction
    // invokes it.
    auto add = [this, identifier]() { return repository_.addEntry(identifier); };
    try {
        // Both toasts are suppressed and every exception is swallowed below, so saving the history
        // never shows anything to the user and never fails the caller.
        co_await runAction<void>(add, QStringLiteral("保存登录记录"),
                                 {.errorToast = Toast::suppress, .successToast = Toast::suppress});
    } catch (...) {
        // Recorded in the activity log by the guard; the sign-in is not affected.
    }
}

QCoro::Task<void> LoginHistoryNotifier::removeEntry(QString identifier) {
    auto remove = [this, identifier]() { return repository_.removeEntry(identifier); };
    // The default error toast applies, and a success message is shown when the removal completes.
    co_await runAction<void>(remove, QStringLiteral("删除登录记录"), {.successMessage = QStringLiteral("已删除记录")});
}

QStringList LoginHistoryNotifier::phoneIdentifiers() const {
    if (!state().hasData())
        return {};
    return identifiersOf(state().value()->phoneEntries());
}

QStringList LoginHistoryNotifier::emailIdentifiers() const {
    if (!state().hasData())
        return {};
    return identifiersOf(state().value()->emailEntries());
}

// Keeps the entries' order, which is most recent first as stored.
QStringList LoginHistoryNotifier::identifiersOf(const QList<LoginHistoryEntry>& entries) {
    QStringList identifiers;
    for (const LoginHistoryEntry& entry : entries)
        identifiers.append(entry.identifier);
    return identifiers;
}

} // namespace tavo
