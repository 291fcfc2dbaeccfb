#include "captions/screens/CaptionPanel.h"

#include "session/Engine.h"
#include "settings/Settings.h"

#include "PrivateXServer.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QProcess>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;

// The panel's frames are read back from a private X server, started before the application
// object is made so that the windows go to it.
[[maybe_unused]] const bool kServerStarted = pelnor::test::startPrivateXServer();

// What an X tool prints about `window`.
QString xTool(const QString& tool, const QWindow& window, QStringList more = {}) {
    QProcess info;
    info.start(tool, QStringList{QStringLiteral("-id"), QString::number(window.winId())} + more);
    if (!info.waitForFinished(30'000)) {
        return {};
    }
    return QString::fromLocal8Bit(info.readAllStandardOutput());
}

// What the X server says of a window: its position on the screen and its size, when it is
// mapped.
QRect serverGeometry(const QWindow& window) {
    const QString text = xTool(QStringLiteral("xwininfo"), window);
    if (!text.contains(u"IsViewable")) {
        return {};
    }
    const auto number = [&](const char* label) {
        const QRegularExpression line(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return line.match(text).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
            number("Height")};
}

// Whether the window asks the window manager to keep it above the others (_NET_WM_STATE).
bool asksToStayAbove(const QWindow& window) {
    return xTool(QStringLiteral("xprop"), window, {QStringLiteral("_NET_WM_STATE")})
        .contains(u"_NET_WM_STATE_ABOVE");
}

class PanelUnderX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kServerStarted) {
            GTEST_SKIP() << "no X server could be started";
        }
    }
    test::TempHome home;
};

TEST_F(PanelUnderX11, TheSavedFrameComesBackAtTheNextStart) {
    {
        Engine engine(home.services());
        QQmlEngine qml;
        CaptionPanel panel(engine, qml);
        QQuickWindow* window = panel.window();
        ASSERT_TRUE(window);
        panel.show();
        EXPECT_TRUE(waitUntil([&] { return serverGeometry(*window) == QRect(190, 20, 900, 160); }))
            << "first at the top centre of the screen";
        window->setGeometry(300, 420, 700, 180);
        ASSERT_TRUE(
            waitUntil([&] { return serverGeometry(*window) == QRect(300, 420, 700, 180); }));
        // The program saves what the server reports back.
        EXPECT_TRUE(waitUntil([&] {
            return engine.services().settings->string(
                       QString::fromLatin1(CaptionPanel::kFrameKey)) == u"300 420 700 180";
        }));
        panel.hide();
    }
    // The next run of the program: a new controller over the same settings file.
    Engine engine(home.services());
    QQmlEngine qml;
    CaptionPanel panel(engine, qml);
    QQuickWindow* window = panel.window();
    ASSERT_TRUE(window);
    panel.show();
    EXPECT_TRUE(waitUntil([&] { return serverGeometry(*window) == QRect(300, 420, 700, 180); }))
        << "where the user left it: " << serverGeometry(*window).x() << ","
        << serverGeometry(*window).y();
}

TEST_F(PanelUnderX11, ThePinRuleDecidesWhetherTheShownPanelAsksToStayAbove) {
    Engine engine(home.services());
    Settings& settings = *engine.services().settings;
    QQmlEngine qml;
    CaptionPanel panel(engine, qml);
    QQuickWindow* window = panel.window();
    ASSERT_TRUE(window);
    // Without a window manager the server keeps the state a window is mapped with: each case
    // shows the panel again after the rule.
    struct Case {
        bool appInactive;
        bool pinned;
        bool above;
    };
    for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false},
                         Case{true, true, true}}) {
        settings.setValue("overlayPinned", c.pinned);
        panel.applyLevel(c.appInactive);
        panel.show();
        ASSERT_TRUE(waitUntil([&] { return serverGeometry(*window).isValid(); }));
        EXPECT_EQ(asksToStayAbove(*window), c.above) << c.appInactive << c.pinned;
        panel.hide();
        ASSERT_TRUE(waitUntil([&] { return !serverGeometry(*window).isValid(); }));
    }
}

TEST_F(PanelUnderX11, AWindowPresentedNearThePanelStandsBesideItOnItsScreen) {
    Engine engine(home.services());
    QQmlEngine qml;
    CaptionPanel panel(engine, qml);
    QQuickWindow* window = panel.window();
    ASSERT_TRUE(window);
    window->setGeometry(200, 100, 600, 160);
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return serverGeometry(*window) == QRect(200, 100, 600, 160); }));

    QWindow other;
    other.resize(300, 200);
    panel.presentNearOverlay(other);
    EXPECT_TRUE(waitUntil([&] { return serverGeometry(other) == QRect(350, 272, 300, 200); }))
        << "centred 12 under the panel: " << serverGeometry(other).x() << ","
        << serverGeometry(other).y();
    EXPECT_EQ(other.screen(), window->screen());

    // Near the bottom of the screen there is no room under it: 12 above it.
    other.hide();
    window->setPosition(600, 560);
    ASSERT_TRUE(waitUntil([&] { return serverGeometry(*window).topLeft() == QPoint(600, 560); }));
    panel.presentNearOverlay(other);
    EXPECT_TRUE(waitUntil([&] { return serverGeometry(other) == QRect(750, 348, 300, 200); }))
        << serverGeometry(other).x() << "," << serverGeometry(other).y();
}

} // namespace
} // namespace corvela
