// The toolkit's own texts come in Chinese like the rest of the interface.

#include "app/toolkit_translations.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(ToolkitTranslations, StandardButtonsAndTextFieldMenuAreChinese) {
    ASSERT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    ToolkitTranslations translations;
    ASSERT_TRUE(translations.install(*QCoreApplication::instance()))
        << "Qt's Chinese translations are not installed (qt6-translations-l10n)";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "&Copy"), QStringLiteral("复制(&C)"));
}

} // namespace
} // namespace tavo
