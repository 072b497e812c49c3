#include "platform/window/window_lifecycle_channel.h"

namespace tavo {

QCoro::Task<QVariant> WindowLifecycleChannel::call(QString method) {
    if (!handler_)
        co_return QVariant();
    // A copy: the handler may be replaced or removed while this call waits.
    Handler handler = handler_;
    co_return co_await handler(method);
}

} // namespace tavo
