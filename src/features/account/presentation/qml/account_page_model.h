#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace tavo {

class AppContainer;
class MyApp;

// The account screen's view of the profile, the sign-in and the VPN: the profile block's texts,
// pull to refresh, sign-out (tunnel down first) and the deactivation notice.
class AccountPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QString username READ username NOTIFY profileChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY profileChanged)
    Q_PROPERTY(QString email READ email NOTIFY profileChanged)
    Q_PROPERTY(bool signingOut READ isSigningOut NOTIFY signingOutChanged)
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY refreshingChanged)
public:
    using QObject::QObject;

    QObject* app() const;
    void setApp(QObject* app);

    QString username() const;
    QString phone() const;
    QString email() const;
    bool isSigningOut() const;
    bool isRefreshing() const { return refreshing_; }

    // Pull to refresh: the profile, then the trusted devices.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void showDeactivationNotice();

Q_SIGNALS:
    void appChanged();
    void profileChanged();
    void signingOutChanged();
    void refreshingChanged();

private:
    QCoro::Task<void> _refresh();
    QCoro::Task<void> _signOut();
    QCoro::Task<void> _showDeactivationNotice();
    AppContainer* container() const;
    void setSigningOut(bool running);

    QPointer<MyApp> app_;
    bool refreshing_ = false;
    // One sign-out at a time, from its question on.
    bool askingToSignOut_ = false;
    bool signingOut_ = false;
};

} // namespace tavo
