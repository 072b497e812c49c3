/*
 * Builds the data set a new data file starts with: three users in two groups, two sites with their
 * endpoints, the two agreements and one release record shared by two platforms. Two helpers do the
 * repetitive work: one turns an ISO-8601 text into a UTC time, the other fills a user record. The
 * user helper hashes the plain password at creation, so the record holds only the hash.
 */
#include "backend_seed.h"

#include "password_hasher.h"

namespace tavo::devbackend {

namespace {

// An unparsable text yields an invalid QDateTime rather than an error.
QDateTime utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

UserRecord user(const char* id, const char* username, const char* password, const char* phone, const char* email,
                const char* groupId, const QString& groupName) {
    UserRecord u;
    u.id = QString::fromLatin1(id);
    u.username = QString::fromLatin1(username);
    u.passwordHash = PasswordHasher::hash(QString::fromLatin1(password));
    u.phone = QString::fromLatin1(phone);
    u.phoneCountryCode = QStringLiteral("+86");
    u.email = QString::fromLatin1(email);
    // The customer number is the id without its first character, zero-padded to five digits: "u2"
    // gives "2", then "00002", then "C00002". rightJustified does not truncate, so longer ids keep
    // all their digits.
    u.customerNumber = QStringLiteral("C") + QString::fromLatin1(id).mid(1).rightJustified(5, QLatin1Char('0'));
    u.groupId = QString::fromLatin1(groupId);
    u.groupName = groupName;
    return u;
}

} // namespace

BackendData BackendSeed::create() {
    BackendData data;

    UserRecord demo =
        user("u1", "demo", "Demo@2025", "13800138000", "demo@tavo.test", "g-dev", QStringLiteral("研发部"));
    // Only the first user gets an expiry; the other two keep an empty optional.
    demo.expiresAt = utc("2030-12-31T23:59:59Z");
    demo.trustedDevices.append({QStringLiteral("linux_0f3c9a7e5b2d4c1a8e6f0b9d7c5a3e1f"), QStringLiteral("办公室电脑"),
                                QStringLiteral("TAVO App"), QStringLiteral("OptiPlex 7090"), QStringLiteral("Linux"),
                                QStringLiteral("Linux Debian 12"), utc("2025-01-02T09:00:00Z"),
                                utc("2025-01-05T01:00:00Z"), QStringLiteral("10.8.0.12")});
    UserRecord alice =
        user("u2", "alice", "Alice@2025", "13900139000", "alice@tavo.test", "g-ops", QStringLiteral("运维部"));
    UserRecord bob = user("u3", "bob", "Bob@2025", "13700137000", "bob@tavo.test", "g-ops", QStringLiteral("运维部"));
    // The third user is stored disabled; the other two keep the default enabled flag.
    bob.isEnabled = false;
    data.users = {demo, alice, bob};

    // This site leaves groups empty, so every group reaches it. Its second endpoint has an empty
    // label.
    SiteRecord lab;
    lab.siteId = QStringLiteral("s-lab");
    lab.siteName = QStringLiteral("本地测试网关");
    lab.region = QStringLiteral("本地");
    lab.location = QStringLiteral("测试网络");
    lab.endpoints = {
        {QStringLiteral("ep-lab-1"), QStringLiteral("10.231.0.1"), 443, QStringLiteral("openconnect"),
         QStringLiteral("测试网关")},
        {QStringLiteral("ep-lab-2"), QStringLiteral("vpn.test"), 443, QStringLiteral("openconnect"), QString()}};
    SiteRecord south;
    south.siteId = QStringLiteral("s-gz");
    south.siteName = QStringLiteral("华南节点");
    south.region = QStringLiteral("广东省");
    south.location = QStringLiteral("广州市");
    // Only group "g-dev" may reach this site, so of the seeded users only the first sees its
    // endpoint; the two "g-ops" users do not.
    south.groups = {QStringLiteral("g-dev")};
    south.periodTrafficLimitEnabled = true;
    // The first factor is made qint64 so the product, 107374182400 bytes, does not overflow int.
    south.periodTrafficLimitBytes = qint64(100) * 1024 * 1024 * 1024;
    south.trafficPeriod = QStringLiteral("monthly");
    south.endpoints = {{QStringLiteral("ep-gz-1"), QStringLiteral("127.0.0.1"), 4443, QStringLiteral("openconnect"),
                        QStringLiteral("华南入口")}};
    data.sites = {lab, south};

    data.userAgreement = {
        QStringLiteral("TAVO零信任用户协议"),
        QStringLiteral("欢迎使用 TAVO零信任。\n\n1. 本服务仅供授权用户访问企业内部资源。\n"
                       "2. 请妥善保管账号与密码，不得转借他人。\n3. 使用本服务即表示您同意遵守企业安全规定。"),
        3, utc("2025-01-01T00:00:00Z"), QStringLiteral("admin")};
    data.privacyAgreement = {
        QStringLiteral("TAVO零信任隐私政策"),
        QStringLiteral("我们仅收集提供服务所必需的信息：\n\n- 设备标识、设备名称、型号与系统版本；\n"
                       "- 登录时间与 IP 地址；\n- 手机号与邮箱（用于发送验证码）。\n\n"
                       "上述信息不会提供给第三方。"),
        2, utc("2025-01-01T00:00:00Z"), QStringLiteral("admin")};

    // Latest and minimum versions are equal, so any client reporting an older version falls below
    // the minimum. The same record is inserted for both platforms.
    const VersionRecord current{QStringLiteral("1.0.0"), QStringLiteral("1.0.0"),
                                QStringLiteral("https://download.tavo.test/"), QStringLiteral("首个版本")};
    data.versions.insert(QStringLiteral("linux"), current);
    data.versions.insert(QStringLiteral("macos"), current);
    return data;
}

} // namespace tavo::devbackend
