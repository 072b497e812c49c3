/*
 * Maps the engine's progress lines to activity records with a fixed table of rules, each made of a
 * few substrings, the message to record and a severity. A precompiled alternation of every pattern
 * rejects most lines in one search. Only lines that pass it are scanned rule by rule in table
 * order, so the first rule with a contained pattern decides the record.
 */
#include "features/access_endpoint/data/mappers/vpn_log_mapper.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace tavo {

namespace {

// One row of the table: a line containing any of `patterns` yields `message` with `type`.
struct Rule {
    QStringList patterns;
    QString message;
    ActivityType type;
};

// The table is built once, on the first call. The array size must equal the number of rows, here
// 9. Order decides ties: a line holding both "Detected dead peer" and "Read error" gets the
// dead-peer rule, because that rule comes first.
const std::array<Rule, 9>& rules() {
    static const std::array<Rule, 9> table{{
        {{QStringLiteral("DTLS connected"), QStringLiteral("Established DTLS"), QStringLiteral("DTLS session resumed"),
          QStringLiteral("DTLS handshake complete")},
         QStringLiteral("DTLS 连接已建立"),
         ActivityType::info},
        {{QStringLiteral("DTLS dead"), QStringLiteral("DTLS handshake failed"), QStringLiteral("Falling back to CSTP"),
          QStringLiteral("DTLS connection failed"), QStringLiteral("DTLS peer failed rekey")},
         QStringLiteral("DTLS 连接失败，已切换至 CSTP"),
         ActivityType::warning},
        {{QStringLiteral("Send CSTP DPD"), QStringLiteral("Send DTLS DPD")},
         QStringLiteral("正在检测连接状态"),
         ActivityType::info},
        {{QStringLiteral("Got CSTP DPD response"), QStringLiteral("Got DTLS DPD response")},
         QStringLiteral("连接状态正常"),
         ActivityType::info},
        {{QStringLiteral("Dead Peer Detection detected dead peer"), QStringLiteral("Detected dead peer")},
         QStringLiteral("重连失败，正在尝试重连"),
         ActivityType::warning},
        {{QStringLiteral("idle timeout")}, QStringLiteral("连接因空闲超时断开"), ActivityType::warning},
        {{QStringLiteral("agentd error"), QStringLiteral("another session")},
         QStringLiteral("您的账号已在其他设备登录"),
         ActivityType::warning},
        {{QStringLiteral("Server terminated connection")}, QStringLiteral("连接被服务器终止"), ActivityType::warning},
        {{QStringLiteral("Connection reset"), QStringLiteral("Unexpected EOF"), QStringLiteral("Read error")},
         QStringLiteral("连接中断"),
         ActivityType::warning},
    }};
    return table;
}

// Every pattern of every rule, escaped and joined by "|": most lines match none, and one search
// tells so.
const QRegularExpression& quickFilter() {
    // Escaping keeps every pattern literal, so the filter matches exactly the lines where some
    // pattern is a case-sensitive substring. That is the same test the rule loop makes with
    // contains().
    static const QRegularExpression filter = [] {
        QStringList alternatives;
        for (const Rule& rule : rules()) {
            for (const QString& pattern : rule.patterns)
                alternatives << QRegularExpression::escape(pattern);
        }
        QRegularExpression expression(alternatives.join(QLatin1Char('|')));
        // Compiles the pattern now, when the static is first built, instead of on the first match.
        expression.optimize();
        return expression;
    }();
    return filter;
}

} // namespace

std::optional<ActivityRecord> VpnLogMapper::toActivityRecord(const vpn::VpnLog& line) {
    // The common case: a line containing no pattern returns after one regex search, without the
    // per-rule scan.
    if (!quickFilter().match(line.message).hasMatch())
        return std::nullopt;
    for (const Rule& rule : rules()) {
        for (const QString& pattern : rule.patterns) {
            if (line.message.contains(pattern))
                return ActivityRecord::create(rule.message, rule.type);
        }
    }
    // Only reached if the filter matched but no contains() did, which the literal alternation
    // above does not allow.
    return std::nullopt;
}

} // namespace tavo
