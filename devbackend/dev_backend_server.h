#pragma once

#include "dev_backend_options.h"

#include <memory>

namespace grpc {
class Server;
}

namespace tavo::devbackend {

class AuthServiceImpl;
class BackendLog;
class BackendStore;
class NetworkSiteServiceImpl;
class OcservPasswordFile;
class OtpService;
class PublicServiceImpl;
class SessionGuard;
class TokenService;
class TrustedDeviceUserServiceImpl;
class UserServiceImpl;
struct BackendCore;

// The reference backend: the five gRPC services over the data file, on one listening port.
class DevBackendServer {
public:
    explicit DevBackendServer(DevBackendOptions options);
    ~DevBackendServer();
    DevBackendServer(const DevBackendServer&) = delete;
    DevBackendServer& operator=(const DevBackendServer&) = delete;

    // Loads (or seeds) the data file and starts listening. Throws std::runtime_error when the data
    // file, the TLS files or the port cannot be used.
    void start();
    // The port actually bound (the chosen one when the options asked for port 0).
    int port() const { return port_; }
    // Blocks until shutdown() is called from another thread.
    void wait();
    void shutdown();
    // Changes a platform's release entry while running (empty fields keep their value).
    void updateVersion(const QString& platform, const VersionRecord& changes);

private:
    DevBackendOptions options_;
    std::unique_ptr<BackendLog> log_;
    std::unique_ptr<BackendStore> store_;
    std::unique_ptr<TokenService> tokens_;
    std::unique_ptr<OtpService> otp_;
    std::unique_ptr<SessionGuard> guard_;
    std::unique_ptr<OcservPasswordFile> ocserv_;
    std::unique_ptr<BackendCore> core_;
    std::unique_ptr<AuthServiceImpl> auth_;
    std::unique_ptr<NetworkSiteServiceImpl> sites_;
    std::unique_ptr<PublicServiceImpl> public_;
    std::unique_ptr<UserServiceImpl> user_;
    std::unique_ptr<TrustedDeviceUserServiceImpl> devices_;
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
};

} // namespace tavo::devbackend
