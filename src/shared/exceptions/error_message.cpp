/*
 * Maps any thrown value to a user-facing title and description. resolveErrorMessage rethrows the
 * exception to pick a path: VPN failures by their own code table, other app exceptions by a title
 * table plus a description chosen from network codes, storage state or the message, and everything
 * else by type in describeSystemError. Each path ends in a fixed fallback text, so an answer
 * always comes back.
 */
#include "shared/exceptions/error_message.h"

#include "platform/platform_exception.h"
#include "shared/exceptions/base_exception.h"

#include <QHash>
#include <QRegularExpression>

namespace tavo {

namespace {

QString resolveTitle(const BaseException& error) {
    static const QHash<QString, QString> titles = {
        {"UNAVAILABLE", "网络异常"},
        {"NETWORK_ERROR", "网络异常"},
        {"DEADLINE_EXCEEDED", "网络异常"},
        {"UNAUTHENTICATED", "认证失败"},
        {"AUTH_FAILED", "认证失败"},
        {"AUTH_REFRESH_FAILED", "认证失败"},
        {"UNAUTHORIZED", "认证失败"},
        {"PERMISSION_DENIED", "权限不足"},
        {"NOT_FOUND", "未找到资源"},
        {"ALREADY_EXISTS", "资源已存在"},
        {"RESOURCE_EXHAUSTED", "配额已用尽"},
        {"INVALID_ARGUMENT", "参数错误"},
        {"INVALID_CONFIG", "参数错误"},
        {"INVALID_STATE", "状态异常"},
        {"FAILED_PRECONDITION", "状态异常"},
        {"INTERNAL", "服务错误"},
        {"DATA_LOSS", "服务错误"},
        {"UNIMPLEMENTED", "功能未实现"},
        {"SERVICE_UNAVAILABLE", "服务不可用"},
        {"STORAGE_ERROR", "存储错误"},
        {"STORAGE_NOT_INITIALIZED", "初始化失败"},
        {"CANCELLED", "操作取消"},
        {"USER_CANCELLED", "操作取消"},
        {"ABORTED", "操作中止"},
    };
    // Codes outside the table, an empty code included, get the generic title.
    return titles.value(error.code(), QStringLiteral("操作失败"));
}

// A code-like text ("UPPER_CASE_1") carries no meaning for the user.
bool isRawErrorCode(const QString& text) {
    // "NOT_FOUND" matches; "Not found" or "not_found" do not, so such messages are shown as they
    // are.
    static const QRegularExpression pattern(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    return !text.isEmpty() && pattern.match(text).hasMatch();
}

QString describeSystemError(std::exception_ptr error) {
    try {
        // Rethrown a second time to match types that are not BaseException; any other type gets
        // the generic unknown-error text.
        std::rethrow_exception(error);
    } catch (const PlatformException& platform) {
        const QString message = platform.message.value_or(QString()).trimmed();
        return message.isEmpty() ? QStringLiteral("功能暂不可用，请稍后重试") : message;
    } catch (const SocketError&) {
        return QStringLiteral("网络连接异常，请检查网络后重试");
    } catch (const TlsHandshakeError&) {
        return QStringLiteral("网络连接异常，请检查网络后重试");
    } catch (const TimeoutError&) {
        return QStringLiteral("请求超时，请检查网络后重试");
    } catch (...) {
    }
    return QStringLiteral("发生未知错误，请稍后重试");
}

std::optional<QString> describeNetworkError(const BaseException& error) {
    const QString& code = error.code();
    if (code == QLatin1String("UNAVAILABLE")) {
        // An UNAVAILABLE whose details mention deadline_exceeded in any case is treated as a slow
        // network rather than no network.
        if (error.details() && error.details()->toLower().contains(QLatin1String("deadline_exceeded")))
            return QStringLiteral("网络较慢或服务器繁忙，请稍后重试");
        return QStringLiteral("当前无法连接网络，请检查网络设置");
    }
    if (code == QLatin1String("DEADLINE_EXCEEDED"))
        return QStringLiteral("请求超时，请检查网络后重试");
    if (code == QLatin1String("NETWORK_ERROR"))
        return QStringLiteral("网络连接异常，请检查网络后重试");
    return std::nullopt;
}

QString describeStorageError(const StorageException& error) {
    if (error.code() == QLatin1String("STORAGE_NOT_INITIALIZED"))
        return QStringLiteral("本地存储未就绪，请重启应用");
    return error.message().isEmpty() ? QStringLiteral("本地存储异常") : error.message();
}

QString resolveDescription(const BaseException& error) {
    // Network codes take precedence over the message, storage failures come next by dynamic type,
    // and only then is the trimmed message used.
    if (auto network = describeNetworkError(error))
        return *network;
    if (auto storage = dynamic_cast<const StorageException*>(&error))
        return describeStorageError(*storage);
    const QString message = error.message().trimmed();
    if (!message.isEmpty() && !isRawErrorCode(message))
        return message;
    return QStringLiteral("错误信息未知");
}

// Only the tested range U+4E00 to U+9FA5 counts, so a message in other scripts or with only
// Chinese punctuation is judged by the pattern below.
bool containsChinese(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5)
            return true;
    return false;
}

bool isUserFriendlyMessage(const QString& message) {
    if (containsChinese(message))
        return true;
    static const QRegularExpression technical(QStringLiteral("error:|exception|failed:|errno|\\d+$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Text without Chinese counts as friendly unless it contains one of the markers or ends in a
    // digit: "Connection failed: 113" is rejected.
    return !technical.match(message).hasMatch();
}

QString describeUnknownVpnError(const QString& message) {
    if (message.isEmpty())
        return QStringLiteral("未知异常");
    const QString lower = message.toLower();
    // Interruption words are checked before network words, so a message with both gets the
    // interruption text; the checks ignore case.
    if (lower.contains(QLatin1String("mainloop")) || lower.contains(QLatin1String("terminated")))
        return QStringLiteral("连接意外中断，请检查网络后重试");
    if (lower.contains(QLatin1String("network")) || lower.contains(QLatin1String("disconnected")))
        return QStringLiteral("网络异常，请检查网络后重试");
    if (isUserFriendlyMessage(message))
        return message;
    return QStringLiteral("未知异常");
}

ErrorMessage resolveVpnError(const VpnException& error) {
    static const QHash<QString, ErrorMessage> known = {
        {"timeout", {"连接超时", "连接超时，请检查网络连接"}},
        {"authFailed", {"认证失败", "认证失败，请检查账户或证书"}},
        {"networkError", {"网络异常", "网络异常，请检查网络后重试"}},
        {"sslError", {"证书错误", "证书验证失败，请检查服务器配置"}},
        {"connectionFailed", {"连接失败", "无法建立连接，请检查网络"}},
        {"sessionExpired", {"会话过期", "会话已过期，请重新连接"}},
        {"serverDisconnected", {"服务器断开", "连接被服务器断开"}},
        {"serviceUnavailable", {"服务不可用", "守护进程未响应，请检查是否已安装并启用"}},
        {"permissionDenied", {"权限不足", "未授予 VPN 权限，请在系统设置开启"}},
        {"DAEMON_UPDATED", {"服务已更新", "服务有更新，请在系统设置 → 登录项中重新授权"}},
        {"userCancelled", {"操作取消", "连接已取消"}},
        {"invalidConfig", {"参数错误", "配置无效，请检查站点配置信息"}},
        {"invalidState", {"状态异常", "连接状态异常，请重新连接"}},
        {"channelError", {"通道错误", "通信通道异常，请重启应用"}},
    };
    // Lookup is by exact, case-sensitive code; an unknown code keeps a fixed title and takes its
    // description from the message.
    const auto found = known.constFind(error.code());
    if (found != known.constEnd())
        return *found;
    return {QStringLiteral("连接异常"), describeUnknownVpnError(error.message())};
}

} // namespace

ErrorMessage resolveErrorMessage(std::exception_ptr error) {
    // A null pointer has nothing to rethrow and gets the generic pair directly.
    if (!error)
        return {QStringLiteral("操作失败"), QStringLiteral("发生未知错误，请稍后重试")};
    try {
        std::rethrow_exception(error);
    } catch (const VpnException& vpn) {
        return resolveVpnError(vpn);
    } catch (const BaseException& base) {
        return {resolveTitle(base), resolveDescription(base)};
    } catch (...) {
    }
    return {QStringLiteral("操作失败"), describeSystemError(error)};
}

} // namespace tavo
