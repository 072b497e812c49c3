#pragma once

#include "dev_backend_options.h"

namespace tavo::devbackend {

class BackendLog;
class BackendStore;
class OcservPasswordFile;
class OtpService;
class SessionGuard;
class TokenService;

// The parts the five services share; owned by DevBackendServer.
struct BackendCore {
    const DevBackendOptions& options;
    BackendLog& log;
    BackendStore& store;
    TokenService& tokens;
    OtpService& otp;
    SessionGuard& guard;
    OcservPasswordFile* ocserv; // null without --ocserv-passwd
};

} // namespace tavo::devbackend
