// The change-password form's rules as the dialog uses them: when each field's error shows, and
// when "提交" may be pressed.
#include "features/account/presentation/qml/reset_password_form.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

struct Texts {
    QString oldPassword, newPassword, confirmPassword;
};

void fill(ResetPasswordForm& form, const Texts& texts) {
    form.setOldPassword(texts.oldPassword);
    form.setNewPassword(texts.newPassword);
    form.setConfirmPassword(texts.confirmPassword);
}

TEST(ResetPasswordForm, SubmitOnlyWhenAllThreeRulesPass) {
    const QString twentyOne(21, QLatin1Char('x'));
    const std::pair<Texts, bool> cases[] = {
        {{"Demo@2025", "Newer@2025", "Newer@2025"}, true},    {{"", "", ""}, false},
        {{"Demo@2025", "Demo@2025", "Demo@2025"}, false},     // new equals old
        {{"Demo@2025", " Demo@2025 ", " Demo@2025"}, false},  // equal once trimmed
        {{"Demo@2025", "Newer@2025", "Newer@2026"}, false},   // confirmation differs
        {{twentyOne, "Newer@2025", "Newer@2025"}, false},     // 21 characters, old
        {{"Demo@2025", twentyOne, twentyOne}, false},         // 21 characters, new and confirmation
        {{"abcde", "Newer@2025", "Newer@2025"}, false},       // old too short
        {{"Demo@2025 ", " Newer@2025", "Newer@2025 "}, true}, // spaces around do not count
    };
    for (const auto& [texts, allowed] : cases) {
        SCOPED_TRACE((texts.oldPassword + " / " + texts.newPassword + " / " + texts.confirmPassword).toStdString());
        ResetPasswordForm form;
        fill(form, texts);
        EXPECT_EQ(form.canSubmit(), allowed);
    }
}

TEST(ResetPasswordForm, OldAndNewShowTheirErrorOnLeavingTheFieldTheConfirmationAtEveryChange) {
    ResetPasswordForm form;
    form.setOldPassword("abc");
    form.setNewPassword("abc");
    EXPECT_EQ(form.oldPasswordError(), "");
    EXPECT_EQ(form.newPasswordError(), "");
    form.validateOldPassword();
    form.validateNewPassword();
    EXPECT_EQ(form.oldPasswordError(), "请输入6-20位密码，需区分大小写");
    EXPECT_EQ(form.newPasswordError(), "请输入新的6-20位密码");

    form.setNewPassword("Newer@2025");
    form.setConfirmPassword("Newer@202");
    EXPECT_EQ(form.confirmPasswordError(), "两次输入的密码不一致");
    form.setConfirmPassword("Newer@2025");
    EXPECT_EQ(form.confirmPasswordError(), "");

    form.reset();
    EXPECT_EQ(form.oldPassword(), "");
    EXPECT_EQ(form.oldPasswordError(), "");
    EXPECT_EQ(form.newPasswordError(), "");
    EXPECT_FALSE(form.canSubmit());
}

TEST(ResetPasswordForm, SubmittingAnInvalidFormShowsEveryErrorAndStartsNothing) {
    ResetPasswordForm form;
    fill(form, {"Demo@2025", "Demo@2025", "Demo@2025"});
    form.submit();
    EXPECT_FALSE(form.isRunning());
    EXPECT_EQ(form.oldPasswordError(), "");
    EXPECT_EQ(form.newPasswordError(), "新密码不能与旧密码相同");
    EXPECT_EQ(form.confirmPasswordError(), "");
}

} // namespace
} // namespace tavo
