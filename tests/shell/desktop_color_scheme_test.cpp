// The desktop's light/dark preference through the XDG desktop portal, against a stand-in portal on
// a private session bus that switches the preference while the app listens.

#include "platform/appearance/desktop_color_scheme.h"
#include "support/private_bus.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using namespace std::chrono_literals;
using Preference = DesktopColorScheme::Preference;

// A session bus of the test's own, and the stand-in portal on it.
class PortalBus : public ::testing::Test {
protected:
    // Each test gets its own session bus; the connection is named "portal".
    void SetUp() override {
        ASSERT_TRUE(bus_.start());
        connection_ = std::make_unique<QDBusConnection>(bus_.connect(QStringLiteral("portal")));
        ASSERT_TRUE(connection_->isConnected());
    }
    void TearDown() override {
        // The portal process is stopped before the connection and the bus it uses.
        portal_.kill();
        portal_.waitForFinished();
        connection_.reset();
        bus_.stop();
    }

    void startPortal(Preference initial, QStringList extra = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        portal_.setProcessEnvironment(environment);
        portal_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        portal_.start(QStringLiteral(TAVO_STAND_IN_PORTAL), QStringList{QString::number(uint(initial))} + extra);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return connection_->interface()->isServiceRegistered("org.freedesktop.portal.Desktop").value(); },
            10000));
    }

    // The user switches the desktop between light and dark.
    void switchDesktop(Preference preference) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                           "/org/freedesktop/portal/desktop", "test.tavo.PortalControl",
                                                           "SetColorScheme");
        call << uint(preference);
        ASSERT_EQ(connection_->call(call).type(), QDBusMessage::ReplyMessage);
    }

    test::PrivateBus bus_;
    QProcess portal_;
    std::unique_ptr<QDBusConnection> connection_;
};

TEST_F(PortalBus, FollowsTheDesktopWhenItSwitches) {
    struct Case {
        const char* name;
        QStringList portalArguments;
    };
    // The same scheme logic must work with a portal that lacks ReadOne, simulated by the
    // --read-only argument.
    const Case cases[] = {{"current portal", {}}, {"older portal without ReadOne", {"--read-only"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startPortal(Preference::dark, c.portalArguments);
        DesktopColorScheme scheme(*connection_);
        QSignalSpy changed(&scheme, &DesktopColorScheme::changed);
        scheme.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.preference() == Preference::dark; }, 10000));
        EXPECT_TRUE(scheme.prefersDark());

        switchDesktop(Preference::light);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.preference() == Preference::light; }, 10000));
        EXPECT_FALSE(scheme.prefersDark());
        switchDesktop(Preference::dark);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.preference() == Preference::dark; }, 10000));
        // Three changes: the initial dark read, then light, then dark again.
        EXPECT_EQ(changed.count(), 3);
        // The connection is shared across cases, so the portal is killed and its name must
        // disappear before the next case starts one.
        portal_.kill();
        portal_.waitForFinished();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !connection_->interface()->isServiceRegistered("org.freedesktop.portal.Desktop").value(); },
            10000));
    }
}

// "No preference" from the portal, or no portal at all: the platform palette decides.
TEST_F(PortalBus, WithoutAPreferenceThePaletteDecides) {
    // A window colour with lightness below 128 counts as dark for this comparison.
    const bool paletteIsDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    DesktopColorScheme withoutPortal(*connection_);
    withoutPortal.start();
    QTest::qWait(200); // the failed read has nothing to change
    EXPECT_EQ(withoutPortal.preference(), Preference::none);
    EXPECT_EQ(withoutPortal.prefersDark(), paletteIsDark);

    // The portal starts with the opposite of the palette, so that its effect is visible.
    startPortal(paletteIsDark ? Preference::light : Preference::dark);
    DesktopColorScheme scheme(*connection_);
    scheme.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.prefersDark() != paletteIsDark; }, 10000));
    switchDesktop(Preference::none);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.preference() == Preference::none; }, 10000));
    // Once the portal reports no preference, the answer falls back to the palette.
    EXPECT_EQ(scheme.prefersDark(), paletteIsDark);
}

} // namespace
} // namespace tavo
