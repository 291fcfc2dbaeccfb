#include "workspace/screens/WorkspaceDock.h"

#include "captions/screens/CaptionPanel.h"
#include "session/Engine.h"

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

// The dock's frames are read back from a private X server, started before the application
// object is made so that the windows go to it.
[[maybe_unused]] const bool kServerStarted = pelnor::test::startPrivateXServer();

// What the X server says of a window: its position on the screen and its size.
QRect serverGeometry(const QWindow& window) {
    QProcess info;
    info.start(QStringLiteral("xwininfo"),
               {QStringLiteral("-id"), QString::number(window.winId())});
    if (!info.waitForFinished(30'000)) {
        return {};
    }
    const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
    const auto number = [&](const char* label) {
        const QRegularExpression line(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return line.match(text).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
            number("Height")};
}

TEST(DockUnderX11, TheServerHasTheDockWhereItsRulesPutIt) {
    if (!kServerStarted) {
        GTEST_SKIP() << "no X server could be started";
    }
    test::TempHome home;
    Engine engine(home.services());
    QQmlEngine qml;
    // The caption overlay's own panel, which carries the dock.
    CaptionPanel panel(engine, qml);
    QQuickWindow* overlay = panel.window();
    ASSERT_TRUE(overlay);
    overlay->setGeometry(200, 100, 600, 160);
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return serverGeometry(*overlay) == QRect(200, 100, 600, 160); }));
    auto* window = overlay->findChild<QQuickWindow*>(QStringLiteral("caption-dock"));
    ASSERT_TRUE(window);
    WorkspaceDock* dock = panel.dock();
    ASSERT_TRUE(dock);

    panel.toggleDock(0);
    EXPECT_TRUE(waitUntil([&] { return serverGeometry(*window) == QRect(200, 266, 600, 360); }))
        << "below the overlay: " << serverGeometry(*window).y();
    EXPECT_EQ(window->transientParent(), overlay);

    dock->setMode(QStringLiteral("left"));
    EXPECT_TRUE(waitUntil([&] { return serverGeometry(*window) == QRect(-186, 100, 380, 160); }))
        << "left of it, partly off the screen";

    overlay->setPosition(500, 300);
    EXPECT_TRUE(waitUntil([&] { return serverGeometry(*window) == QRect(114, 300, 380, 160); }))
        << "the dock follows the overlay";

    dock->setMode(QStringLiteral("free"));
    EXPECT_TRUE(waitUntil([&] { return serverGeometry(*window) == QRect(114, 324, 380, 160); }));
    overlay->setPosition(500, 500);
    ASSERT_TRUE(waitUntil([&] { return serverGeometry(*overlay).topLeft() == QPoint(500, 500); }));
    EXPECT_EQ(serverGeometry(*window), QRect(114, 324, 380, 160)) << "a free dock stays";
    EXPECT_EQ(dock->mode(), u"free") << "the program's own detach arms no snap";

    // Dropped 20 right of the overlay's right edge, beside it: it snaps back to that edge.
    window->setPosition(1120, 500);
    EXPECT_TRUE(waitUntil([&] { return serverGeometry(*window) == QRect(1106, 500, 380, 160); }))
        << serverGeometry(*window).x();
    EXPECT_EQ(dock->mode(), u"right");
    EXPECT_EQ(window->transientParent(), overlay);

    // Hidden with the overlay, the dock comes back with it.
    panel.hide();
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(dock->shown());
    panel.show();
    EXPECT_TRUE(waitUntil([&] { return serverGeometry(*window) == QRect(1106, 500, 380, 160); }));
}

} // namespace
} // namespace corvela
