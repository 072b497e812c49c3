// The second-factor dialog's motion, on animation time the test moves by hand: the code section
// fades and unfolds once a method is chosen, and while the countdown runs the other method tiles
// fade and fold away. The dialog runs against an app core signed in with a password on a device
// the reference backend does not trust yet, so the methods and the code request are real.
#include "support/app_fixture.h"
#include "support/reference_backend.h"
#include "support/stepped_animation_time.h"
#include "support/wait.h"

#include "app/themes/app_theme.h"
#include "features/auth_ui/presentation/qml/pending_dialog.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tavo_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tavo_AuthPlugin)

namespace tavo {
namespace {

using test::SteppedAnimationTime;

constexpr const char* host = R"(
import QtQuick
import QtQuick.Controls
import Tavo.Auth

ApplicationWindow {
    id: window
    required property var auth
    required property var theme
    required property var pending
    width: 800
    height: 1000
    visible: true

    SecondFactorDialog {
        theme: window.theme
        pending: window.pending
        app: ({ auth: window.auth, router: { screen: "AuthPage" } })
    }
}
)";

void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& wanted, QList<QQuickItem*>& found) {
    if (wanted(item))
        found.append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, wanted, found);
}

bool isA(const QObject* object, const char* qmlType) {
    return QString::fromLatin1(object->metaObject()->className()).startsWith(QLatin1String(qmlType));
}

class SecondFactorDialogMotion : public test::AppFixture {
protected:
    void SetUp() override {
        // The GUI-thread render loop leaves the animation driver to the test.
        qputenv("QSG_RENDER_LOOP", "basic");
        AppFixture::SetUp();
        makeContainer();
        container->appConfig.resetGrpcConfig({backend.endpoint(), false});
        test::wait(container->auth.loginWithPassword(QStringLiteral("demo"), QStringLiteral("Demo@2025")));
        ASSERT_EQ(container->auth.currentAuthInfo()->trustLevel, TrustLevel::untrusted);

        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(host, QUrl(QStringLiteral("qrc:/second_factor_test_host.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
            {{QStringLiteral("auth"), QVariant::fromValue(&container->auth)},
             {QStringLiteral("theme"), QVariant::fromValue(&theme)},
             {QStringLiteral("pending"), QVariant::fromValue(&pending)}})));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        pending.show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return tiles().size() == 2 && tile("sms"); }, 30000))
            << "the backend's two methods are shown";
        settle();
    }

    void TearDown() override {
        window.reset();
        if (container) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return container->grpcChannel.callsInFlight() == 0; }, 10000));
        }
        container.reset();
    }

    QList<QQuickItem*> items(const std::function<bool(QQuickItem*)>& wanted) const {
        QList<QQuickItem*> found;
        collect(window->contentItem(), wanted, found);
        return found;
    }
    QList<QQuickItem*> tiles() const {
        return items([](QQuickItem* item) { return isA(item, "MfaMethodTile"); });
    }
    QQuickItem* tile(const char* methodType) const {
        for (QQuickItem* item : tiles())
            if (item->property("methodType").toString() == QLatin1String(methodType))
                return item;
        return nullptr;
    }
    // The section with the code field: the field's enclosing column.
    QQuickItem* codeSection() const {
        const auto fields = items([](QQuickItem* item) { return isA(item, "OtpInputField"); });
        return fields.size() == 1 ? fields.first()->parentItem() : nullptr;
    }
    // The dialog's state, which its scrolling content carries.
    QObject* controller() const {
        const auto holders =
            items([](QQuickItem* item) { return item->property("controller").value<QObject*>() != nullptr; });
        return holders.size() == 1 ? holders.first()->property("controller").value<QObject*>() : nullptr;
    }

    // Lets queued animation starts happen, moves animation time, and lays the dialog out again.
    void advance(qint64 ms) {
        QCoreApplication::processEvents();
        time.step(ms);
        settle();
    }
    void settle() {
        QCoreApplication::processEvents();
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window.get(), 30000));
    }

    test::ReferenceBackend backend;
    SteppedAnimationTime time;
    AppTheme theme{Brightness::light, QStringLiteral("sans-serif")};
    PendingDialog pending;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(SecondFactorDialogMotion, TheCodeSectionFadesAndUnfoldsWhenAMethodIsChosen) {
    QQuickItem* section = codeSection();
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(section->isVisible()) << "no method chosen yet";
    EXPECT_EQ(section->opacity(), 0.0);

    QMetaObject::invokeMethod(tile("sms"), "tapped");
    ASSERT_EQ(controller()->property("selectedMethod").toString(), "sms");
    const qreal fullHeight = section->implicitHeight();
    ASSERT_GT(fullHeight, 0);

    advance(150);
    EXPECT_TRUE(section->isVisible());
    EXPECT_GT(section->opacity(), 0.0);
    EXPECT_LT(section->opacity(), 1.0);
    EXPECT_GT(section->height(), 0.0);
    EXPECT_LT(section->height(), fullHeight);

    advance(200);
    EXPECT_EQ(section->opacity(), 1.0);
    EXPECT_EQ(section->height(), fullHeight);
}

TEST_F(SecondFactorDialogMotion, WhileTheCountdownRunsTheOtherTilesCrossFadeAway) {
    QQuickItem* sms = tile("sms");
    QQuickItem* email = tile("email");
    ASSERT_NE(email, nullptr);
    const qreal tileHeight = email->height();
    ASSERT_GT(tileHeight, 0);

    QMetaObject::invokeMethod(email, "tapped");
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller()->property("countdown").toInt() > 0; }, 30000))
        << "the code was sent and the countdown runs";
    // The real clock ran while the code was sent; animation time did not.
    settle();
    EXPECT_EQ(sms->opacity(), 1.0) << "the collapse has only just begun";
    EXPECT_EQ(sms->height(), tileHeight);

    advance(150);
    EXPECT_TRUE(sms->isVisible());
    EXPECT_GT(sms->opacity(), 0.0);
    EXPECT_LT(sms->opacity(), 1.0);
    EXPECT_GT(sms->height(), 0.0);
    EXPECT_LT(sms->height(), tileHeight);
    EXPECT_EQ(email->opacity(), 1.0) << "the chosen method stays";
    EXPECT_EQ(email->height(), tileHeight);

    advance(200);
    EXPECT_EQ(sms->opacity(), 0.0);
    EXPECT_FALSE(sms->isVisible());
    EXPECT_EQ(email->opacity(), 1.0);
    EXPECT_TRUE(email->isVisible());
}

// A form whose yes/no dialog goes while the form's flow waits on it (the app quitting): the flow
// hears "no" there and then, with no event loop to run afterwards.
TEST(PendingDialogLifetime, ADialogThatGoesWhileOpenAnswersNo) {
    auto dialog = std::make_unique<PendingDialog>();
    auto answer = dialog->exec();
    ASSERT_TRUE(dialog->isOpen());
    ASSERT_FALSE(answer.isReady());
    dialog.reset();
    ASSERT_TRUE(answer.isReady());
    EXPECT_FALSE(test::wait(std::move(answer)));
}

} // namespace
} // namespace tavo
