/*
 * Picks the Chinese or English app name. The entry points differ only in their test: "zh_CN"
 * passes the locale-name prefix test but not the exact language-code test.
 */
#include "app/app_title.h"

namespace tavo {

namespace {
QString localizedAppName(bool chinese) {
    return chinese ? QStringLiteral("TAVO零信任") : QStringLiteral("TAVO Zero Trust");
}
} // namespace

QString windowTitleForLocaleName(const QString& localeName) {
    return localizedAppName(localeName.startsWith(QLatin1String("zh")));
}

QString generatedTitleForLanguage(const QString& languageCode) {
    return localizedAppName(languageCode == QLatin1String("zh"));
}

} // namespace tavo
