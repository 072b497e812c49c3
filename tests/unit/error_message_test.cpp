/*
 * Table-driven tests pin down how resolveErrorMessage turns a captured exception into the title
 * and description shown to the user. Each Case carries a lambda that throws. The single
 * parameterized test runs that lambda, captures the exception with std::current_exception and
 * compares both strings exactly. The same test is instantiated over three tables: app, gRPC and
 * storage failures keyed by code; VPN failures, whose unknown-code messages are filtered; and
 * throwables outside the app hierarchy. A last test checks the text form that toString produces.
 */
#include "platform/platform_exception.h"
#include "shared/exceptions/base_exception.h"
#include "shared/exceptions/error_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tavo {
namespace {

// One parameter row. name becomes the test-name suffix, raise throws the exception under test, and
// title and description are the exact strings expected back.
struct Case {
    const char* name;
    std::function<void()> raise;
    const char* title;
    const char* description;
};

// gtest calls this to print a parameter when a test fails. Printing only the name replaces gtest's
// default byte dump of a struct it has no printer for.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ResolveErrorMessage : public testing::TestWithParam<Case> {};

TEST_P(ResolveErrorMessage, GivesTitleAndDescription) {
    const Case& c = GetParam();
    // The failure is kept as an exception_ptr rather than caught by type, because
    // resolveErrorMessage takes one and the rows throw unrelated types, including std::string.
    std::exception_ptr error;
    try {
        c.raise();
    } catch (...) {
        error = std::current_exception();
    }
    // If a raise returns normally, error stays null, and ASSERT stops the test before a null
    // pointer is resolved.
    ASSERT_TRUE(error);
    const ErrorMessage resolved = resolveErrorMessage(error);
    EXPECT_EQ(resolved.title.toStdString(), c.title);
    EXPECT_EQ(resolved.description.toStdString(), c.description);
}

// Builds a raise lambda for any exception type constructed from code, message and optional
// details. Capturing by value lets the lambda outlive this call inside the static table.
template <typename E>
std::function<void()> raise(QString code, QString message, std::optional<QString> details = std::nullopt) {
    return [=] { throw E(code, message, details); };
}

// Rules these rows fix: a message that equals its code, or is blank, gets a generic description; a
// padded message is trimmed; UNAVAILABLE picks its description by whether the details mention a
// deadline; codes match case-sensitively, so "unavailable" falls back to the generic title; an
// empty storage message gets a default description.
const Case kAppCases[] = {
    {"unknown_error", raise<AppException>("UNKNOWN_ERROR", "发生未知错误"), "操作失败", "发生未知错误"},
    {"message_is_raw_code", raise<AppException>("NO_AUTH_INFO", "NO_AUTH_INFO"), "操作失败", "错误信息未知"},
    {"message_blank", raise<AppException>("X", "   "), "操作失败", "错误信息未知"},
    {"message_trimmed", raise<AppException>("NOT_FOUND", "  没有这个站点 "), "未找到资源", "没有这个站点"},
    {"unavailable_deadline_in_details",
     raise<GrpcException>("UNAVAILABLE", "x", QString("gRPC UNAVAILABLE Deadline_Exceeded")), "网络异常",
     "网络较慢或服务器繁忙，请稍后重试"},
    {"unavailable_plain", raise<GrpcException>("UNAVAILABLE", "connection refused"), "网络异常",
     "当前无法连接网络，请检查网络设置"},
    {"deadline_exceeded", raise<GrpcException>("DEADLINE_EXCEEDED", "slow"), "网络异常", "请求超时，请检查网络后重试"},
    {"network_error", raise<AppException>("NETWORK_ERROR", "x"), "网络异常", "网络连接异常，请检查网络后重试"},
    {"codes_case_sensitive", raise<GrpcException>("unavailable", "服务忙"), "操作失败", "服务忙"},
    {"unauthenticated", raise<GrpcException>("UNAUTHENTICATED", "令牌已过期"), "认证失败", "令牌已过期"},
    {"storage_empty_message", raise<StorageException>("BOX_STORE_ERROR", ""), "操作失败", "本地存储异常"},
    {"storage_message", raise<StorageException>("BOX_STORE_ERROR", "disk full"), "操作失败", "disk full"},
    {"storage_not_initialized", raise<StorageException>("STORAGE_NOT_INITIALIZED", "x"), "初始化失败",
     "本地存储未就绪，请重启应用"},
    {"storage_error_title", raise<StorageException>("STORAGE_ERROR", ""), "存储错误", "本地存储异常"},
    {"permission_denied", raise<GrpcException>("PERMISSION_DENIED", "无权访问"), "权限不足", "无权访问"},
    {"aborted", raise<GrpcException>("ABORTED", "停止"), "操作中止", "停止"},
    {"user_cancelled", raise<AppException>("USER_CANCELLED", "取消"), "操作取消", "取消"},
    {"unknown_code_title", raise<GrpcException>("UNKNOWN", "出错了"), "操作失败", "出错了"},
};
// The generator uses each row's name as the test name, so names must be unique identifiers within
// a suite.
INSTANTIATE_TEST_SUITE_P(AppFailures, ResolveErrorMessage, testing::ValuesIn(kAppCases),
                         [](const auto& p) { return std::string(p.param.name); });

// VPN codes are matched in mixed spellings. For the unknown and CONNECTION_FAILED codes, a message
// mentioning the main loop, termination or the network gets a fixed description. Messages that
// look technical (errno, trailing digits, the word Exception) or are empty get a generic text.
// Other English text is shown as is, and a blank message is kept untrimmed.
const Case kVpnCases[] = {
    {"timeout", raise<VpnException>("timeout", "x"), "连接超时", "连接超时，请检查网络连接"},
    {"session_expired", raise<VpnException>("sessionExpired", "x"), "会话过期", "会话已过期，请重新连接"},
    {"daemon_updated", raise<VpnException>("DAEMON_UPDATED", "x"), "服务已更新",
     "服务有更新，请在系统设置 → 登录项中重新授权"},
    {"service_unavailable", raise<VpnException>("serviceUnavailable", "x"), "服务不可用",
     "守护进程未响应，请检查是否已安装并启用"},
    {"permission_denied_chinese", raise<VpnException>("PERMISSION_DENIED", "服务未授权，请在系统设置中批准"),
     "连接异常", "服务未授权，请在系统设置中批准"},
    {"unknown_empty", raise<VpnException>("unknown", ""), "连接异常", "未知异常"},
    {"unknown_mainloop_any_case", raise<VpnException>("unknown", "MainLoop exited"), "连接异常",
     "连接意外中断，请检查网络后重试"},
    {"unknown_terminated", raise<VpnException>("unknown", "worker terminated"), "连接异常",
     "连接意外中断，请检查网络后重试"},
    {"unknown_network", raise<VpnException>("CONNECTION_FAILED", "Network down"), "连接异常",
     "网络异常，请检查网络后重试"},
    {"unknown_errno", raise<VpnException>("unknown", "got errno from socket"), "连接异常", "未知异常"},
    {"unknown_trailing_digits", raise<VpnException>("unknown", "code 42"), "连接异常", "未知异常"},
    {"unknown_exception_word", raise<VpnException>("unknown", "Exception in worker"), "连接异常", "未知异常"},
    {"unknown_friendly_english", raise<VpnException>("unknown", "Gateway rejected the login"), "连接异常",
     "Gateway rejected the login"},
    {"unknown_blank_kept", raise<VpnException>("unknown", "  "), "连接异常", "  "},
};
INSTANTIATE_TEST_SUITE_P(VpnFailures, ResolveErrorMessage, testing::ValuesIn(kVpnCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A thrown std::string and a std::runtime_error both get the generic description. A
// PlatformException shows its trimmed message, or a fallback when it has none. Socket and TLS
// errors share the network text, and TimeoutError gets the timeout text.
const Case kSystemCases[] = {
    {"plain_text", [] { throw std::string("boom"); }, "操作失败", "发生未知错误，请稍后重试"},
    {"std_exception", [] { throw std::runtime_error("boom"); }, "操作失败", "发生未知错误，请稍后重试"},
    {"platform_message", [] { throw PlatformException("E", QString("  通道已关闭 ")); }, "操作失败", "通道已关闭"},
    {"platform_no_message", [] { throw PlatformException("E"); }, "操作失败", "功能暂不可用，请稍后重试"},
    {"socket", [] { throw SocketError("reset"); }, "操作失败", "网络连接异常，请检查网络后重试"},
    {"tls", [] { throw TlsHandshakeError("bad cert"); }, "操作失败", "网络连接异常，请检查网络后重试"},
    {"timeout", [] { throw TimeoutError("late"); }, "操作失败", "请求超时，请检查网络后重试"},
};
INSTANTIATE_TEST_SUITE_P(OtherFailures, ResolveErrorMessage, testing::ValuesIn(kSystemCases),
                         [](const auto& p) { return std::string(p.param.name); });

// toString renders "[code] message" and appends " (details)" only when details are present.
TEST(BaseExceptionText, ShowsCodeMessageAndDetails) {
    EXPECT_EQ(AppException("UNKNOWN_ERROR", "发生未知错误").toString(), QString("[UNKNOWN_ERROR] 发生未知错误"));
    EXPECT_EQ(GrpcException("NOT_FOUND", "gone", QString("site 7")).toString(), QString("[NOT_FOUND] gone (site 7)"));
}

} // namespace
} // namespace tavo
