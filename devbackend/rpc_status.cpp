/*
 * Builds failed gRPC statuses in the rich error model and runs RPC handlers behind a guard.
 * error() fills a google.rpc.Status with the code and message, then adds details in a fixed order:
 * a zh-CN LocalizedMessage, an ErrorInfo carrying the reason under kDomain, and then any extra
 * details. The extra details come from retryInfo, badRequest and resourceInfo. guarded() first
 * hands the call's metadata to the optional call sink. It then runs the handler and turns any
 * std::exception into an INTERNAL status.
 */
#include "rpc_status.h"

#include "backend_core.h"
#include "backend_log.h"

#include "google/rpc/error_details.pb.h"
#include "google/rpc/status.pb.h"

#include <exception>

namespace tavo::devbackend {

namespace {

// PackFrom stores the message's type URL next to its bytes, so clients can pick each detail out by
// type.
google::protobuf::Any pack(const google::protobuf::Message& message) {
    google::protobuf::Any any;
    any.PackFrom(message);
    return any;
}

} // namespace

grpc::Status RpcStatus::error(grpc::StatusCode code, const char* reason, const std::string& message,
                              const QString& localizedMessage, std::vector<google::protobuf::Any> extra) {
    google::rpc::Status status;
    // The same code goes into the packed status and into the grpc::Status returned below, so both
    // layers report the same code.
    status.set_code(static_cast<int>(code));
    status.set_message(message);

    google::rpc::LocalizedMessage localized;
    // The locale is fixed, so the localized text is expected to be Chinese whatever the client's
    // own locale is.
    localized.set_locale("zh-CN");
    localized.set_message(localizedMessage.toStdString());
    *status.add_details() = pack(localized);

    google::rpc::ErrorInfo info;
    info.set_reason(reason);
    info.set_domain(kDomain);
    *status.add_details() = pack(info);

    // `extra` is taken by value, so each Any is moved rather than copied and keeps the order the
    // caller gave, after the two standard details.
    for (google::protobuf::Any& detail : extra)
        *status.add_details() = std::move(detail);
    // The serialized google.rpc.Status goes in as the error details, which gRPC sends alongside
    // the plain code and message.
    return grpc::Status(code, message, status.SerializeAsString());
}

google::protobuf::Any RpcStatus::retryInfo(std::chrono::seconds delay) {
    google::rpc::RetryInfo info;
    // Only whole seconds are set; the nanos part of the delay stays zero.
    info.mutable_retry_delay()->set_seconds(delay.count());
    return pack(info);
}

google::protobuf::Any RpcStatus::badRequest(const char* field, const QString& description) {
    google::rpc::BadRequest request;
    // Each call adds one violation, so each invalid field becomes its own BadRequest detail.
    auto* violation = request.add_field_violations();
    violation->set_field(field);
    violation->set_description(description.toStdString());
    return pack(request);
}

google::protobuf::Any RpcStatus::resourceInfo(const char* type, const QString& name, const QString& description) {
    google::rpc::ResourceInfo info;
    info.set_resource_type(type);
    info.set_resource_name(name.toStdString());
    info.set_description(description.toStdString());
    return pack(info);
}

grpc::Status RpcStatus::guarded(const BackendCore& core, const grpc::ServerContext* context, const char* method,
                                const std::function<grpc::Status()>& handler) {
    // The sink sees the metadata before the handler runs, so it is reported even when the handler
    // fails or throws.
    if (core.options.callSink) {
        DevBackendOptions::Metadata metadata;
        // Metadata keys and values are not null-terminated, so each string is copied by pointer
        // and size.
        for (const auto& [key, value] : context->client_metadata())
            metadata.emplace_back(std::string(key.data(), key.size()), std::string(value.data(), value.size()));
        core.options.callSink(method, metadata);
    }
    try {
        return handler();
    } catch (const std::exception& e) {
        // The exception text goes only to the log; the client gets the generic message below.
        core.log.warning(QStringLiteral("%1 failed: %2").arg(QLatin1String(method), QString::fromLocal8Bit(e.what())));
        return error(grpc::StatusCode::INTERNAL, "INTERNAL", "internal error",
                     QStringLiteral("服务内部错误，请稍后重试"));
    }
}

} // namespace tavo::devbackend
