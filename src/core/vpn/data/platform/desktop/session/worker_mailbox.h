#pragma once

#include "core/vpn/data/platform/desktop/session/worker_message.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>

namespace tavo::vpn {

// The one-way link between one worker and its owner: the worker's messages and its exit notice
// are queued, in order, onto the owner's event loop. After kill() or detach() nothing more is
// delivered, and the worker learns that it is to stop at its next step.
class WorkerMailbox : public std::enable_shared_from_this<WorkerMailbox> {
public:
    using MessageHandler = std::function<void(const std::shared_ptr<WorkerMailbox>&, const WorkerMessage&)>;
    using ExitHandler = std::function<void(const std::shared_ptr<WorkerMailbox>&)>;

    // The handlers run on `receiver`'s thread; events still queued when it is destroyed are dropped.
    WorkerMailbox(QObject* receiver, MessageHandler onMessage, ExitHandler onExit);

    // Worker side. False once the worker has been killed (it must stop).
    bool send(WorkerMessage message);
    // Worker side: the very last thing its thread does, whatever ended it.
    void notifyExit();
    bool isKilled() const;
    // Worker side: the library's command pipe while the library handle lives (-1 before it is freed).
    void setLibraryCommandFd(int fd);
    // Worker side: true once after requestSessionCheck(); the main loop's return was that pause.
    bool takeSessionCheck();

    // Owner side: the worker stops before its next step and sends nothing more. A library call
    // that is blocked in the main loop or on the network is interrupted through the command pipe.
    void kill();
    // Owner side, when the owner goes away: nothing is delivered any more.
    void detach();
    // Owner side: pauses the library's main loop (it closes its connection to the gateway and
    // returns 0), for the worker to enter it again, which reconnects at once with the session's
    // cookie. False when there is no library to pause.
    bool requestSessionCheck();

private:
    mutable std::mutex mutex_;
    QObject* receiver_;
    MessageHandler onMessage_;
    ExitHandler onExit_;
    bool killed_ = false;
    bool sessionCheck_ = false;
    int libraryCommandFd_ = -1;
};

} // namespace tavo::vpn
