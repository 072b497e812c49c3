#include "core/utils/host_lookup.h"

#include "core/utils/signal_wait.h"

#include <QObject>

#include <netdb.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>
#include <thread>

namespace tavo {

namespace {

// Tells the waiting coroutine, on its own thread, that the lookup has ended.
class LookupDone : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done();
};

// What the lookup's thread and the waiting coroutine share. The thread hands its result over
// only while someone still waits for it.
struct Lookup {
    std::mutex mutex;
    LookupDone* waiter = nullptr;
    HostLookupResult result;
};

HostLookupResult resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    HostLookupResult result;
    if (status != 0) {
        result.error = QStringLiteral("Host not found: ") + QString::fromLocal8Bit(::gai_strerror(status));
        return result;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        const QHostAddress address(entry->ai_addr);
        if (!address.isNull() && !result.addresses.contains(address))
            result.addresses.append(address);
    }
    ::freeaddrinfo(found);
    if (result.addresses.isEmpty())
        result.error = QStringLiteral("Host not found");
    return result;
}

// Stops the thread from handing its result to a waiter that is gone.
struct Detach {
    std::shared_ptr<Lookup> lookup;
    ~Detach() {
        const std::lock_guard lock(lookup->mutex);
        lookup->waiter = nullptr;
    }
};

} // namespace

QCoro::Task<HostLookupResult> lookUpHost(QString host, std::chrono::milliseconds timeout, const QObject* owner) {
    if (const QHostAddress literal(host); !literal.isNull())
        co_return HostLookupResult{.addresses = {literal}};

    LookupDone done;
    auto lookup = std::make_shared<Lookup>();
    lookup->waiter = &done;
    const Detach detach{lookup};
    std::thread([lookup, name = host.toStdString()] {
        HostLookupResult result = resolve(name);
        const std::lock_guard lock(lookup->mutex);
        if (lookup->waiter == nullptr)
            return;
        lookup->result = std::move(result);
        QMetaObject::invokeMethod(lookup->waiter, &LookupDone::done, Qt::QueuedConnection);
    }).detach();

    const auto answered = co_await waitForSignal(&done, &LookupDone::done, {.owner = owner, .timeout = timeout});
    const std::lock_guard lock(lookup->mutex);
    lookup->waiter = nullptr;
    if (!answered)
        co_return HostLookupResult{.error = QStringLiteral("Host lookup timed out after %1 ms").arg(timeout.count())};
    co_return std::move(lookup->result);
}

} // namespace tavo

#include "host_lookup.moc"
