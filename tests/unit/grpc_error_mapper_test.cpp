/*
 * Tests for GrpcExceptionMapper, which turns a GrpcError (numeric status, optional message,
 * trailers and serialized google.rpc.Status bytes) into a GrpcException. The helpers build inputs:
 * pack wraps a protobuf message in Any, statusWith serializes a Status holding those Any details,
 * and errorOf fills a GrpcError. The tests cover status-code names and how the code and message
 * are chosen, including relabeling status 2 as UNAVAILABLE when its message holds a transport
 * marker. They also cover how each google.rpc detail type is rendered under a leading "gRPC
 * <STATUS>" line, and that an empty stack trace is left out.
 */
#include "core/network/grpc/mappers/grpc_error_mapper.h"

#include "google/rpc/error_details.pb.h"
#include "google/rpc/status.pb.h"

#include <google/protobuf/any.pb.h>
#include <google/protobuf/duration.pb.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tavo {
namespace {

using google::protobuf::Any;
using google::protobuf::Message;
using Trailers = QList<QPair<QString, QString>>;

// PackFrom stores the type URL along with the serialized bytes, so the mapper can recognise the
// detail type when it unpacks.
Any pack(const Message& message) {
    Any any;
    any.PackFrom(message);
    return any;
}

// The serialized google.rpc.Status the server puts in "grpc-status-details-bin".
QByteArray statusWith(int code, const std::vector<Any>& details) {
    google::rpc::Status status;
    status.set_code(code);
    for (const Any& detail : details)
        *status.add_details() = detail;
    return QByteArray::fromStdString(status.SerializeAsString());
}

// The defaults leave trailers and details bytes empty, which matches a failure that carries no
// server metadata.
GrpcError errorOf(int code, std::optional<QString> message, Trailers trailers = {}, QByteArray details = {}) {
    GrpcError error;
    error.code = code;
    error.message = std::move(message);
    error.trailers = std::move(trailers);
    error.details = std::move(details);
    return error;
}

// The locale is always zh-CN here. The cases expect a non-empty localized message to replace the
// transport message in the exception.
google::rpc::LocalizedMessage localized(const std::string& text) {
    google::rpc::LocalizedMessage message;
    message.set_locale("zh-CN");
    message.set_message(text);
    return message;
}

// An ErrorInfo with an empty reason and no domain renders no line, and the nothing-rendered test
// relies on that.
google::rpc::ErrorInfo errorInfo(const std::string& reason, const std::string& domain = {}) {
    google::rpc::ErrorInfo info;
    info.set_reason(reason);
    info.set_domain(domain);
    return info;
}

// Codes 0 through 16 map to the canonical gRPC names. 17 and any out-of-range value, negatives
// included, fall back to UNKNOWN, so statusName has a name for every int.
TEST(GrpcExceptionMapperTest, NamesEveryStatusCode) {
    const std::vector<std::pair<int, QString>> cases = {
        {0, "OK"},
        {1, "CANCELLED"},
        {2, "UNKNOWN"},
        {3, "INVALID_ARGUMENT"},
        {4, "DEADLINE_EXCEEDED"},
        {5, "NOT_FOUND"},
        {6, "ALREADY_EXISTS"},
        {7, "PERMISSION_DENIED"},
        {8, "RESOURCE_EXHAUSTED"},
        {9, "FAILED_PRECONDITION"},
        {10, "ABORTED"},
        {11, "OUT_OF_RANGE"},
        {12, "UNIMPLEMENTED"},
        {13, "INTERNAL"},
        {14, "UNAVAILABLE"},
        {15, "DATA_LOSS"},
        {16, "UNAUTHENTICATED"},
        {17, "UNKNOWN"},
        {-1, "UNKNOWN"},
        {99, "UNKNOWN"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(GrpcExceptionMapper::statusName(code), name) << code;
}

// One GrpcError with the code, message and full details text expected from the mapper.
struct MappingCase {
    const char* label;
    GrpcError error;
    QString code;
    QString message;
    QString details;
};

// Rules these cases fix: messages are trimmed; trailers form one "trailers: {k: v, ...}" line in
// their original order, without grpc-status-details-bin, and with no line if only that trailer
// exists; status 0, or status 2 without a marker, uses its trimmed message as the code; a missing
// or blank message becomes the code; markers relabel only status 2; the last non-empty localized
// message wins. The details line keeps the original status, such as "gRPC UNKNOWN" after
// relabeling.
TEST(GrpcExceptionMapperTest, MapsCodeMessageAndDetails) {
    const QString chinese = QStringLiteral("登录已过期，请重新登录");
    const std::vector<MappingCase> cases = {
        {"padded message, trailers except the details trailer",
         errorOf(14, QStringLiteral("  server is down \n"),
                 {{"x-request-id", "r-1"}, {"grpc-status-details-bin", "AAAA"}, {"server", "dev"}}),
         "UNAVAILABLE", "server is down", "gRPC UNAVAILABLE\ntrailers: {x-request-id: r-1, server: dev}"},
        {"only the details trailer: no trailers line",
         errorOf(14, QStringLiteral("down"), {{"grpc-status-details-bin", "AAAA"}}), "UNAVAILABLE", "down",
         "gRPC UNAVAILABLE"},
        {"status 2 with a transport marker in any letter case",
         errorOf(2, QStringLiteral("Connection REFUSED by 127.0.0.1")), "UNAVAILABLE",
         "Connection REFUSED by 127.0.0.1", "gRPC UNKNOWN"},
        {"status 2 with an upper-case business word", errorOf(2, QStringLiteral("ACCOUNT_LOCKED")), "ACCOUNT_LOCKED",
         "ACCOUNT_LOCKED", "gRPC UNKNOWN"},
        {"status 2 without a message", errorOf(2, std::nullopt), "UNKNOWN", "UNKNOWN", "gRPC UNKNOWN"},
        {"status 2 with a blank message", errorOf(2, QStringLiteral("   ")), "UNKNOWN", "UNKNOWN", "gRPC UNKNOWN"},
        {"status 0 hands its message on as the code", errorOf(0, QStringLiteral(" QUOTA_USED ")), "QUOTA_USED",
         "QUOTA_USED", "gRPC OK"},
        {"status 0 without a message", errorOf(0, std::nullopt), "OK", "OK", "gRPC OK"},
        {"a transport marker under another status keeps the status name",
         errorOf(4, QStringLiteral("Deadline timeout")), "DEADLINE_EXCEEDED", "Deadline timeout",
         "gRPC DEADLINE_EXCEEDED"},
        {"an unknown status code", errorOf(42, QStringLiteral("odd")), "UNKNOWN", "odd", "gRPC UNKNOWN"},
        {"localized message and reason",
         errorOf(16, QStringLiteral("token expired"), {{"x-request-id", "r-2"}},
                 statusWith(16, {pack(localized(chinese.toStdString())), pack(errorInfo("TOKEN_EXPIRED"))})),
         "UNAUTHENTICATED", chinese,
         "gRPC UNAUTHENTICATED\nErrorInfo.reason: TOKEN_EXPIRED\ntrailers: {x-request-id: r-2}"},
        {"the later non-empty localized message wins",
         errorOf(7, QStringLiteral("denied"), {},
                 statusWith(7, {pack(localized("第一条")), pack(localized("第二条")), pack(localized(""))})),
         "PERMISSION_DENIED", QStringLiteral("第二条"), "gRPC PERMISSION_DENIED"},
        {"a transport failure with a localized message",
         errorOf(2, QStringLiteral("Connection reset by peer"), {}, statusWith(2, {pack(localized("网络中断"))})),
         "UNAVAILABLE", QStringLiteral("网络中断"), "gRPC UNKNOWN"},
        {"undecodable details bytes are ignored",
         errorOf(13, QStringLiteral("boom"), {}, QByteArray("\xff\xff\xff", 3)), "INTERNAL", "boom", "gRPC INTERNAL"},
    };
    const GrpcExceptionMapper mapper;
    for (const MappingCase& c : cases) {
        // The caller-supplied stack text is passed through unchanged into stackTrace.
        const GrpcException exception = mapper.toGrpcException(c.error, QStringLiteral("#0 caller"));
        EXPECT_EQ(exception.code(), c.code) << c.label;
        EXPECT_EQ(exception.message(), c.message) << c.label;
        EXPECT_EQ(exception.details(), std::optional<QString>(c.details)) << c.label;
        EXPECT_EQ(exception.stackTrace(), std::optional<QString>(QStringLiteral("#0 caller"))) << c.label;
    }
}

// Each marker is upper-cased and embedded in other text, so matching must be a case-insensitive
// substring search. For example, status 2 with "call failed: TIMED OUT (errno 111)" becomes
// UNAVAILABLE.
TEST(GrpcExceptionMapperTest, EveryTransportMarkerRelabelsStatusTwo) {
    const std::vector<QString> markers = {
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
    const GrpcExceptionMapper mapper;
    for (const QString& marker : markers) {
        const QString message = QStringLiteral("call failed: ") + marker.toUpper() + QStringLiteral(" (errno 111)");
        EXPECT_EQ(mapper.toGrpcException(errorOf(2, message), {}).code(), QStringLiteral("UNAVAILABLE"))
            << marker.toStdString();
    }
    // With no marker, status 2 takes its message as the code even when it has spaces and lower
    // case, so "disk full" becomes the code.
    EXPECT_EQ(mapper.toGrpcException(errorOf(2, QStringLiteral("disk full")), {}).code(), QStringLiteral("disk full"));
}

// One set of Any details with the text the mapper should render for it.
struct DetailCase {
    const char* label;
    std::vector<Any> details;
    QString text; // the rendered details text, without the "gRPC INTERNAL" status line
};

// Expected formats: ErrorInfo metadata appears sorted by key; the ResourceInfo owner and
// RequestInfo serving data are left out; RetryInfo shows whole seconds only, so 30 s plus
// 900000000 ns renders as 30s; an Any nested inside an Any is unwrapped; a LocalizedMessage adds
// no line; an unrelated Duration, or an Any whose bytes fail to parse, is skipped without dropping
// later details.
std::vector<DetailCase> detailCases() {
    google::rpc::ErrorInfo fullInfo = errorInfo("QUOTA", "tavo.test");
    (*fullInfo.mutable_metadata())["zone"] = "cn";
    (*fullInfo.mutable_metadata())["limit"] = "10";

    google::rpc::DebugInfo debug;
    debug.set_detail("null pointer");
    debug.add_stack_entries("frame 1");
    debug.add_stack_entries("frame 2");
    google::rpc::DebugInfo stackOnly;
    stackOnly.add_stack_entries("only frame");

    google::rpc::BadRequest badRequest;
    auto* v1 = badRequest.add_field_violations();
    v1->set_field("phone");
    v1->set_description("too short");
    auto* v2 = badRequest.add_field_violations();
    v2->set_field("email");
    v2->set_description("malformed");

    google::rpc::PreconditionFailure precondition;
    auto* p = precondition.add_violations();
    p->set_type("TOS");
    p->set_subject("user:1");
    p->set_description("terms not accepted");

    google::rpc::QuotaFailure quota;
    auto* q = quota.add_violations();
    q->set_subject("project:x");
    q->set_description("daily limit");

    google::rpc::RetryInfo retry;
    retry.mutable_retry_delay()->set_seconds(30);
    retry.mutable_retry_delay()->set_nanos(900000000);

    google::rpc::ResourceInfo resource;
    resource.set_resource_type("site");
    resource.set_resource_name("s-1");
    resource.set_owner("hidden-owner");
    resource.set_description("not reachable");

    google::rpc::RequestInfo request;
    request.set_request_id("req-77");
    request.set_serving_data("hidden-serving-data");

    google::rpc::Help help;
    auto* l1 = help.add_links();
    l1->set_description("docs");
    l1->set_url("https://docs.test/a");
    auto* l2 = help.add_links();
    l2->set_description("faq");
    l2->set_url("https://docs.test/b");

    // pack(pack(x)) yields an Any holding an Any, and nestedTwice adds a third layer, so the
    // mapper has to unwrap repeatedly rather than once.
    const Any nestedOnce = pack(pack(errorInfo("NESTED")));
    const Any nestedTwice = pack(nestedOnce);

    // A correct ErrorInfo type URL paired with bytes that cannot parse as ErrorInfo.
    Any corrupt;
    corrupt.set_type_url("type.googleapis.com/google.rpc.ErrorInfo");
    corrupt.set_value(std::string("\xff\xff\xff", 3));

    google::protobuf::Duration unrelated;
    unrelated.set_seconds(5);

    return {
        {"ErrorInfo with reason, domain and metadata",
         {pack(fullInfo)},
         "ErrorInfo.reason: QUOTA\nErrorInfo.domain: tavo.test\nErrorInfo.metadata: {limit: 10, zone: cn}"},
        {"ErrorInfo with only a domain", {pack(errorInfo("", "d.test"))}, "ErrorInfo.domain: d.test"},
        {"DebugInfo", {pack(debug)}, "DebugInfo: null pointer\nStackEntries: frame 1\nframe 2"},
        {"DebugInfo without detail", {pack(stackOnly)}, "StackEntries: only frame"},
        {"BadRequest", {pack(badRequest)}, "BadRequest: phone - too short\nBadRequest: email - malformed"},
        {"PreconditionFailure", {pack(precondition)}, "PreconditionFailure: TOS - user:1: terms not accepted"},
        {"QuotaFailure", {pack(quota)}, "QuotaFailure: project:x - daily limit"},
        {"RetryInfo in whole seconds", {pack(retry)}, "RetryInfo: retry after 30s"},
        {"ResourceInfo without the owner", {pack(resource)}, "ResourceInfo: site/s-1 - not reachable"},
        {"RequestInfo without the serving data", {pack(request)}, "RequestInfo: req-77"},
        {"Help", {pack(help)}, "Help: docs - https://docs.test/a\nHelp: faq - https://docs.test/b"},
        {"Any inside Any inside Any", {nestedTwice}, "ErrorInfo.reason: NESTED"},
        {"several details in order",
         {pack(request), pack(localized("忽略")), pack(quota)},
         "RequestInfo: req-77\nQuotaFailure: project:x - daily limit"},
        {"unknown and undecodable details are skipped",
         {pack(unrelated), corrupt, pack(errorInfo("KEPT"))},
         "ErrorInfo.reason: KEPT"},
    };
}

// Every case uses status 13, so the first details line is always "gRPC INTERNAL", and the code
// stays INTERNAL whatever details are attached.
TEST(GrpcExceptionMapperTest, RendersEveryDetailType) {
    const GrpcExceptionMapper mapper;
    for (const DetailCase& c : detailCases()) {
        const GrpcError error = errorOf(13, QStringLiteral("boom"), {}, statusWith(13, c.details));
        const GrpcException exception = mapper.toGrpcException(error, {});
        EXPECT_EQ(exception.details(), std::optional<QString>(QStringLiteral("gRPC INTERNAL\n") + c.text)) << c.label;
        EXPECT_EQ(exception.code(), QStringLiteral("INTERNAL")) << c.label;
    }
}

// An empty detail list, a detail that renders no line, and an ErrorInfo with empty fields all
// leave only the status line, with no trailing newline.
TEST(GrpcExceptionMapperTest, DetailsThatRenderNothingLeaveOnlyTheStatusLine) {
    const GrpcExceptionMapper mapper;
    const std::vector<QByteArray> detailSets = {
        statusWith(5, {}),
        statusWith(5, {pack(localized("找不到"))}),
        statusWith(5, {pack(errorInfo(""))}),
    };
    for (const QByteArray& details : detailSets) {
        const GrpcException exception = mapper.toGrpcException(errorOf(5, QStringLiteral("missing"), {}, details), {});
        EXPECT_EQ(exception.details(), std::optional<QString>(QStringLiteral("gRPC NOT_FOUND")));
    }
}

// An empty stack string gives no stackTrace at all. toString then shows the details in parentheses
// after the message.
TEST(GrpcExceptionMapperTest, EmptyStackTraceIsLeftOut) {
    const GrpcException exception = GrpcExceptionMapper().toGrpcException(errorOf(14, QStringLiteral("x")), {});
    EXPECT_FALSE(exception.stackTrace().has_value());
    EXPECT_EQ(exception.toString(), QStringLiteral("[UNAVAILABLE] x (gRPC UNAVAILABLE)"));
}

} // namespace
} // namespace tavo
