#pragma once

// The reference backend in this process on a free loopback port, with its data file in a
// temporary folder, its log lines (one-time codes are read from them) and the calls it received.
#include "devbackend/dev_backend_server.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavo::test {

class ReferenceBackend {
public:
    // `ocservPasswd`: where issued one-time credentials are appended for a local gateway.
    explicit ReferenceBackend(const QString& ocservPasswd = {}) {
        options_.port = 0;
        options_.dataFile = dir_.filePath(QStringLiteral("data.json"));
        options_.ocservPasswdFile = ocservPasswd;
        options_.logSink = [this](const QString& line) {
            const std::lock_guard lock(mutex_);
            log_ << line;
        };
        options_.credentialSink = [this](const QString& username, const QString& password) {
            const std::lock_guard lock(mutex_);
            credentials_ << username << password;
        };
        options_.callSink = [this](const std::string& method, const devbackend::DevBackendOptions::Metadata&) {
            const std::lock_guard lock(mutex_);
            calls_.push_back(method);
        };
        server_ = std::make_unique<devbackend::DevBackendServer>(options_);
        server_->start();
    }

    // The server logs its shutdown: it goes before the log it writes to.
    ~ReferenceBackend() { server_.reset(); }
    ReferenceBackend(const ReferenceBackend&) = delete;
    ReferenceBackend& operator=(const ReferenceBackend&) = delete;

    int port() const { return server_->port(); }
    QString endpoint() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    // How many calls of `method` ("/connection.NetworkSiteService/ListAccessibleSites") arrived.
    int callCount(const std::string& method) const {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), method));
    }

    // The newest six-digit code of a log line containing `marker`.
    QString codeFromLog(const QString& marker) const {
        const std::lock_guard lock(mutex_);
        static const QRegularExpression code(QStringLiteral(": (\\d{6}) \\(valid"));
        for (auto line = log_.crbegin(); line != log_.crend(); ++line) {
            const auto match = code.match(*line);
            if (line->contains(marker) && match.hasMatch())
                return match.captured(1);
        }
        return {};
    }

    // Changes a platform's release entry ("linux" is what the app reports); empty fields keep
    // their value.
    void updateVersion(const QString& platform, const devbackend::VersionRecord& changes) {
        server_->updateVersion(platform, changes);
    }

    QStringList log() const {
        const std::lock_guard lock(mutex_);
        return log_;
    }

    // The user name and password of every one-time credential issued so far.
    QStringList issuedCredentials() const {
        const std::lock_guard lock(mutex_);
        return credentials_;
    }

private:
    QTemporaryDir dir_;
    devbackend::DevBackendOptions options_;
    std::unique_ptr<devbackend::DevBackendServer> server_;
    mutable std::mutex mutex_;
    QStringList log_;
    QStringList credentials_;
    std::vector<std::string> calls_;
};

} // namespace tavo::test
