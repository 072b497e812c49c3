/*
 * Keeps the change-password dialog's texts and per-field errors, decides whether submitting is
 * allowed, and runs the change through the account notifier. Setters notify only on a real change.
 * The old and new errors are computed only when asked for, while the confirmation error is
 * rechecked on every edit.
 */
#include "features/account/presentation/qml/reset_password_form.h"

#include "core/logging/app_logger.h"
#include "shared/exceptions/failure_text.h"
#include "shared/validators/form_validators.h"

namespace tavo {

namespace {

const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("ResetPasswordDialog"));
}

} // namespace

void ResetPasswordForm::setOldPassword(const QString& value) {
    if (value == old_)
        return;
    old_ = value;
    Q_EMIT textsChanged();
}

void ResetPasswordForm::setNewPassword(const QString& value) {
    if (value == new_)
        return;
    new_ = value;
    Q_EMIT textsChanged();
}

void ResetPasswordForm::setConfirmPassword(const QString& value) {
    if (value == confirm_)
        return;
    confirm_ = value;
    Q_EMIT textsChanged();
    // Rechecked after each edit so a mismatch shows as soon as it appears.
    validateConfirmPassword();
}

// Each validator returns an error text or nothing. The new password is checked against the old
// one, and the confirmation against the new one.
bool ResetPasswordForm::canSubmit() const {
    return !running_ && !FormValidators::oldPassword(old_) && !FormValidators::newPassword(new_, old_) &&
           !FormValidators::confirmPassword(confirm_, new_);
}

void ResetPasswordForm::validateOldPassword() {
    oldError_ = FormValidators::oldPassword(old_).value_or(QString());
    Q_EMIT errorsChanged();
}

void ResetPasswordForm::validateNewPassword() {
    newError_ = FormValidators::newPassword(new_, old_).value_or(QString());
    Q_EMIT errorsChanged();
}

void ResetPasswordForm::validateConfirmPassword() {
    confirmError_ = FormValidators::confirmPassword(confirm_, new_).value_or(QString());
    Q_EMIT errorsChanged();
}

// Leaves running_ alone, so a reset during a change does not re-enable submitting.
void ResetPasswordForm::reset() {
    old_.clear();
    new_.clear();
    confirm_.clear();
    oldError_.clear();
    newError_.clear();
    confirmError_.clear();
    Q_EMIT textsChanged();
    Q_EMIT errorsChanged();
}

void ResetPasswordForm::setRunning(bool running) {
    running_ = running;
    Q_EMIT runningChanged();
    // canSubmit depends on running_, so its change is announced through textsChanged.
    Q_EMIT textsChanged();
}

void ResetPasswordForm::submit() {
    // All three errors are refreshed first, so a rejected submit shows every problem.
    validateOldPassword();
    validateNewPassword();
    validateConfirmPassword();
    if (!canSubmit() || !account_)
        return;
    _submit();
}

QCoro::Task<void> ResetPasswordForm::_submit() {
    QPointer<ResetPasswordForm> alive(this);
    setRunning(true);
    std::exception_ptr failure;
    try {
        // Both passwords are trimmed before they are sent.
        co_await account_->changePassword(old_.trimmed(), new_.trimmed());
    } catch (...) {
        // The failure is kept and handled after the await, once the form is known to be alive.
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    setRunning(false);
    if (failure) {
        // The toast and the activity entry came from the account state holder.
        logger().error(QStringLiteral("密码修改失败"), failureText(failure));
        co_return;
    }
    logger().info(QStringLiteral("密码修改成功"));
    Q_EMIT succeeded();
}

} // namespace tavo
