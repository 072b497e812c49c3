/*
 * Turns the system's locale names into an Accept-Language value: tagOf reduces each name to
 * language or language-REGION, and buildAcceptLanguageHeader drops empty and repeated tags and
 * weights the rest by position.
 */
#include "core/device/accept_language.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace tavo {

namespace {

// Lower-cases the language and maps withdrawn codes to their replacements; other codes pass
// through lowered, so "EN" becomes "en".
QString preferredLanguage(const QString& code) {
    static const QHash<QString, QString> deprecated = {
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("tl"), QStringLiteral("fil")},
    };
    const QString lower = code.toLower();
    return deprecated.value(lower, lower);
}

// Upper-cases the region and maps withdrawn codes; other codes pass through, so "gb" becomes "GB".
QString preferredRegion(const QString& code) {
    static const QHash<QString, QString> deprecated = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    const QString upper = code.toUpper();
    return deprecated.value(upper, upper);
}

// "zh-Hans-CN" / "zh_CN.UTF-8" → "zh-CN"; "de" → "de".
QString tagOf(const QString& locale) {
    QString name = locale;
    // Encoding and modifier are cut off first, so "sr_RS@latin" and "sr_RS.UTF-8" both give
    // "sr-RS".
    name = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    const QStringList subtags = name.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    if (subtags.isEmpty())
        return {};
    const QString language = preferredLanguage(subtags.first());
    // A region is two letters or three digits; a four-letter script such as "Hans" fails the
    // pattern and is skipped, and the first matching subtag wins, so "es-419" stays "es-419".
    static const QRegularExpression regionPattern(QStringLiteral("^([A-Za-z]{2}|[0-9]{3})$"));
    for (qsizetype i = 1; i < subtags.size(); ++i) {
        if (regionPattern.match(subtags.at(i)).hasMatch())
            return language + QLatin1Char('-') + preferredRegion(subtags.at(i));
    }
    return language;
}

} // namespace

QString buildAcceptLanguageHeader(const QStringList& preferredLocales, const QString& current) {
    // An empty list falls back to the current locale; if that also yields no tag, the result is an
    // empty string.
    const QStringList locales = preferredLocales.isEmpty() ? QStringList{current} : preferredLocales;
    QStringList tags;
    for (const QString& locale : locales) {
        const QString tag = tagOf(locale);
        if (!tag.isEmpty() && !tags.contains(tag))
            tags << tag;
    }
    QStringList weighted;
    for (qsizetype i = 0; i < tags.size(); ++i) {
        if (i == 0) {
            weighted << tags.at(i);
            continue;
        }
        // With four tags the second gets q=0.90, the third 0.80 and the fourth 0.70; from the
        // tenth tag on the clamp holds 0.10.
        const double q = std::clamp(1.0 - 0.1 * static_cast<double>(i), 0.1, 0.9);
        weighted << tags.at(i) + QStringLiteral(";q=") + QString::number(q, 'f', 2);
    }
    return weighted.join(QLatin1Char(','));
}

} // namespace tavo
