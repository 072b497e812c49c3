#pragma once

#include <QString>

#include <exception>

namespace tavo {

// The Chinese title and description the user sees for a failure.
struct ErrorMessage {
    QString title;
    QString description;
    bool operator==(const ErrorMessage&) const = default;
};

// Turns any thrown value into the texts shown in toasts, activity entries and error views.
// Never fails.
ErrorMessage resolveErrorMessage(std::exception_ptr error);

// Kinds of non-app failures the resolution recognises by type.
struct SocketError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct TlsHandshakeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct TimeoutError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace tavo
