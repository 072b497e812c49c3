/*
 * Holds one upgrade prompt at a time. show() waits for any open prompt to close, stores the
 * content, opens the dialog and suspends until closed is emitted. update() passes the checked
 * address to the opener, while ignore() and dismiss() do nothing for a forced update. close() is
 * the one path that clears open_ and the ignore action and emits changed, then closed.
 */
#include "app/shell/upgrade_dialog.h"

#include "core/logging/app_logger.h"
#include "core/utils/signal_wait.h"
#include "shared/exceptions/failure_text.h"

#include <QDesktopServices>

namespace tavo {

namespace {

AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("UpgradeDialog"));
}

} // namespace

UpgradeDialog::UpgradeDialog(UrlOpener opener, QObject* parent)
    : QObject(parent),
      opener_(opener ? std::move(opener) : UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })) {}

QCoro::Task<void> UpgradeDialog::show(UpgradeDialogContent content, std::function<void()> onIgnore) {
    // A dialog that goes while open (the app quitting) ends the wait; nothing of it is touched then.
    while (open_) {
        const auto closedBefore = co_await waitForSignal(this, &UpgradeDialog::closed);
        if (!closedBefore)
            co_return;
    }
    content_ = std::move(content);
    // A forced update keeps no ignore action, even when the caller passed one.
    onIgnore_ = content_.forceUpdate ? std::function<void()>{} : std::move(onIgnore);
    open_ = true;
    Q_EMIT changed();
    co_await waitForSignal(this, &UpgradeDialog::closed);
}

QStringList UpgradeDialog::paragraphsOf(const QString& releaseNotes) {
    QStringList paragraphs;
    for (const QString& line : releaseNotes.split(QLatin1Char('\n'))) {
        // Trimming the carriage return makes CRLF notes split like LF ones, so "a\r\n\r\nb" gives
        // ["a", "b"].
        const QString text = line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
        if (!text.trimmed().isEmpty())
            paragraphs.append(text);
    }
    return paragraphs;
}

std::optional<QUrl> UpgradeDialog::launchableUrl(const QString& updateUrl) {
    const QUrl url(updateUrl.trimmed(), QUrl::StrictMode);
    // StrictMode rejects malformed text; an address with no host, such as "https:foo", yields
    // none.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

void UpgradeDialog::update() {
    const QString address = content_.updateUrl;
    // Only web addresses go to the desktop's handler: the backend's text must not open a local
    // file or start another program.
    const std::optional<QUrl> url = launchableUrl(address);
    try {
        if (!url || !opener_(*url))
            logger().warn(QStringLiteral("Could not launch ") + address);
    } catch (...) {
        logger().error(QStringLiteral("Error launching url: ") + failureText(std::current_exception()));
    }
}

void UpgradeDialog::ignore() {
    if (content_.forceUpdate)
        return;
    if (onIgnore_)
        onIgnore_();
    close();
}

void UpgradeDialog::dismiss() {
    if (!content_.forceUpdate)
        close();
}

void UpgradeDialog::close() {
    if (!open_)
        return;
    open_ = false;
    onIgnore_ = {};
    Q_EMIT changed();
    Q_EMIT closed();
}

} // namespace tavo
