/*
 * Passes one worker's messages and its exit notice to the owner's event loop as queued calls, and
 * lets the owner reach the running library by writing single command bytes into the pipe the
 * worker registered. Worker-side and owner-side calls all take the same mutex, so both threads see
 * the kill flag, the receiver, the pending session check and the descriptor consistently.
 */
#include "core/vpn/data/platform/desktop/session/worker_mailbox.h"

#include "core/vpn/data/platform/desktop/cmd_pipe_writer.h"

#include <openconnect.h>

#include <unistd.h>

#include <utility>

namespace tavo::vpn {

WorkerMailbox::WorkerMailbox(QObject* receiver, MessageHandler onMessage, ExitHandler onExit)
    : receiver_(receiver), onMessage_(std::move(onMessage)), onExit_(std::move(onExit)) {}

bool WorkerMailbox::send(WorkerMessage message) {
    std::lock_guard lock(mutex_);
    // After detach() alone the receiver is null but killed_ is false, so this returns true: the
    // worker keeps running while its messages are dropped.
    if (killed_ || !receiver_)
        return !killed_;
    // The queued call holds a shared_ptr to this mailbox and its own copy of the handler, so both
    // outlive an owner that lets go of them before the call runs.
    QMetaObject::invokeMethod(
        receiver_,
        [self = shared_from_this(), handler = onMessage_, message = std::move(message)] { handler(self, message); },
        Qt::QueuedConnection);
    return true;
}

void WorkerMailbox::notifyExit() {
    std::lock_guard lock(mutex_);
    // kill() also clears the receiver, so a killed worker's exit notice is never delivered.
    if (!receiver_)
        return;
    QMetaObject::invokeMethod(
        receiver_, [self = shared_from_this(), handler = onExit_] { handler(self); }, Qt::QueuedConnection);
}

bool WorkerMailbox::isKilled() const {
    std::lock_guard lock(mutex_);
    return killed_;
}

void WorkerMailbox::setLibraryCommandFd(int fd) {
    std::lock_guard lock(mutex_);
    libraryCommandFd_ = fd;
}

bool WorkerMailbox::takeSessionCheck() {
    std::lock_guard lock(mutex_);
    return std::exchange(sessionCheck_, false);
}

bool WorkerMailbox::requestSessionCheck() {
    std::lock_guard lock(mutex_);
    if (killed_ || libraryCommandFd_ < 0)
        return false;
    // Set before the byte is written, so the worker finds it when the main loop returns.
    sessionCheck_ = true;
    const char pause = OC_CMD_PAUSE;
    if (::write(libraryCommandFd_, &pause, 1) == 1)
        return true;
    // On a failed write no pause reaches the library, so the flag is withdrawn and the worker will
    // not treat a later return as a check.
    sessionCheck_ = false;
    return false;
}

void WorkerMailbox::kill() {
    std::lock_guard lock(mutex_);
    if (killed_)
        return;
    killed_ = true;
    receiver_ = nullptr;
    // The worker clears the descriptor under this lock before the library closes it, so the byte
    // can only reach the library's own pipe.
    if (libraryCommandFd_ >= 0) {
        const char cancel = OC_CMD_CANCEL;
        [[maybe_unused]] const ssize_t written = ::write(libraryCommandFd_, &cancel, 1);
    }
}

void WorkerMailbox::detach() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

} // namespace tavo::vpn
