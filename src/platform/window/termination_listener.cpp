/*
 * Routes SIGTERM, SIGINT and the application's Quit event to one "onTerminateRequest" call on the
 * window-lifecycle channel instead of ending the process. Signals go through a self-pipe: the
 * handler writes a byte, a QSocketNotifier on the read end wakes the event loop, and the slot
 * drains the pipe and calls the channel.
 */
#include "platform/window/termination_listener.h"

#include "platform/window/window_lifecycle_channel.h"

#include <QCoreApplication>
#include <QEvent>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tavo {

namespace {

// One process-wide pipe: a signal handler may only write to a descriptor.
int signalPipe[2] = {-1, -1};

// Keeps errno intact for the interrupted code; on a full non-blocking pipe the byte is dropped,
// since an unread byte already wakes the reader.
void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void installHandler(int signal) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

void restoreDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

} // namespace

TerminationListener::TerminationListener(WindowLifecycleChannel& channel) : channel_(channel) {
    // The pipe is made once per process and kept for later listeners; if it cannot be made, no
    // handler is installed and both signals keep their default action.
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        signalPipe[0] = signalPipe[1] = -1;
    if (signalPipe[0] >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationListener::onSignalPipeReadable);
        installHandler(SIGTERM);
        installHandler(SIGINT);
    }
    QCoreApplication::instance()->installEventFilter(this);
}

TerminationListener::~TerminationListener() {
    if (auto* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    // From here on both signals end the process again.
    restoreDefault(SIGTERM);
    restoreDefault(SIGINT);
}

bool TerminationListener::eventFilter(QObject* watched, QEvent* event) {
    // The platform's quit request (the session manager's) arrives as a Quit event, which may be
    // refused; QCoreApplication::exit() (how the app ends itself) does not pass here.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        // Ignoring and consuming the Quit event keeps the application running; the channel's
        // handler decides instead.
        event->ignore();
        requestTermination();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TerminationListener::onSignalPipeReadable() {
    char bytes[64];
    // Drains the non-blocking pipe, so several signals in a row give one request.
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    requestTermination();
}

void TerminationListener::requestTermination() {
    channel_.call(QStringLiteral("onTerminateRequest"));
}

} // namespace tavo
