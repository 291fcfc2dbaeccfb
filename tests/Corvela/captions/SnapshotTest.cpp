/*
 * Renders QML items to images and checks size, pixel format and colours, and that nothing comes
 * back when there is nothing to draw. A two-coloured window is built from inline QML, and a helper
 * waits for the snapshot coroutine so that the tests read as plain calls. The window has to be
 * shown and exposed before a snapshot can succeed.
 */
#include "captions/screens/Snapshot.h"

#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace corvela {
namespace {

// A shown window of 200 by 100 with a red left half and a blue right half.
std::unique_ptr<QQuickWindow> halves(QQmlEngine& qml) {
    QQmlComponent component(&qml);
    component.setData("import QtQuick\n"
                      "Window { width: 200; height: 100\n"
                      "  Rectangle { anchors.fill: parent; color: \"blue\" }\n"
                      "  Rectangle { objectName: \"left\"; width: 100; height: 100;"
                      " color: \"red\" }\n"
                      "  Item { objectName: \"empty\"; width: 0; height: 40 } }",
                      QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value;
    // the caller asserts on the null pointer instead.
    EXPECT_TRUE(window) << component.errorString().toStdString();
    return window;
}

std::optional<QImage> snapshot(QQuickItem& item) {
    return QCoro::waitFor(snapshotBitmap(item));
}

TEST(Snapshot, DrawsTheItemAtTwiceItsSizeOrGivesNothing) {
    QQmlEngine qml;
    auto window = halves(qml);
    ASSERT_TRUE(window);
    QQuickItem* content = window->contentItem();
    EXPECT_FALSE(snapshot(*content)) << "a hidden window draws nothing";

    window->show();
    // show() returns before the window system has exposed the window, so the snapshot waits for
    // that.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return window->isExposed(); }));
    const std::optional<QImage> image = snapshot(*content);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(400, 200));
    EXPECT_EQ(image->deviceIndependentSize(), QSizeF(200, 100));
    EXPECT_EQ(image->format(), QImage::Format_RGBA8888);
    EXPECT_EQ(image->pixelColor(20, 100), QColor(Qt::red));
    // The colours meet at x = 100 in the item, which is pixel 200 in the image, so 198 and 202 lie
    // two pixels to either side of the edge.
    EXPECT_EQ(image->pixelColor(198, 100), QColor(Qt::red)) << "the left half is 200 pixels";
    EXPECT_EQ(image->pixelColor(202, 100), QColor(Qt::blue));
    EXPECT_EQ(image->pixelColor(399, 199), QColor(Qt::blue));

    QQuickItem* left = window->findChild<QQuickItem*>(QStringLiteral("left"));
    ASSERT_TRUE(left);
    const std::optional<QImage> part = snapshot(*left);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size(), QSize(200, 200));
    EXPECT_EQ(part->pixelColor(199, 199), QColor(Qt::red));

    QQuickItem* empty = window->findChild<QQuickItem*>(QStringLiteral("empty"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(snapshot(*empty)) << "no width";
}

} // namespace
} // namespace corvela
