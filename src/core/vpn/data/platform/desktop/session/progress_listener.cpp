#include "core/vpn/data/platform/desktop/session/progress_listener.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace tavo::vpn {

struct ProgressListener::Slot {
    std::mutex mutex;
    bool inUse = false;
    QObject* receiver = nullptr;
    Relay relay;
    FreeMessage freeMessage;
    // Shared with the calls queued while the listener was open; false once it is closed.
    std::shared_ptr<std::atomic<bool>> open;
};

namespace {

// One message on its way to the receiver's event loop. The relay takes it; a call that is dropped
// unrun (its receiver destroyed first) or comes after close() gives it back to the shim.
class PendingMessage {
public:
    PendingMessage(char* message, ProgressListener::FreeMessage freeMessage)
        : message_(message), freeMessage_(std::move(freeMessage)) {}
    ~PendingMessage() {
        if (message_)
            freeMessage_(message_);
    }
    PendingMessage(const PendingMessage&) = delete;
    PendingMessage& operator=(const PendingMessage&) = delete;
    char* take() { return std::exchange(message_, nullptr); }

private:
    char* message_;
    ProgressListener::FreeMessage freeMessage_;
};

constexpr int kSlotCount = 8;
std::array<ProgressListener::Slot, kSlotCount> slots;
std::mutex allocationMutex;
int nextSlot = 0;

template <int Index>
void entryPoint(int level, char* message) {
    if (!message)
        return;
    ProgressListener::Slot& slot = slots[Index];
    std::lock_guard lock(slot.mutex);
    if (!slot.receiver || !slot.open || !*slot.open) {
        if (slot.freeMessage)
            slot.freeMessage(message);
        return;
    }
    auto pending = std::make_shared<PendingMessage>(message, slot.freeMessage);
    QMetaObject::invokeMethod(
        slot.receiver,
        [open = slot.open, relay = slot.relay, level, pending] {
            if (*open)
                relay(level, pending->take());
        },
        Qt::QueuedConnection);
}

template <int... Index>
constexpr std::array<void (*)(int, char*), sizeof...(Index)> makeEntryPoints(std::integer_sequence<int, Index...>) {
    return {&entryPoint<Index>...};
}

constexpr auto entryPoints = makeEntryPoints(std::make_integer_sequence<int, kSlotCount>{});

} // namespace

ProgressListener::ProgressListener(QObject* receiver, Relay relay, FreeMessage freeMessage) {
    std::lock_guard allocation(allocationMutex);
    for (int attempt = 0; attempt < kSlotCount; ++attempt) {
        const int index = (nextSlot + attempt) % kSlotCount;
        Slot& slot = slots[index];
        std::lock_guard lock(slot.mutex);
        if (slot.inUse)
            continue;
        slot.inUse = true;
        slot.receiver = receiver;
        slot.relay = std::move(relay);
        slot.freeMessage = std::move(freeMessage);
        slot.open = std::make_shared<std::atomic<bool>>(true);
        slot_ = index;
        // Round robin: an address is reused as late as possible.
        nextSlot = (index + 1) % kSlotCount;
        return;
    }
    throw std::runtime_error("no free progress listener entry point");
}

ProgressListener::~ProgressListener() {
    close();
}

quintptr ProgressListener::address() const {
    return slot_ < 0 ? 0 : reinterpret_cast<quintptr>(entryPoints[static_cast<size_t>(slot_)]);
}

void ProgressListener::close() {
    if (slot_ < 0)
        return;
    Slot& slot = slots[static_cast<size_t>(slot_)];
    std::lock_guard lock(slot.mutex);
    *slot.open = false;
    slot.receiver = nullptr;
    slot.relay = nullptr;
    slot.inUse = false;
    // freeMessage stays: late calls on this address still give their message back to the shim.
    slot_ = -1;
}

} // namespace tavo::vpn
