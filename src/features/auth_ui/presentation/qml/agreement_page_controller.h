#pragma once

#include "core/public_service/application/agreement_document_notifier.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tavo {

// One agreement page: the cached document's state (loading, error or data), its title (the
// page's default title until the document is there) and its content.
class AgreementPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The document's cached state: the user licence agreement or the privacy policy.
    Q_PROPERTY(tavo::AgreementDocumentNotifier* notifier READ notifier WRITE setNotifier NOTIFY inputsChanged)
    // "terms" or "privacy": which default title shows until the document is there.
    Q_PROPERTY(QString document READ document WRITE setDocument NOTIFY inputsChanged)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
public:
    using QObject::QObject;

    AgreementDocumentNotifier* notifier() const { return notifier_; }
    void setNotifier(AgreementDocumentNotifier* notifier);
    QString document() const { return document_; }
    void setDocument(const QString& document);
    // "loading", "error" or "data".
    QString status() const;
    QString title() const;
    QString content() const;

    Q_INVOKABLE void retry();

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    QPointer<AgreementDocumentNotifier> notifier_;
    QString document_;
};

} // namespace tavo
