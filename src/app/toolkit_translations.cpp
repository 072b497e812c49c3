#include "app/toolkit_translations.h"

#include <QLibraryInfo>
#include <QLocale>

namespace tavo {

bool ToolkitTranslations::install(QCoreApplication& application) {
    // "qt_zh_CN" is the toolkit's umbrella catalogue: it pulls in qtbase, qtdeclarative and the rest.
    if (!translator_.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return application.installTranslator(&translator_);
}

} // namespace tavo
