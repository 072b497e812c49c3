/*
 * Both RPCs run inside RpcStatus::guarded under their full method name and first admit the caller
 * through core_.guard, which must find a trusted device. Each then reads the store's accessible
 * site/endpoint pairs for the admitted user. Listing copies every pair into the response. Issuing
 * looks for the requested endpoint among those pairs and draws a random user name and password. It
 * records them in the ocserv file and the credential sink when either is configured. It then
 * returns them with the expiry and the site's traffic limits.
 */
#include "network_site_service_impl.h"

#include "backend_log.h"
#include "backend_store.h"
#include "ocserv_password_file.h"
#include "proto_time.h"
#include "random_text.h"
#include "rpc_status.h"
#include "session_guard.h"

namespace tavo::devbackend {

namespace {

// User names come out as "otc_" plus 12 characters, 16 in all. Passwords are 24 characters drawn
// from RandomText's 36-symbol alphabet.
constexpr int kUsernameLength = 12;
constexpr int kPasswordLength = 24;

} // namespace

NetworkSiteServiceImpl::NetworkSiteServiceImpl(BackendCore& core) : core_(core) {}

grpc::Status NetworkSiteServiceImpl::ListAccessibleSites(grpc::ServerContext* context,
                                                         const connection::ListAccessibleSitesRequest*,
                                                         connection::ListAccessibleSitesResponse* response) {
    return RpcStatus::guarded(core_, context, "/connection.NetworkSiteService/ListAccessibleSites", [&] {
        const SessionGuard::Admission admission = core_.guard.admit(*context, SessionGuard::Need::trustedDevice);
        // A refused admission's status goes back to the caller unchanged, and the response stays
        // empty.
        if (!admission.admitted())
            return admission.status;
        // There is one entry per pair, so a site with three endpoints appears three times with the
        // same site fields.
        for (const auto& [site, endpoint] : core_.store.accessibleEndpoints(admission.user)) {
            connection::NetworkSiteEndpoint* entry = response->add_sites();
            entry->set_site_id(site.siteId.toStdString());
            entry->set_site_name(site.siteName.toStdString());
            entry->set_region(site.region.toStdString());
            entry->set_location(site.location.toStdString());
            entry->set_endpoint_id(endpoint.endpointId.toStdString());
            entry->set_endpoint_address(endpoint.address.toStdString());
            entry->set_endpoint_port(endpoint.port);
            entry->set_protocol(endpoint.protocol.toStdString());
            entry->set_label(endpoint.label.toStdString());
        }
        return grpc::Status::OK;
    });
}

grpc::Status NetworkSiteServiceImpl::IssueOneTimeCredential(grpc::ServerContext* context,
                                                            const connection::IssueOneTimeCredentialRequest* request,
                                                            connection::IssueOneTimeCredentialResponse* response) {
    return RpcStatus::guarded(core_, context, "/connection.NetworkSiteService/IssueOneTimeCredential", [&] {
        const SessionGuard::Admission admission = core_.guard.admit(*context, SessionGuard::Need::trustedDevice);
        if (!admission.admitted())
            return admission.status;
        // The value is trimmed first, so " e1 " matches "e1". A value of only spaces becomes empty
        // and gets INVALID_ARGUMENT.
        const QString endpointId = QString::fromStdString(request->endpoint_id()).trimmed();
        if (endpointId.isEmpty())
            return RpcStatus::error(grpc::StatusCode::INVALID_ARGUMENT, "ENDPOINT_ID_MISSING", "endpoint_id required",
                                    QStringLiteral("请选择接入点"),
                                    {RpcStatus::badRequest("endpoint_id", QStringLiteral("不能为空"))});

        // Only endpoints this user may reach are searched, so an endpoint that exists under a site
        // outside the user's reach ends in the same NOT_FOUND as one that does not exist.
        for (const auto& [site, endpoint] : core_.store.accessibleEndpoints(admission.user)) {
            if (endpoint.endpointId != endpointId)
                continue;
            const QString username = QStringLiteral("otc_") + RandomText::alphanumeric(kUsernameLength);
            const QString password = RandomText::alphanumeric(kPasswordLength);
            const QDateTime expiresAt = QDateTime::currentDateTimeUtc().addMSecs(core_.options.credentialTtl.count());
            // The ocserv file is null when no password file was configured. Its add throws
            // std::runtime_error when the file cannot be written, before the sink runs and before
            // any response field is set.
            if (core_.ocserv)
                core_.ocserv->add(username, password, expiresAt);
            if (core_.options.credentialSink)
                core_.options.credentialSink(username, password);

            response->set_site_id(site.siteId.toStdString());
            response->set_site_name(site.siteName.toStdString());
            response->set_endpoint_address(endpoint.address.toStdString());
            response->set_endpoint_port(endpoint.port);
            response->set_protocol(endpoint.protocol.toStdString());
            response->set_label(endpoint.label.toStdString());
            response->set_username(username.toStdString());
            response->set_one_time_password(password.toStdString());
            ProtoTime::fill(response->mutable_expires_at(), expiresAt);
            response->set_period_traffic_limit_enabled(site.periodTrafficLimitEnabled);
            response->set_period_traffic_limit_bytes(static_cast<quint64>(site.periodTrafficLimitBytes));
            response->set_traffic_period(site.trafficPeriod.toStdString());
            // Logs the credential's user name, the account, the endpoint id, address:port and the
            // ISO expiry, but never the password.
            core_.log.info(QStringLiteral("one-time credential %1 issued to %2 for %3 (%4:%5), valid until %6")
                               .arg(username, admission.user.username, endpointId, endpoint.address)
                               .arg(endpoint.port)
                               .arg(expiresAt.toString(Qt::ISODate)));
            return grpc::Status::OK;
        }
        // Reached when no accessible pair had this endpoint id.
        return RpcStatus::error(grpc::StatusCode::NOT_FOUND, "ENDPOINT_NOT_FOUND", "no such endpoint for this account",
                                QStringLiteral("接入点不存在或无权访问"),
                                {RpcStatus::resourceInfo("endpoint", endpointId, QStringLiteral("not accessible"))});
    });
}

} // namespace tavo::devbackend
