// The change-password form's rules as the dialog uses them: when each field's error shows, when
// "提交" may be pressed, and what pressing it does against the reference backend.
#include "features/account/presentation/qml/reset_password_form.h"
#include "support/app_fixture.h"
#include "support/qt_printers.h"
#include "support/reference_backend.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// The three field texts, in the order fill sets them.
struct Texts {
    QString oldPassword, newPassword, confirmPassword;
};

// Goes through the setters only. These alone show no error for the old and new fields, while the
// confirmation is checked on every set.
void fill(ResetPasswordForm& form, const Texts& texts) {
    form.setOldPassword(texts.oldPassword);
    form.setNewPassword(texts.newPassword);
    form.setConfirmPassword(texts.confirmPassword);
}

// From the table, lengths are checked after trimming, with 5 and 21 characters refused. New and
// confirmation are compared trimmed, and new equal to old is refused. Each case uses a fresh form,
// and SCOPED_TRACE names the failing triple.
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

// The setters leave the old and new errors empty, and validateOldPassword and validateNewPassword,
// run on leaving a field, fill them. reset clears the texts and every error, and canSubmit becomes
// false.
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

// The form handed the account of a signed-in user, as the dialog hands it.
class ResetPasswordSubmit : public test::AppFixture {
protected:
    // The gRPC method path whose calls the reference backend counts.
    static constexpr const char* changePassword = "/user.UserService/ChangeMyPassword";

    // Signs in by OTP against the reference backend. It requests a code for the phone, reads that
    // code back from the backend's log, logs in, and then hands the signed-in account to the form.
    void SetUp() override {
        AppFixture::SetUp();
        makeContainer();
        container->appConfig.resetGrpcConfig({backend.endpoint(), false});
        test::wait(container->authRepository.requestLoginOtpByPhone(QStringLiteral("+86"), QStringLiteral("13800138000")));
        test::wait(container->auth.loginWithOtp(QStringLiteral("+8613800138000"),
                                                backend.codeFromLog(QStringLiteral("sign-in code for +8613800138000"))));
        ASSERT_TRUE(container->auth.isSignedIn());
        form.setAccount(&container->account);
    }
    // Waits until no gRPC call is in flight before destroying the container, so no call still
    // running outlives the channel it uses.
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([this] { return container->grpcChannel.callsInFlight() == 0; }, 10000));
        container.reset();
    }

    test::ReferenceBackend backend;
    ResetPasswordForm form;
};

// With all three equal, only the new field shows its error. The old text is valid, and the
// confirmation matches. Nothing starts running, so runningChanged never fires and no call is sent.
TEST_F(ResetPasswordSubmit, AnInvalidFormShowsEveryErrorAndSendsNothing) {
    QSignalSpy running(&form, &ResetPasswordForm::runningChanged);
    fill(form, {"Demo@2025", "Demo@2025", "Demo@2025"});
    form.submit();
    EXPECT_EQ(form.oldPasswordError(), "");
    EXPECT_EQ(form.newPasswordError(), "新密码不能与旧密码相同");
    EXPECT_EQ(form.confirmPasswordError(), "");
    EXPECT_TRUE(running.isEmpty());
    EXPECT_EQ(backend.callCount(changePassword), 0);
}

// submit sets running before returning, and canSubmit is false while running. The second submit is
// therefore ignored, leaving one success and one backend call.
TEST_F(ResetPasswordSubmit, AValidFormRunsTheChangeOnceAndSucceeds) {
    QSignalSpy succeeded(&form, &ResetPasswordForm::succeeded);
    fill(form, {"Demo@2025", "Newer@2025", "Newer@2025"});
    form.submit();
    EXPECT_TRUE(form.isRunning());
    EXPECT_FALSE(form.canSubmit()) << "no second press while the change runs";
    form.submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isRunning(); }, 10000));
    EXPECT_EQ(succeeded.size(), 1);
    EXPECT_EQ(backend.callCount(changePassword), 1);
}

} // namespace
} // namespace tavo
