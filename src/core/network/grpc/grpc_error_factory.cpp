#include "core/network/grpc/grpc_error_factory.h"

#include <string_view>

namespace tavo {

namespace {

QByteArray bytes(grpc::string_ref ref) {
    return QByteArray(ref.data(), static_cast<qsizetype>(ref.size()));
}

bool isBinaryKey(grpc::string_ref key) {
    static constexpr std::string_view kSuffix = "-bin";
    return key.size() >= kSuffix.size() &&
           std::string_view(key.data() + key.size() - kSuffix.size(), kSuffix.size()) == kSuffix;
}

} // namespace

GrpcError GrpcErrorFactory::fromStatus(const grpc::Status& status, const Trailers& trailers) {
    GrpcError error;
    error.code = static_cast<int>(status.error_code());
    if (!status.error_message().empty())
        error.message = QString::fromStdString(status.error_message());
    error.details = QByteArray::fromStdString(status.error_details());

    // The C++ library hands trailers over as a map ordered by key (values of one key keep the
    // order they arrived in); the order across different keys is not available from it.
    for (const auto& [key, value] : trailers) {
        const QString name = QString::fromLatin1(bytes(key));
        const QByteArray raw = bytes(value);
        const QString text = isBinaryKey(key) ? QString::fromLatin1(raw.toBase64()) : QString::fromUtf8(raw);
        error.trailers.append({name, text});
    }
    return error;
}

GrpcError GrpcErrorFactory::fromStatus(const grpc::Status& status, const grpc::ClientContext& context) {
    return fromStatus(status, context.GetServerTrailingMetadata());
}

} // namespace tavo
