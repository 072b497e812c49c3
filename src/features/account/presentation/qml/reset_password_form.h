#pragma once

#include "features/account/application/account_notifier.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

// The change-password dialog's form: the three texts, the error shown under each field (the old
// and new ones once they lose focus, the confirmation at every change), whether "提交" may be
// pressed, and the change itself.
class ResetPasswordForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::AccountNotifier* account READ account WRITE setAccount NOTIFY accountChanged)
    Q_PROPERTY(QString oldPassword READ oldPassword WRITE setOldPassword NOTIFY textsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY textsChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY textsChanged)
    Q_PROPERTY(QString oldPasswordError READ oldPasswordError NOTIFY errorsChanged)
    Q_PROPERTY(QString newPasswordError READ newPasswordError NOTIFY errorsChanged)
    Q_PROPERTY(QString confirmPasswordError READ confirmPasswordError NOTIFY errorsChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY textsChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
public:
    using QObject::QObject;

    AccountNotifier* account() const { return account_; }
    void setAccount(AccountNotifier* account) {
        if (account_ == account)
            return;
        account_ = account;
        Q_EMIT accountChanged();
    }

    QString oldPassword() const { return old_; }
    QString newPassword() const { return new_; }
    QString confirmPassword() const { return confirm_; }
    void setOldPassword(const QString& value);
    void setNewPassword(const QString& value);
    void setConfirmPassword(const QString& value);

    QString oldPasswordError() const { return oldError_; }
    QString newPasswordError() const { return newError_; }
    QString confirmPasswordError() const { return confirmError_; }

    // All three rules pass on the current texts and no change is running.
    bool canSubmit() const;
    bool isRunning() const { return running_; }

    // When a field loses focus.
    Q_INVOKABLE void validateOldPassword();
    Q_INVOKABLE void validateNewPassword();
    // Empties the form for the next opening.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void accountChanged();
    void textsChanged();
    void errorsChanged();
    void runningChanged();
    // The password was changed: the dialog closes with yes.
    void succeeded();

private:
    QCoro::Task<void> _submit();
    void setRunning(bool running);
    void validateConfirmPassword();

    QPointer<AccountNotifier> account_;
    QString old_;
    QString new_;
    QString confirm_;
    QString oldError_;
    QString newError_;
    QString confirmError_;
    bool running_ = false;
};

} // namespace tavo
