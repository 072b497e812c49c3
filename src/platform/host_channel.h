#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace tavo {

// A named channel of the host shell: a method name and an argument map in, a result out, or a
// PlatformException {code, message, details}. Implementations may be called from any thread.
class HostChannel {
public:
    virtual ~HostChannel() = default;
    virtual QString name() const = 0;
    virtual QVariant invokeMethod(const QString& method, const QVariantMap& arguments = {}) = 0;
};

} // namespace tavo
