#include "speakers/names/NameOfferRow.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// One application for the program, never destroyed: Qt Quick's themes go away at exit, and
// an application destroyed after them would reach into them.
void ensureApp() {
    static int argc = 1;
    static char name[] = "test_speakers_views";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

// The items under `item` with the object name, in the visual tree (a Repeater's delegates
// are visual children only).
QList<QQuickItem*> itemsNamed(QQuickItem* item, const QString& name) {
    QList<QQuickItem*> found;
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name) {
            found.append(child);
        }
        found.append(itemsNamed(child, name));
    }
    return found;
}

TEST(NameOffersViewTest, ShowsTheOffersAndHandsBackTheClickedName) {
    ensureApp();
    NameOfferRow row;
    row.setIdentifier(QStringLiteral("speaker-name-offer"));
    row.setOffers({{QStringLiteral("Anna (voice 0.81)"), QStringLiteral("Anna")},
                   {std::nullopt, QStringLiteral("Bo")},
                   {std::nullopt, QStringLiteral("Cy")}});
    row.setChosenIndex(2);

    QQuickView view;
    view.setInitialProperties({{"row", QVariant::fromValue(static_cast<QObject*>(&row))}});
    view.setSource(QUrl::fromLocalFile(QStringLiteral(SPEAKERS_QML_DIR "/NameOffers.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    ASSERT_TRUE(view.rootObject());
    EXPECT_EQ(view.rootObject()->property("spacing").toReal(), 6);

    auto buttons = itemsNamed(view.rootObject(), QStringLiteral("speaker-name-offer"));
    ASSERT_EQ(buttons.size(), 3);
    std::sort(buttons.begin(), buttons.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
    EXPECT_EQ(buttons[0]->property("text").toString(), "Anna (voice 0.81)");
    EXPECT_EQ(buttons[1]->property("text").toString(), "Bo");
    EXPECT_FALSE(buttons[0]->property("highlighted").toBool());
    EXPECT_TRUE(buttons[2]->property("highlighted").toBool());

    QSignalSpy taken(&row, &NameOfferRow::taken);
    QMetaObject::invokeMethod(buttons[0], "clicked");
    ASSERT_EQ(taken.count(), 1);
    EXPECT_EQ(taken.front().front().toString(), "Anna");

    row.step(-1, false);
    EXPECT_TRUE(buttons[1]->property("highlighted").toBool());
    EXPECT_FALSE(buttons[2]->property("highlighted").toBool());
}

} // namespace
} // namespace corvela
