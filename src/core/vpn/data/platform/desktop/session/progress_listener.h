#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace tavo::vpn {

// A native-callable entry point, void(int level, char *message), for the progress shim. Calls may
// come from any thread; each is queued, in call order, onto the receiver's event loop and handed
// to the relay there, which owns the message. After close() — and for calls still queued at that
// moment — messages are freed without being relayed. Every listener has its own address (a small
// pool of entry points), so a worker that outlives its listener never reaches the next one.
class ProgressListener {
public:
    using Relay = std::function<void(int level, char* message)>;
    using FreeMessage = std::function<void(char* message)>;

    // Throws std::runtime_error when every entry point is in use.
    ProgressListener(QObject* receiver, Relay relay, FreeMessage freeMessage);
    ~ProgressListener();
    ProgressListener(const ProgressListener&) = delete;
    ProgressListener& operator=(const ProgressListener&) = delete;

    quintptr address() const;
    void close();

    struct Slot;

private:
    int slot_ = -1;
};

} // namespace tavo::vpn
