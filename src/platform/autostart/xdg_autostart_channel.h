#pragma once

#include "platform/host_channel.h"

namespace tavo {

// The settings channel on Linux desktops: the login item is an XDG autostart entry,
// "<config dir>/autostart/<application id>.desktop". It counts as enabled while the file exists
// and is not marked Hidden=true.
class XdgAutostartChannel : public HostChannel {
public:
    // `autostartDirectory` and `executable` default to the user's autostart folder and this program.
    explicit XdgAutostartChannel(QString autostartDirectory = {}, QString executable = {});

    QString name() const override;
    QVariant invokeMethod(const QString& method, const QVariantMap& arguments) override;

    QString entryPath() const;

private:
    void setEnabled(bool enabled);
    bool isEnabled() const;

    QString autostartDirectory_;
    QString executable_;
};

} // namespace tavo
