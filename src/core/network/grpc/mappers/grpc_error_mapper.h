#pragma once

#include "shared/exceptions/grpc_error.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace google::protobuf {
class Message;
}

namespace tavo {

// Turns a failed backend call into the app's GrpcException: a code the message resolution
// understands, a message fit to show (the server's LocalizedMessage when it sent one) and a
// diagnostic details text built from the google.rpc error details and the trailers. Transport
// failures that the client library reports as UNKNOWN are re-labelled UNAVAILABLE.
class GrpcExceptionMapper final : public GrpcErrorMapper {
public:
    GrpcException toGrpcException(const GrpcError& error, const QString& stackTrace) const override;

    // "OK" … "UNAUTHENTICATED"; any code outside 0–16 reads "UNKNOWN".
    static QString statusName(int code);

private:
    // (Not `_ParsedErrorDetails`: an underscore followed by a capital is reserved in C++.)
    struct ParsedErrorDetails {
        std::optional<QString> localizedMessage;
        std::optional<QString> detailsText;
    };

    static ParsedErrorDetails _parseErrorDetails(const QByteArray& serializedStatus);
    // A packed google.protobuf.Any of a known type comes back decoded into that type (nested
    // Any unwrapped to any depth); anything else comes back unchanged.
    static std::unique_ptr<google::protobuf::Message> _unwrapAny(const google::protobuf::Message& message);
    static void _render(const google::protobuf::Message& detail, ParsedErrorDetails& parsed, QString& buffer);
    static QString _buildDetails(const QString& statusName, const QList<QPair<QString, QString>>& trailers,
                                 const std::optional<QString>& detailsText);
    static bool _looksLikeTransportOrNetworkIssue(const QString& text);
};

} // namespace tavo
