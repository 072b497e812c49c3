/*
 * Converts the backend's in-memory data to and from one JSON document. parse reads users with
 * their trusted devices, sites with their endpoints, the user and privacy agreements and the
 * version entries, filling absent fields with empty values or the defaults chosen below. serialize
 * writes the same keys back. Times are stored in UTC as ISO 8601 with milliseconds; an unreadable
 * time becomes an invalid QDateTime, which is written back as an empty string.
 */
#include "backend_data_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace tavo::devbackend {

namespace {

// A missing key or a non-string value gives an empty string.
QString text(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

// An offset in the text is folded into UTC; empty or unreadable text gives a null QDateTime rather
// than an error.
QDateTime date(const QJsonObject& o, const char* key) {
    QDateTime value = QDateTime::fromString(text(o, key), Qt::ISODateWithMs);
    return value.isValid() ? value.toUTC() : QDateTime();
}

// Null times are written as an empty string, which date() reads back as null.
QString dateText(const QDateTime& value) {
    return value.isValid() ? value.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QJsonArray array(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toArray();
}

// Values are matched to TrustedDeviceRecord by position, so this order has to follow its members.
TrustedDeviceRecord deviceFrom(const QJsonObject& o) {
    return {text(o, "deviceId"),    text(o, "deviceName"),     text(o, "terminalName"),
            text(o, "deviceModel"), text(o, "devicePlatform"), text(o, "osVersion"),
            date(o, "trustedAt"),   date(o, "lastSeenAt"),     text(o, "lastIpAddress")};
}

QJsonObject deviceJson(const TrustedDeviceRecord& d) {
    return {{"deviceId", d.deviceId},
            {"deviceName", d.deviceName},
            {"terminalName", d.terminalName},
            {"deviceModel", d.deviceModel},
            {"devicePlatform", d.devicePlatform},
            {"osVersion", d.osVersion},
            {"trustedAt", dateText(d.trustedAt)},
            {"lastSeenAt", dateText(d.lastSeenAt)},
            {"lastIpAddress", d.lastIpAddress}};
}

UserRecord userFrom(const QJsonObject& o) {
    UserRecord user;
    user.id = text(o, "id");
    user.username = text(o, "username");
    user.passwordHash = text(o, "passwordHash");
    user.email = text(o, "email");
    user.phone = text(o, "phone");
    user.phoneCountryCode = text(o, "phoneCountryCode");
    user.customerNumber = text(o, "customerNumber");
    user.groupId = text(o, "groupId");
    user.groupName = text(o, "groupName");
    // A missing isEnabled counts as enabled, a missing isWechatBound as not bound.
    user.isEnabled = o.value(QLatin1String("isEnabled")).toBool(true);
    user.isWechatBound = o.value(QLatin1String("isWechatBound")).toBool(false);
    // expiresAt stays unset unless the text parses, so a missing and an unreadable expiry read the
    // same.
    const QDateTime expires = date(o, "expiresAt");
    if (expires.isValid())
        user.expiresAt = expires;
    for (const QJsonValue& device : array(o, "trustedDevices"))
        user.trustedDevices.append(deviceFrom(device.toObject()));
    return user;
}

QJsonObject userJson(const UserRecord& u) {
    QJsonArray devices;
    for (const TrustedDeviceRecord& device : u.trustedDevices)
        devices.append(deviceJson(device));
    QJsonObject o{{"id", u.id},
                  {"username", u.username},
                  {"passwordHash", u.passwordHash},
                  {"email", u.email},
                  {"phone", u.phone},
                  {"phoneCountryCode", u.phoneCountryCode},
                  {"customerNumber", u.customerNumber},
                  {"groupId", u.groupId},
                  {"groupName", u.groupName},
                  {"isEnabled", u.isEnabled},
                  {"isWechatBound", u.isWechatBound},
                  {"trustedDevices", devices}};
    // The key is written only when an expiry is set; parse reads its absence back as no expiry.
    if (u.expiresAt)
        o.insert(QLatin1String("expiresAt"), dateText(*u.expiresAt));
    return o;
}

SiteRecord siteFrom(const QJsonObject& o) {
    SiteRecord site;
    site.siteId = text(o, "siteId");
    site.siteName = text(o, "siteName");
    site.region = text(o, "region");
    site.location = text(o, "location");
    for (const QJsonValue& group : array(o, "groups"))
        site.groups.append(group.toString());
    site.periodTrafficLimitEnabled = o.value(QLatin1String("periodTrafficLimitEnabled")).toBool();
    // A missing or non-integral number gives 0.
    site.periodTrafficLimitBytes = o.value(QLatin1String("periodTrafficLimitBytes")).toInteger();
    site.trafficPeriod = text(o, "trafficPeriod");
    for (const QJsonValue& value : array(o, "endpoints")) {
        const QJsonObject e = value.toObject();
        // Endpoint values are positional, as for devices; a missing port defaults to 443.
        site.endpoints.append({text(e, "endpointId"), text(e, "address"), e.value(QLatin1String("port")).toInt(443),
                               text(e, "protocol"), text(e, "label")});
    }
    return site;
}

QJsonObject siteJson(const SiteRecord& s) {
    QJsonArray endpoints;
    for (const EndpointRecord& e : s.endpoints)
        endpoints.append(QJsonObject{{"endpointId", e.endpointId},
                                     {"address", e.address},
                                     {"port", e.port},
                                     {"protocol", e.protocol},
                                     {"label", e.label}});
    return {{"siteId", s.siteId},
            {"siteName", s.siteName},
            {"region", s.region},
            {"location", s.location},
            {"groups", QJsonArray::fromStringList(s.groups)},
            {"periodTrafficLimitEnabled", s.periodTrafficLimitEnabled},
            {"periodTrafficLimitBytes", s.periodTrafficLimitBytes},
            {"trafficPeriod", s.trafficPeriod},
            {"endpoints", endpoints}};
}

AgreementRecord agreementFrom(const QJsonObject& o) {
    // A missing agreement object gives empty texts, version 0 and a null time.
    return {text(o, "title"), text(o, "content"), o.value(QLatin1String("version")).toInteger(), date(o, "updatedAt"),
            text(o, "updatedBy")};
}

QJsonObject agreementJson(const AgreementRecord& a) {
    return {{"title", a.title},
            {"content", a.content},
            {"version", a.version},
            {"updatedAt", dateText(a.updatedAt)},
            {"updatedBy", a.updatedBy}};
}

} // namespace

BackendData BackendDataJson::parse(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Both a syntax error and valid JSON whose top level is not an object end here; in the second
    // case the error text reports no parse error.
    if (!document.isObject())
        throw std::runtime_error("data file is not a JSON object: " + error.errorString().toStdString());
    const QJsonObject root = document.object();

    BackendData data;
    // Missing lists give no users or sites rather than an error.
    for (const QJsonValue& user : array(root, "users"))
        data.users.append(userFrom(user.toObject()));
    for (const QJsonValue& site : array(root, "sites"))
        data.sites.append(siteFrom(site.toObject()));
    const QJsonObject agreements = root.value(QLatin1String("agreements")).toObject();
    data.userAgreement = agreementFrom(agreements.value(QLatin1String("user")).toObject());
    data.privacyAgreement = agreementFrom(agreements.value(QLatin1String("privacy")).toObject());
    const QJsonObject versions = root.value(QLatin1String("versions")).toObject();
    // Keys are lower-cased and QJsonObject iterates in sorted order, so with both "Windows" and
    // "windows" present the lower-case entry is inserted last and replaces the other.
    for (auto it = versions.begin(); it != versions.end(); ++it) {
        const QJsonObject v = it.value().toObject();
        data.versions.insert(it.key().toLower(), {text(v, "latestVersion"), text(v, "minimumVersion"),
                                                  text(v, "updateUrl"), text(v, "releaseNotes")});
    }
    return data;
}

QByteArray BackendDataJson::serialize(const BackendData& data) {
    QJsonArray users;
    for (const UserRecord& user : data.users)
        users.append(userJson(user));
    QJsonArray sites;
    for (const SiteRecord& site : data.sites)
        sites.append(siteJson(site));
    QJsonObject versions;
    // Keys are written as stored; after parse they are already lower case.
    for (auto it = data.versions.begin(); it != data.versions.end(); ++it)
        versions.insert(it.key(), QJsonObject{{"latestVersion", it->latestVersion},
                                              {"minimumVersion", it->minimumVersion},
                                              {"updateUrl", it->updateUrl},
                                              {"releaseNotes", it->releaseNotes}});
    const QJsonObject root{{"users", users},
                           {"sites", sites},
                           {"agreements", QJsonObject{{"user", agreementJson(data.userAgreement)},
                                                      {"privacy", agreementJson(data.privacyAgreement)}}},
                           {"versions", versions}};
    // The document is written as indented text.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace tavo::devbackend
