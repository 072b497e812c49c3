#pragma once

#include "app/my_app.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tavo {

class AgreementDocumentNotifier;

// One agreement page: the cached document's state (loading, error or data), its title (the
// page's default title until the document is there) and its content.
class AgreementPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::MyApp* app READ app WRITE setApp NOTIFY appChanged)
    // "terms" (the user licence agreement) or "privacy" (the privacy policy).
    Q_PROPERTY(QString document READ document WRITE setDocument NOTIFY appChanged)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
public:
    using QObject::QObject;

    MyApp* app() const { return app_; }
    void setApp(MyApp* app);
    QString document() const { return document_; }
    void setDocument(const QString& document);
    // "loading", "error" or "data".
    QString status() const;
    QString title() const;
    QString content() const;

    Q_INVOKABLE void retry();

Q_SIGNALS:
    void appChanged();
    void changed();

private:
    AgreementDocumentNotifier* notifier() const;
    void attach();

    QPointer<MyApp> app_;
    QString document_;
    QMetaObject::Connection connection_;
};

} // namespace tavo
