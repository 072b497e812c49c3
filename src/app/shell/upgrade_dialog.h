#pragma once

#include "core/public_service/upgrade_dialog_host.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavo {

// The upgrade dialog of the app root: the new version, its release notes, "立即更新" and, for
// an optional update, "忽略此版本". A forced update cannot be dismissed.
class UpgradeDialog : public QObject, public UpgradeDialogHost {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(bool forceUpdate READ forceUpdate NOTIFY changed)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY changed)
    Q_PROPERTY(QStringList releaseNoteParagraphs READ releaseNoteParagraphs NOTIFY changed)
public:
    // Asks the desktop to open an address; false when it could not.
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit UpgradeDialog(UrlOpener opener = {}, QObject* parent = nullptr);

    QCoro::Task<void> show(UpgradeDialogContent content, std::function<void()> onIgnore) override;

    bool isOpen() const { return open_; }
    bool forceUpdate() const { return content_.forceUpdate; }
    QString latestVersion() const { return content_.latestVersion; }
    QStringList releaseNoteParagraphs() const { return paragraphsOf(content_.releaseNotes); }

    // "立即更新": opens the download address; the dialog stays open.
    Q_INVOKABLE void update();
    // "忽略此版本": runs the ignore action, then closes.
    Q_INVOKABLE void ignore();
    // A tap outside or Escape: closes an optional update only.
    Q_INVOKABLE void dismiss();

    // One paragraph per non-empty line of the release notes.
    static QStringList paragraphsOf(const QString& releaseNotes);
    // The address the desktop may open: a valid http or https URL, or none.
    static std::optional<QUrl> launchableUrl(const QString& updateUrl);

Q_SIGNALS:
    void changed();
    void closed();

private:
    void close();

    UrlOpener opener_;
    bool open_ = false;
    UpgradeDialogContent content_;
    std::function<void()> onIgnore_;
};

} // namespace tavo
