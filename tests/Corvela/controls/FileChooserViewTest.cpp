// A file chooser that saves, in Qt's own file dialog as where the desktop has no file-chooser
// portal (offscreen there is none).
#include "Screen.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace corvela {
namespace {

bool isNameField(const QQuickItem* item) {
    return item->objectName() == u"fileNameTextField";
}

// The dialog, made at the first opening, shows the name suggested each time it opens, the one
// it showed before replaced, and the chooser reports that name in the dialog's folder.
TEST(FileChooserView, ASaveShowsTheSuggestedNameEachTimeAndReportsItInTheFolderShown) {
    test::Screen screen(QStringLiteral("Pelnor.Controls"), QStringLiteral("PushButton"));
    ASSERT_TRUE(screen.ready());
    QQmlComponent component(&screen.engine());
    component.setData("import Pelnor.Controls\n"
                      "FileChooser { mode: FileChooser.SaveFile; nameFilters: [\"Zip (*.zip)\"] }",
                      QUrl());
    QObject* chooser = component.create();
    ASSERT_TRUE(chooser) << component.errorString().toStdString();
    // Under the screen's item, as a chooser declared in a screen is.
    chooser->setParent(screen.root());
    QSignalSpy accepted(chooser, SIGNAL(accepted()));

    for (const QString& name : {QStringLiteral("Apollo.zip"), QStringLiteral("Hermes 2.zip")}) {
        chooser->setProperty("suggestedName", name);
        ASSERT_TRUE(QMetaObject::invokeMethod(chooser, "open"));
        QQuickItem* field = screen.findOutside(isNameField);
        ASSERT_TRUE(field) << name.toStdString() << ": Qt's own dialog shows";
        EXPECT_EQ(field->property("text").toString().toStdString(), name.toStdString());
        ASSERT_TRUE(screen.click(screen.findOutside([](const QQuickItem* item) {
            return item->inherits("QQuickAbstractButton") && item->isVisible() &&
                   item->property("text").toString() == u"Save";
        })));
        ASSERT_EQ(accepted.size(), name.startsWith(u"Apollo") ? 1 : 2);
        const auto* panel = chooser->property("panel").value<QObject*>();
        ASSERT_TRUE(panel);
        const QString folder = panel->property("currentFolder").toUrl().toLocalFile();
        EXPECT_EQ(chooser->property("selectedFile").toUrl().toLocalFile().toStdString(),
                  QDir(folder).filePath(name).toStdString());
        EXPECT_FALSE(screen.findOutside(isNameField)) << "the dialog closed";
    }
}

} // namespace
} // namespace corvela
