/*
 * Builds the backend's parts in dependency order when started, then serves them over gRPC until
 * shutdown. The log and the store come first, and the configured Linux release is applied to the
 * store. The token, OTP and session services follow, then the optional OcservPasswordFile, then a
 * BackendCore that holds references to all of them and is handed to each service implementation.
 * Every part is owned through a unique_ptr member, so the references held by later parts stay
 * valid while the server object lives.
 */
#include "dev_backend_server.h"

#include "auth_service_impl.h"
#include "backend_core.h"
#include "backend_log.h"
#include "backend_store.h"
#include "network_site_service_impl.h"
#include "ocserv_password_file.h"
#include "otp_service.h"
#include "public_service_impl.h"
#include "session_guard.h"
#include "token_service.h"
#include "trusted_device_user_service_impl.h"
#include "user_service_impl.h"

#include <QFile>

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <stdexcept>

namespace tavo::devbackend {

namespace {

std::string readPem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    return file.readAll().toStdString();
}

// With neither file given the server runs plaintext, and with only one it throws. With both, the
// two PEM files are read into one key/certificate pair; readPem throws when either cannot be read.
std::shared_ptr<grpc::ServerCredentials> credentialsFor(const DevBackendOptions& options) {
    if (options.tlsCertFile.isEmpty() && options.tlsKeyFile.isEmpty())
        return grpc::InsecureServerCredentials();
    if (options.tlsCertFile.isEmpty() || options.tlsKeyFile.isEmpty())
        throw std::runtime_error("TLS needs both a certificate and a key file");
    grpc::SslServerCredentialsOptions ssl;
    ssl.pem_key_cert_pairs.push_back({readPem(options.tlsKeyFile), readPem(options.tlsCertFile)});
    return grpc::SslServerCredentials(ssl);
}

} // namespace

DevBackendServer::DevBackendServer(DevBackendOptions options) : options_(std::move(options)) {}

// Needs start() to have run first, since store_ is created there.
void DevBackendServer::updateVersion(const QString& platform, const VersionRecord& changes) {
    store_->updateVersion(platform, changes);
}

// shutdown returns at once when the server never started or has already stopped, so destruction is
// fine in either state.
DevBackendServer::~DevBackendServer() {
    shutdown();
}

void DevBackendServer::start() {
    log_ = std::make_unique<BackendLog>(options_.logSink);
    store_ = std::make_unique<BackendStore>(options_.dataFile);
    if (options_.linuxRelease)
        store_->updateVersion(QStringLiteral("linux"), *options_.linuxRelease);
    tokens_ = std::make_unique<TokenService>(options_.accessTtl, options_.refreshTtl);
    otp_ = std::make_unique<OtpService>(options_.otpTtl, options_.otpResendInterval);
    guard_ = std::make_unique<SessionGuard>(*tokens_, *store_);
    if (!options_.ocservPasswdFile.isEmpty())
        ocserv_ = std::make_unique<OcservPasswordFile>(options_.ocservPasswdFile);
    // ocserv_.get() is null when no password file is configured.
    core_ = std::unique_ptr<BackendCore>(
        new BackendCore{options_, *log_, *store_, *tokens_, *otp_, *guard_, ocserv_.get()});
    auth_ = std::make_unique<AuthServiceImpl>(*core_);
    sites_ = std::make_unique<NetworkSiteServiceImpl>(*core_);
    public_ = std::make_unique<PublicServiceImpl>(*core_);
    user_ = std::make_unique<UserServiceImpl>(*core_);
    devices_ = std::make_unique<TrustedDeviceUserServiceImpl>(*core_);

    // Checking the certificate alone is enough, because credentialsFor has already rejected a
    // certificate without a key.
    const bool tls = !options_.tlsCertFile.isEmpty();
    const std::string address = options_.host.toStdString() + ":" + std::to_string(options_.port);
    grpc::ServerBuilder builder;
    // port_ receives the port actually bound once BuildAndStart runs, which is the free port
    // chosen when the option is 0. It stays 0 when binding fails.
    builder.AddListeningPort(address, credentialsFor(options_), &port_);
    builder.RegisterService(auth_.get());
    builder.RegisterService(sites_.get());
    builder.RegisterService(public_.get());
    builder.RegisterService(user_.get());
    builder.RegisterService(devices_.get());
    server_ = builder.BuildAndStart();
    // On failure the parts already built stay owned by their members and are released with the
    // object.
    if (!server_ || port_ == 0)
        throw std::runtime_error("cannot listen on " + address);
    log_->info(QStringLiteral("listening on %1:%2 (%3), data file %4")
                   .arg(options_.host)
                   .arg(port_)
                   .arg(tls ? QStringLiteral("TLS") : QStringLiteral("plaintext"), options_.dataFile));
}

// Blocks until shutdown is called from another thread; it returns at once if start never
// succeeded.
void DevBackendServer::wait() {
    if (server_)
        server_->Wait();
}

void DevBackendServer::shutdown() {
    if (!server_)
        return;
    server_->Shutdown();
    // Resetting server_ makes any later shutdown or wait call do nothing.
    server_.reset();
    log_->info(QStringLiteral("stopped"));
}

} // namespace tavo::devbackend
