#pragma once

#include <QString>
#include <QVariant>

#include <exception>
#include <optional>

namespace tavo {

// The failure answer of a host channel method call: a code, an optional message, optional details.
struct PlatformException : std::exception {
    QString code;
    std::optional<QString> message;
    QVariant details;

    PlatformException(QString code_, std::optional<QString> message_ = std::nullopt, QVariant details_ = {})
        : code(std::move(code_)), message(std::move(message_)), details(std::move(details_)) {}
    const char* what() const noexcept override { return "platform channel call failed"; }
};

} // namespace tavo
