#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tavo {

enum class ToastKind { info, success, warning, error };
enum class ToastAlignment { topCenter, topLeft, topRight, center, bottomCenter, bottomLeft, bottomRight };

struct ToastRequest {
    ToastKind kind = ToastKind::info;
    QString title;
    std::optional<QString> description;
    ToastAlignment alignment = ToastAlignment::topCenter;
    bool operator==(const ToastRequest&) const = default;
};

// Where toasts appear: the toast host of the app's root screen. It picks icon and accent by kind.
class ToastHost {
public:
    virtual ~ToastHost() = default;
    virtual void show(const ToastRequest& request) = 0;
};

// The one toast service. Requests made while no screen (host) exists are dropped silently.
class AppToast : public QObject {
    Q_OBJECT
public:
    void setHost(ToastHost* host) { host_ = host; }

    void info(const QString& title, std::optional<QString> description = std::nullopt);
    void success(const QString& title, std::optional<QString> description = std::nullopt);
    void warning(const QString& title, std::optional<QString> description = std::nullopt,
                 ToastAlignment alignment = ToastAlignment::topCenter);
    void error(const QString& title, const QString& description);

Q_SIGNALS:
    // Every request, shown or not: other views of the app (the session bus) tell it too.
    void requested(const tavo::ToastRequest& request);

private:
    void show(ToastRequest request);

    ToastHost* host_ = nullptr;
};

} // namespace tavo
