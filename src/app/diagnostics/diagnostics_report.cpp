/*
 * Gathers the support report's texts and packs them into one redacted tar.gz. archive() asks the
 * daemon and reads the journal on a blocking worker, one after the other. It then collects
 * versions, connection state, routes and DNS files, settings and the activity log from
 * AppContainer on the calling thread. Every text passes one DiagnosticsRedactor built from the
 * sign-in tokens held at that moment, then goes into the archive as a UTF-8 file. The helpers turn
 * unreadable sources into explanatory lines rather than errors, so a report is produced even with
 * missing files or permissions.
 */
#include "app/diagnostics/diagnostics_report.h"

#include "app/app_container.h"
#include "app/diagnostics/diagnostics_archive.h"
#include "app/diagnostics/diagnostics_redactor.h"
#include "core/vpn/data/platform/desktop/daemon/blocking_call.h"
#include "core/vpn/domain/entities/vpn_state.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QSysInfo>
#include <QtEndian>

#include <grpcpp/grpcpp.h>
#include <systemd/sd-journal.h>

#include <dlfcn.h>
#include <sys/utsname.h>

#include <memory>

namespace tavo {

namespace {

constexpr int journalLines = 300;
// Log files past this size are cut to their end: the newest lines are the ones support reads.
constexpr qint64 maxLogBytes = 8 * 1024 * 1024;

// An unreadable file yields a one-line note instead of an exception, so its section still appears.
// With the 8 MiB limit, a 10 MiB log is read from offset 2 MiB, keeping its last 8 MiB.
QByteArray readFile(const QString& path, qint64 limit = maxLogBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("(not readable: ") + file.errorString().toUtf8() + ")\n";
    // /proc files report no size: read them whole.
    if (file.size() > limit)
        file.seek(file.size() - limit);
    return file.readAll();
}

QString section(const QString& title, const QByteArray& body) {
    // Each section reads "== title ==", then the body, then a blank line.
    return QStringLiteral("== ") + title + QStringLiteral(" ==\n") + QString::fromUtf8(body) + QLatin1Char('\n');
}

QString libopenconnectVersion() {
    // Loaded at run time, so the report still works when the library is absent. RTLD_LOCAL keeps
    // its symbols out of the process's global namespace.
    void* library = dlopen("libopenconnect.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return QStringLiteral("(not found: %1)").arg(QString::fromLocal8Bit(dlerror()));
    QString version = QStringLiteral("(no version call)");
    // The version string belongs to the library, so it is copied into a QString before dlclose
    // unloads it.
    if (auto get = reinterpret_cast<const char* (*)()>(dlsym(library, "openconnect_get_version")))
        version = QString::fromUtf8(get());
    dlclose(library);
    return version;
}

QString osRelease() {
    QFile file(QStringLiteral("/etc/os-release"));
    if (!file.open(QIODevice::ReadOnly))
        return QSysInfo::prettyProductName();
    for (const QByteArray& line : file.readAll().split('\n')) {
        // "PRETTY_NAME=" is 12 bytes; the value after it is taken with its quotes stripped.
        if (line.startsWith("PRETTY_NAME="))
            return QString::fromUtf8(line.mid(12)).remove(QLatin1Char('"'));
    }
    return QSysInfo::prettyProductName();
}

QString kernel() {
    utsname name{};
    if (uname(&name) != 0)
        return QSysInfo::kernelVersion();
    // The uname fields are sysname, release, version and machine, separated by spaces.
    return QStringLiteral("%1 %2 %3 %4").arg(QString::fromUtf8(name.sysname), QString::fromUtf8(name.release),
                                             QString::fromUtf8(name.version), QString::fromUtf8(name.machine));
}

// /proc/net/route as "destination/prefix via gateway dev name metric n".
QString ipv4Routes() {
    QFile file(QStringLiteral("/proc/net/route"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(not readable)\n");
    QString text;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Starts at 1 to skip the column header. Rows with fewer than 8 fields, such as the empty
    // string after the final newline, are skipped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8)
            continue;
        auto address = [](const QByteArray& hex) {
            return QHostAddress(qFromLittleEndian(hex.toUInt(nullptr, 16))).toString();
        };
        // In /proc/net/route's column order, field 0 is the interface, 1 the destination, 2 the
        // gateway, 6 the metric and 7 the mask. The mask is turned into a prefix length through
        // parseSubnet.
        const int prefix = QHostAddress::parseSubnet(QStringLiteral("0.0.0.0/") + address(fields.at(7))).second;
        text += QStringLiteral("%1/%2 via %3 dev %4 metric %5\n")
                    .arg(address(fields.at(1)))
                    .arg(prefix)
                    .arg(address(fields.at(2)), QString::fromUtf8(fields.at(0)), QString::fromUtf8(fields.at(6)));
    }
    return text;
}

QString daemonJournal(const QString& identifier) {
    sd_journal* journal = nullptr;
    // SD_JOURNAL_LOCAL_ONLY limits reading to this machine's journal. What this user may read
    // depends on their group membership.
    if (sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY) < 0)
        return QStringLiteral("(the journal cannot be opened by this user)\n");
    std::unique_ptr<sd_journal, decltype(&sd_journal_close)> closer(journal, &sd_journal_close);
    const QByteArray match = "SYSLOG_IDENTIFIER=" + identifier.toUtf8();
    sd_journal_add_match(journal, match.constData(), 0);
    QStringList lines;
    sd_journal_seek_tail(journal);
    // Starts after the newest matching entry and walks back. Prepending keeps the result oldest
    // first, with at most journalLines (300) lines. An entry without MESSAGE is skipped and does
    // not count.
    while (lines.size() < journalLines && sd_journal_previous(journal) > 0) {
        const void* data = nullptr;
        size_t length = 0;
        if (sd_journal_get_data(journal, "MESSAGE", &data, &length) < 0)
            continue;
        uint64_t usec = 0;
        sd_journal_get_realtime_usec(journal, &usec);
        const QString when =
            QDateTime::fromMSecsSinceEpoch(qint64(usec / 1000)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        // sd_journal_get_data returns "MESSAGE=text"; the 8 bytes of "MESSAGE=" are skipped.
        lines.prepend(when + QLatin1Char(' ') + QString::fromUtf8(static_cast<const char*>(data) + 8, qsizetype(length) - 8));
    }
    if (lines.isEmpty())
        return QStringLiteral("(no entries of %1 readable by this user: members of group systemd-journal or adm "
                              "read the system journal)\n")
            .arg(identifier);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString variantText(const QVariant& value) {
    // Nested maps are flattened recursively into "key=value" pairs joined by ", ", in
    // QVariantMap's key order.
    if (value.typeId() == QMetaType::QVariantMap) {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts << it.key() + QLatin1Char('=') + variantText(it.value());
        return parts.join(QStringLiteral(", "));
    }
    return value.toString();
}

// Filled on the worker thread and read after the await. It is held by a shared_ptr so the lambda
// and the coroutine share it whatever order they are destroyed in.
struct DaemonAnswers {
    QString readiness;
    QString version;
};

} // namespace

DiagnosticsReport::DiagnosticsReport(AppContainer& container, QString supportDirectory)
    : container_(container), supportDirectory_(std::move(supportDirectory)) {}

QString DiagnosticsReport::suggestedFileName() {
    // Uses local time, not UTC, and has second resolution, so two exports within the same second
    // get the same name.
    return QStringLiteral("tavo-diagnostics-%1.tar.gz")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QCoro::Task<QByteArray> DiagnosticsReport::archive() {
    // The daemon's answers and the journal are blocking reads: off the main loop.
    auto daemon = std::make_shared<DaemonAnswers>();
    const std::shared_ptr<HostChannel> channel = container_.daemonChannel;
    // Each call's exception is caught apart, so a failed readiness check still leaves the version,
    // and the other way round. The failure text goes into the report instead.
    auto askDaemon = [daemon, channel] {
        auto ask = [&channel](const QString& method) {
            try {
                return variantText(channel->invokeMethod(method, {}));
            } catch (const std::exception& error) {
                return QStringLiteral("(failed: %1)").arg(QString::fromUtf8(error.what()));
            }
        };
        daemon->readiness = ask(QStringLiteral("preflightDaemon"));
        daemon->version = ask(QStringLiteral("daemonGetVersion"));
    };
    // The journal is read only after the daemon calls finish; the two blocking steps run one after
    // the other.
    co_await vpn::runBlocking(std::move(askDaemon));
    auto journal = std::make_shared<QString>();
    auto readJournal = [journal] { *journal = daemonJournal(QStringLiteral(TAVO_DAEMON_JOURNAL_ID)); };
    co_await vpn::runBlocking(std::move(readJournal));

    QStringList secrets;
    // With no sign-in, no known secrets are given, and only the pattern rules apply. The redactor
    // drops tokens shorter than six characters, so empty ones are ignored.
    if (const std::optional<AuthInfo> auth = container_.auth.currentAuthInfo())
        secrets << auth->accessToken << auth->refreshToken << auth->tempToken;
    const DiagnosticsRedactor redactor(secrets);

    const DeviceInfo& device = container_.deviceInfo;
    const QString versions =
        QStringLiteral("app: tavo %1 (build %2)\n").arg(QStringLiteral(TAVO_APP_VERSION), QStringLiteral(TAVO_BUILD_NUMBER)) +
        QStringLiteral("daemon: %1\n").arg(daemon->version) +
        QStringLiteral("Qt: %1 (built with %2)\n").arg(QString::fromUtf8(qVersion()), QStringLiteral(QT_VERSION_STR)) +
        QStringLiteral("libopenconnect: %1\n").arg(libopenconnectVersion()) +
        QStringLiteral("gRPC: %1\n").arg(QString::fromStdString(grpc::Version())) +
        QStringLiteral("kernel: %1\n").arg(kernel()) + QStringLiteral("distribution: %1\n").arg(osRelease()) +
        QStringLiteral("device: %1 / %2 / %3\n").arg(device.deviceModel, device.osVersion, device.devicePlatform);

    const vpn::VpnState state = container_.vpnNotifier.state();
    QString connection = QStringLiteral("state: %1\n").arg(vpn::vpnStateName(state));
    // The endpoint line appears only when the endpoint list has loaded and one is selected.
    if (const auto& endpoints = container_.accessEndpoints.state().value()) {
        if (const auto selected = endpoints->selectedEndpoint())
            connection += QStringLiteral("selected endpoint: %1 (%2)\n").arg(selected->displayName(), selected->fullAddress());
    }
    // The backend address and whether it uses TLS, from the configuration held now.
    const AppConfig config = container_.appConfig.state();
    connection += QStringLiteral("backend: %1 (%2)\n")
                      .arg(config.grpcConfig.endpoint, config.grpcConfig.useTls ? QStringLiteral("TLS") : QStringLiteral("plaintext"));

    // Each network source keeps its own section even when unreadable, because readFile and
    // ipv4Routes return a note instead.
    const QString network = section(QStringLiteral("IPv4 routes (/proc/net/route)"), ipv4Routes().toUtf8()) +
                            section(QStringLiteral("IPv6 routes (/proc/net/ipv6_route)"),
                                    readFile(QStringLiteral("/proc/net/ipv6_route"))) +
                            section(QStringLiteral("addresses (/proc/net/if_inet6)"), readFile(QStringLiteral("/proc/net/if_inet6"))) +
                            section(QStringLiteral("/etc/resolv.conf"), readFile(QStringLiteral("/etc/resolv.conf"))) +
                            section(QStringLiteral("/run/systemd/resolve/resolv.conf"),
                                    readFile(QStringLiteral("/run/systemd/resolve/resolv.conf")));

    QString settings;
    if (const auto& value = container_.settings.state().value())
        settings += value->toString() + QLatin1Char('\n');
    settings += QStringLiteral("desktop notifications: %1\n")
                    .arg(container_.notificationSetting.isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));

    QString activity;
    if (const auto& records = container_.activities.state().value()) {
        for (const ActivityRecord& record : *records)
            activity += record.toString() + QLatin1Char('\n');
    }

    DiagnosticsArchive archive(QStringLiteral("tavo-diagnostics"));
    // Redaction happens per file, right before each entry is written, so every text in the archive
    // passes it.
    auto add = [&](const QString& name, const QString& text) { archive.add(name, redactor.redact(text).toUtf8()); };
    add(QStringLiteral("versions.txt"), versions);
    add(QStringLiteral("readiness.txt"), daemon->readiness + QLatin1Char('\n'));
    add(QStringLiteral("connection.txt"), connection);
    add(QStringLiteral("network.txt"), network);
    add(QStringLiteral("daemon-journal.txt"), *journal);
    add(QStringLiteral("settings.txt"), settings);
    add(QStringLiteral("activity.log"), activity);
    // The current log and one rotated file, each only if it exists and each cut to its last 8 MiB.
    for (const QString& log : {QStringLiteral("tavo.log"), QStringLiteral("tavo.log.1")}) {
        const QString path = supportDirectory_ + QLatin1Char('/') + log;
        if (QFile::exists(path))
            add(log, QString::fromUtf8(readFile(path)));
    }
    // finish() may throw on a close failure. That exception reaches the awaiting caller, which for
    // the exporter shows it as the failure toast.
    co_return archive.finish();
}

} // namespace tavo
