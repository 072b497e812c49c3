/*
 * Turns a GrpcError into a GrpcException with a code, a user-facing message and a details text.
 * toGrpcException takes the code from the numeric status, using the message text instead for OK
 * and UNKNOWN. The message is a LocalizedMessage from the error details if present, else the
 * trimmed server message or the status name. _parseErrorDetails decodes the serialized
 * google.rpc.Status, _unwrapAny unpacks each Any into a known detail type, and _render writes text
 * lines that _buildDetails joins with the remaining trailers.
 */
#include "core/network/grpc/mappers/grpc_error_mapper.h"

#include "google/rpc/error_details.pb.h"
#include "google/rpc/status.pb.h"

#include <google/protobuf/any.pb.h>

#include <QStringList>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace tavo {

namespace {

using google::protobuf::Any;
using google::protobuf::Message;

// Indexed by the numeric gRPC status code, 0 to 16.
constexpr std::array<const char*, 17> kStatusNames = {
    "OK",        "CANCELLED",       "UNKNOWN",           "INVALID_ARGUMENT",   "DEADLINE_EXCEEDED",
    "NOT_FOUND", "ALREADY_EXISTS",  "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
    "ABORTED",   "OUT_OF_RANGE",    "UNIMPLEMENTED",     "INTERNAL",           "UNAVAILABLE",
    "DATA_LOSS", "UNAUTHENTICATED",
};

// Tested in this order against the lower-cased message.
constexpr std::array<const char*, 15> kTransportMarkers = {
    "http/2 error",
    "connection error",
    "connection is being forcefully terminated",
    "handshake error",
    "timed out",
    "timeout",
    "connection refused",
    "refused",
    "no route to host",
    "network is unreachable",
    "connection reset",
    "socketexception",
    "failed host lookup",
    "no address associated",
    "error connecting",
};

// Type URL ending of an Any packed inside another Any.
constexpr std::string_view kAnySuffix = "/google.protobuf.Any";
constexpr const char* kDetailsTrailer = "grpc-status-details-bin";

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Protobuf strings are taken as UTF-8.
QString qs(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The recognised detail types, by the end of their type URL.
template <typename T>
std::unique_ptr<Message> makeDetail() {
    return std::make_unique<T>();
}

// Pairs a type URL ending, such as "/google.rpc.ErrorInfo", with a factory for an empty message of
// that type.
struct KnownType {
    std::string_view suffix;
    std::unique_ptr<Message> (*make)();
};

// Searched front to back; the first entry whose suffix ends the URL decodes it.
constexpr std::array<KnownType, 10> kKnownTypes = {{
    {"/google.rpc.LocalizedMessage", &makeDetail<google::rpc::LocalizedMessage>},
    {"/google.rpc.ErrorInfo", &makeDetail<google::rpc::ErrorInfo>},
    {"/google.rpc.DebugInfo", &makeDetail<google::rpc::DebugInfo>},
    {"/google.rpc.BadRequest", &makeDetail<google::rpc::BadRequest>},
    {"/google.rpc.PreconditionFailure", &makeDetail<google::rpc::PreconditionFailure>},
    {"/google.rpc.QuotaFailure", &makeDetail<google::rpc::QuotaFailure>},
    {"/google.rpc.RetryInfo", &makeDetail<google::rpc::RetryInfo>},
    {"/google.rpc.ResourceInfo", &makeDetail<google::rpc::ResourceInfo>},
    {"/google.rpc.RequestInfo", &makeDetail<google::rpc::RequestInfo>},
    {"/google.rpc.Help", &makeDetail<google::rpc::Help>},
}};

std::unique_ptr<Message> copyOf(const Message& message) {
    std::unique_ptr<Message> copy(message.New());
    copy->CopyFrom(message);
    return copy;
}

// "{key: value, key: value}"; map keys sorted so that the text is stable.
QString mapText(const google::protobuf::Map<std::string, std::string>& map) {
    // Sorting pairs orders by key, then value: {b: 1, a: 2} becomes "{a: 2, b: 1}".
    std::vector<std::pair<std::string, std::string>> entries(map.begin(), map.end());
    std::sort(entries.begin(), entries.end());
    QStringList parts;
    for (const auto& [key, value] : entries)
        parts << qs(key) + QStringLiteral(": ") + qs(value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Every rendered piece ends with a newline; the last one is trimmed away in _parseErrorDetails.
void line(QString& buffer, const QString& text) {
    buffer += text;
    buffer += QLatin1Char('\n');
}

void renderErrorInfo(const google::rpc::ErrorInfo& info, QString& buffer) {
    if (!info.reason().empty())
        line(buffer, QStringLiteral("ErrorInfo.reason: ") + qs(info.reason()));
    if (!info.domain().empty())
        line(buffer, QStringLiteral("ErrorInfo.domain: ") + qs(info.domain()));
    if (!info.metadata().empty())
        line(buffer, QStringLiteral("ErrorInfo.metadata: ") + mapText(info.metadata()));
}

void renderDebugInfo(const google::rpc::DebugInfo& info, QString& buffer) {
    if (!info.detail().empty())
        line(buffer, QStringLiteral("DebugInfo: ") + qs(info.detail()));
    if (info.stack_entries_size() == 0)
        return;
    QStringList entries;
    for (const auto& entry : info.stack_entries())
        entries << qs(entry);
    // Entries are joined with newlines, so this one line may span several.
    line(buffer, QStringLiteral("StackEntries: ") + entries.join(QLatin1Char('\n')));
}

void renderBadRequest(const google::rpc::BadRequest& request, QString& buffer) {
    for (const auto& violation : request.field_violations())
        line(buffer, QStringLiteral("BadRequest: ") + qs(violation.field()) + QStringLiteral(" - ") +
                         qs(violation.description()));
}

void renderPreconditionFailure(const google::rpc::PreconditionFailure& failure, QString& buffer) {
    for (const auto& violation : failure.violations())
        line(buffer, QStringLiteral("PreconditionFailure: ") + qs(violation.type()) + QStringLiteral(" - ") +
                         qs(violation.subject()) + QStringLiteral(": ") + qs(violation.description()));
}

void renderQuotaFailure(const google::rpc::QuotaFailure& failure, QString& buffer) {
    for (const auto& violation : failure.violations())
        line(buffer, QStringLiteral("QuotaFailure: ") + qs(violation.subject()) + QStringLiteral(" - ") +
                         qs(violation.description()));
}

void renderRetryInfo(const google::rpc::RetryInfo& info, QString& buffer) {
    // Only whole seconds of retry_delay are printed: a delay of 2.5 s reads "retry after 2s".
    line(buffer, QStringLiteral("RetryInfo: retry after %1s").arg(info.retry_delay().seconds()));
}

void renderResourceInfo(const google::rpc::ResourceInfo& info, QString& buffer) {
    line(buffer, QStringLiteral("ResourceInfo: ") + qs(info.resource_type()) + QLatin1Char('/') +
                     qs(info.resource_name()) + QStringLiteral(" - ") + qs(info.description()));
}

void renderRequestInfo(const google::rpc::RequestInfo& info, QString& buffer) {
    line(buffer, QStringLiteral("RequestInfo: ") + qs(info.request_id()));
}

void renderHelp(const google::rpc::Help& help, QString& buffer) {
    for (const auto& link : help.links())
        line(buffer, QStringLiteral("Help: ") + qs(link.description()) + QStringLiteral(" - ") + qs(link.url()));
}

} // namespace

QString GrpcExceptionMapper::statusName(int code) {
    // Codes outside 0 to 16, e.g. -1 or 99, map to "UNKNOWN".
    if (code < 0 || code >= static_cast<int>(kStatusNames.size()))
        return QStringLiteral("UNKNOWN");
    return QString::fromLatin1(kStatusNames[static_cast<size_t>(code)]);
}

GrpcException GrpcExceptionMapper::toGrpcException(const GrpcError& error, const QString& stackTrace) const {
    const QString name = statusName(error.code);
    // A message of only spaces counts as none, and the status name stands in, e.g. "NOT_FOUND" for
    // code 5.
    const QString serverMessage = error.message.value_or(QString()).trimmed();
    const QString effectiveMessage = serverMessage.isEmpty() ? name : serverMessage;
    const ParsedErrorDetails parsed = _parseErrorDetails(error.details);
    const QString details = _buildDetails(name, error.trailers, parsed.detailsText);

    // For code 2 the message decides: "Connection refused" matches a transport marker and yields
    // UNAVAILABLE, while "Boom" becomes the code itself. For code 0 the message is the code, and
    // any other code keeps its status name.
    QString code = name;
    if (error.code == 2 && _looksLikeTransportOrNetworkIssue(effectiveMessage))
        code = QStringLiteral("UNAVAILABLE");
    else if (error.code == 0 || error.code == 2)
        code = effectiveMessage;

    // A non-empty LocalizedMessage overrides the server's message but not the code chosen above.
    const QString message = parsed.localizedMessage.value_or(effectiveMessage);
    std::optional<QString> trace;
    if (!stackTrace.isEmpty())
        trace = stackTrace;
    return GrpcException(code, message, details, trace);
}

GrpcExceptionMapper::ParsedErrorDetails GrpcExceptionMapper::_parseErrorDetails(const QByteArray& serializedStatus) {
    // An empty, unparsable or detail-less status gives a default ParsedErrorDetails.
    if (serializedStatus.isEmpty())
        return {};
    google::rpc::Status status;
    if (!status.ParseFromArray(serializedStatus.constData(), static_cast<int>(serializedStatus.size())))
        return {};
    if (status.details_size() == 0)
        return {};

    ParsedErrorDetails parsed;
    QString buffer;
    for (const Any& entry : status.details()) {
        const std::unique_ptr<Message> detail = _unwrapAny(entry);
        _render(*detail, parsed, buffer);
    }
    // detailsText stays unset when no detail produced text, as when only a LocalizedMessage was
    // sent.
    const QString text = buffer.trimmed();
    if (!text.isEmpty())
        parsed.detailsText = text;
    return parsed;
}

std::unique_ptr<Message> GrpcExceptionMapper::_unwrapAny(const Message& message) {
    // Anything that is not an Any comes back as a copy for _render to match by type.
    const auto* packed = dynamic_cast<const Any*>(&message);
    if (packed == nullptr)
        return copyOf(message);

    // Nested Any is unwrapped in a loop rather than by recursion, so deep nesting costs no stack.
    Any current = *packed;
    // Example: an Any of type x/google.protobuf.Any holding an Any of type x/google.rpc.ErrorInfo
    // is peeled once, leaving the ErrorInfo's Any.
    while (endsWith(current.type_url(), kAnySuffix)) {
        Any inner;
        // An unparsable inner payload stops the unwrapping; the still-packed Any is returned and
        // later skipped by _render.
        if (!inner.ParseFromString(current.value()))
            return copyOf(current);
        current = std::move(inner);
    }
    for (const KnownType& known : kKnownTypes) {
        if (!endsWith(current.type_url(), known.suffix))
            continue;
        std::unique_ptr<Message> decoded = known.make();
        // A matching type whose bytes fail to parse ends the search; the packed Any comes back
        // unchanged.
        if (!decoded->ParseFromString(current.value()))
            break;
        return decoded;
    }
    return copyOf(current);
}

void GrpcExceptionMapper::_render(const Message& detail, ParsedErrorDetails& parsed, QString& buffer) {
    // Dispatches by the message's actual type. Each LocalizedMessage with text replaces any
    // earlier one, so the last wins, and it goes to localizedMessage rather than the buffer.
    if (const auto* localized = dynamic_cast<const google::rpc::LocalizedMessage*>(&detail)) {
        if (!localized->message().empty())
            parsed.localizedMessage = qs(localized->message());
    } else if (const auto* info = dynamic_cast<const google::rpc::ErrorInfo*>(&detail)) {
        renderErrorInfo(*info, buffer);
    } else if (const auto* debug = dynamic_cast<const google::rpc::DebugInfo*>(&detail)) {
        renderDebugInfo(*debug, buffer);
    } else if (const auto* badRequest = dynamic_cast<const google::rpc::BadRequest*>(&detail)) {
        renderBadRequest(*badRequest, buffer);
    } else if (const auto* precondition = dynamic_cast<const google::rpc::PreconditionFailure*>(&detail)) {
        renderPreconditionFailure(*precondition, buffer);
    } else if (const auto* quota = dynamic_cast<const google::rpc::QuotaFailure*>(&detail)) {
        renderQuotaFailure(*quota, buffer);
    } else if (const auto* retry = dynamic_cast<const google::rpc::RetryInfo*>(&detail)) {
        renderRetryInfo(*retry, buffer);
    } else if (const auto* resource = dynamic_cast<const google::rpc::ResourceInfo*>(&detail)) {
        renderResourceInfo(*resource, buffer);
    } else if (const auto* request = dynamic_cast<const google::rpc::RequestInfo*>(&detail)) {
        renderRequestInfo(*request, buffer);
    } else if (const auto* help = dynamic_cast<const google::rpc::Help*>(&detail)) {
        renderHelp(*help, buffer);
    }
    // Anything else (unknown types, undecodable packed messages) is skipped.
}

QString GrpcExceptionMapper::_buildDetails(const QString& statusName, const QList<QPair<QString, QString>>& trailers,
                                           const std::optional<QString>& detailsText) {
    // Yields e.g. "gRPC NOT_FOUND", then the rendered details on the next line, then "trailers:
    // {k: v, ...}" when any trailers remain.
    QString details = QStringLiteral("gRPC ") + statusName;
    if (detailsText && !detailsText->isEmpty())
        details += QLatin1Char('\n') + *detailsText;

    QStringList shown;
    for (const auto& [key, value] : trailers) {
        // This trailer carries the serialized status already decoded into detailsText, so it is
        // left out.
        if (key == QLatin1String(kDetailsTrailer))
            continue;
        shown << key + QStringLiteral(": ") + value;
    }
    if (!shown.isEmpty())
        details += QStringLiteral("\ntrailers: {") + shown.join(QStringLiteral(", ")) + QLatin1Char('}');
    return details;
}

bool GrpcExceptionMapper::_looksLikeTransportOrNetworkIssue(const QString& text) {
    // A case-insensitive substring test: "Failed host lookup: x" contains "failed host lookup" and
    // matches.
    const QString lower = text.toLower();
    return std::any_of(kTransportMarkers.begin(), kTransportMarkers.end(),
                       [&lower](const char* marker) { return lower.contains(QLatin1String(marker)); });
}

} // namespace tavo
