#pragma once

#include <QString>

namespace tavo {

// The window title: Chinese when the operating system's locale name starts with "zh".
QString windowTitleForLocaleName(const QString& localeName);
// The app root's generated title: Chinese when the interface language code is "zh".
QString generatedTitleForLanguage(const QString& languageCode);

} // namespace tavo
