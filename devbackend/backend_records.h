#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavo::devbackend {

// The backend's data, as kept in its JSON data file.

struct TrustedDeviceRecord {
    QString deviceId;
    QString deviceName;
    QString terminalName;
    QString deviceModel;
    QString devicePlatform;
    QString osVersion;
    QDateTime trustedAt;
    QDateTime lastSeenAt;
    QString lastIpAddress;
};

struct UserRecord {
    QString id;
    QString username;
    QString passwordHash; // SHA-512 crypt
    QString email;
    QString phone;            // national number
    QString phoneCountryCode; // "+86"
    QString customerNumber;
    QString groupId;
    QString groupName;
    bool isEnabled = true;
    bool isWechatBound = false;
    std::optional<QDateTime> expiresAt;
    QList<TrustedDeviceRecord> trustedDevices;
};

struct EndpointRecord {
    QString endpointId;
    QString address;
    int port = 443;
    QString protocol;
    QString label;
};

struct SiteRecord {
    QString siteId;
    QString siteName;
    QString region;
    QString location;
    QStringList groups; // groups that may reach the site; empty means every group
    bool periodTrafficLimitEnabled = false;
    qint64 periodTrafficLimitBytes = 0;
    QString trafficPeriod;
    QList<EndpointRecord> endpoints;
};

struct AgreementRecord {
    QString title;
    QString content;
    qint64 version = 0;
    QDateTime updatedAt;
    QString updatedBy;
};

struct VersionRecord {
    QString latestVersion;
    QString minimumVersion; // older clients must update
    QString updateUrl;
    QString releaseNotes;
};

struct BackendData {
    QList<UserRecord> users;
    QList<SiteRecord> sites;
    AgreementRecord userAgreement;
    AgreementRecord privacyAgreement;
    QMap<QString, VersionRecord> versions; // by platform identifier ("linux", "macos", ...)
};

} // namespace tavo::devbackend
