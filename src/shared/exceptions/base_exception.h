#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tavo {

// The one base of every failure the app reports. `toString` is what logs and activity entries
// show: "[" + code + "] " + message, plus " (" + details + ")" when there are details.
class BaseException : public std::exception {
public:
    BaseException(QString code, QString message, std::optional<QString> details = std::nullopt,
                  std::optional<QString> stackTrace = std::nullopt);

    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    const std::optional<QString>& details() const { return details_; }
    const std::optional<QString>& stackTrace() const { return stackTrace_; }

    QString toString() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString code_;
    QString message_;
    std::optional<QString> details_;
    std::optional<QString> stackTrace_;
    std::string what_;
};

// General app failures: unknown errors, wrapped platform-channel failures, missing tokens.
class AppException : public BaseException {
public:
    using BaseException::BaseException;
};

// A failed backend call, mapped from the gRPC error.
class GrpcException : public BaseException {
public:
    using BaseException::BaseException;
};

// A failure of the local box store.
class StorageException : public BaseException {
public:
    using BaseException::BaseException;
};

// A failure to start, run or control the VPN connection.
class VpnException : public BaseException {
public:
    using BaseException::BaseException;
};

} // namespace tavo
