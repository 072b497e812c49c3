#pragma once

#include "backend_records.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavo::devbackend {

// How the reference backend runs. Every value has a default that suits a local demo.
struct DevBackendOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 50051; // 0 picks a free port (tests)
    QString dataFile = QStringLiteral("devbackend-data.json");
    QString tlsCertFile; // PEM; TLS when both files are given, plaintext HTTP/2 otherwise
    QString tlsKeyFile;
    std::chrono::milliseconds accessTtl = std::chrono::minutes(15);
    std::chrono::milliseconds refreshTtl = std::chrono::hours(24 * 7);
    std::chrono::milliseconds otpTtl = std::chrono::minutes(5);
    std::chrono::milliseconds otpResendInterval = std::chrono::seconds(60);
    std::chrono::milliseconds credentialTtl = std::chrono::minutes(5);
    QString ocservPasswdFile; // one-time credentials are appended here when set
    // Applied to the release entry of the platform "linux" at start (empty fields keep the
    // stored value), so a run can announce a newer optional or forced version.
    std::optional<VersionRecord> linuxRelease;
    // Receives every log line as well (tests read the one-time codes from it).
    std::function<void(const QString&)> logSink;
    // Receives the method path and the client metadata of every call, as received (tests).
    using Metadata = std::vector<std::pair<std::string, std::string>>;
    using CallSink = std::function<void(const std::string& method, const Metadata& metadata)>;
    CallSink callSink;
    // Receives every one-time credential issued, user name and password (tests that look for
    // secrets where they must not be).
    std::function<void(const QString& username, const QString& password)> credentialSink;
};

} // namespace tavo::devbackend
