// The main window end to end: projects made in its sidebar, recordings dropped on it and
// imported for real (espeak-ng speech encoded by FFmpeg, recognized by PocketSphinx, saved by
// the controller), then each of their records pinned, renamed, moved, deleted and restored
// from its menus, and a project deleted after its warning, with the files on disk checked at
// each step.

#include "library/screens/MainWindow.h"

#include "MediaFiles.h"
#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"
#include "import/ImportPipeline.h"
#include "import/screens/ImportSheet.h"
#include "languages/L10n.h"
#include "platform/classicspeech/PocketSphinxEngine.h"
#include "platform/speechanalyzer/FakeSpeechAnalyzerPlatform.h"
#include "records/RecordFiles.h"
#include "records/TrashedItem.h"
#include "session/Engine.h"
#include "session/StandardRecognizers.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <QtQuickTest/quicktest.h>

#include <algorithm>

#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;
using Kind = ImportPipeline::Stage::Kind;

// The controller's services with the classic recognizer on PocketSphinx, which hears a file in
// real time on the controller's clock: a clock driven by hand would race it.
Services classicServices(Services services) {
    services.clock = pelnor::system_clock();
    services.settings->setValue("classicSpeech", true);
    services.recognizers = std::make_shared<StandardRecognizers>(
        std::make_shared<FakeSpeechAnalyzerPlatform>(), std::make_shared<PocketSphinxEngine>(),
        services.settings, services.clock, services.log);
    return services;
}

class MainWindowDrop : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setLang("en");
        const auto spoken = [this](const QString& name, const QString& text) {
            const QString wav = media.speech(name + ".wav", "en-us", text);
            return wav.isEmpty() ? QString() : media.encoded(name + ".m4a", wav, 44100, 1);
        };
        weekly = spoken("Weekly call", "Good morning everyone. The budget report is ready.");
        design = spoken("Design review", "We keep the blue header and ship the new icons.");
        ASSERT_FALSE(weekly.isEmpty() || design.isEmpty()) << media.error().toStdString();
        agenda = media.raw("agenda.md", "# Agenda\n\n- Budget\n");
    }
    void TearDown() override {
        screen.reset();
        ImportPipeline& importer = engine.importer();
        if (importer.stage().busy()) {
            importer.cancel();
            EXPECT_TRUE(waitUntil([&] { return !importer.stage().busy(); }));
        }
    }

    bool shown(const QString& name) const {
        const QList<QQuickItem*> found = screen->findAll(name);
        return found.size() == 1 && found.front()->isVisible();
    }
    QString root() { return engine.knowledge().kbRoot(); }
    // The record's document, transcript and record JSON are all in the project's folder.
    bool recordIn(const QString& project, const QString& name) {
        const auto files = RecordFiles::locate(root(), project, name);
        return files && QFile::exists(files->document) && QFile::exists(files->transcript) &&
               QFile::exists(files->json);
    }
    // None of the record's files is left in the project's folder.
    bool recordGone(const QString& project, const QString& name) {
        const auto files = RecordFiles::locate(root(), project, name);
        return files && !QFile::exists(files->document) && !QFile::exists(files->transcript) &&
               !QFile::exists(files->json);
    }
    bool trashed(const QString& name) const {
        return std::ranges::any_of(engine.trash(),
                                   [&](const TrashedItem& item) { return item.name == name; });
    }
    // The interface language switched the way the settings window switches it.
    void switchLanguage(const QString& lang) {
        engine.services().settings->setValue("defaultLanguage", lang);
        engine.applyAiSettings();
    }
    void grab(const char* name) {
        screen->grab(QStringLiteral("library"), QString::fromLatin1(name),
                     [this](const QString& lang) { switchLanguage(lang); });
    }
    QString rowValue(int row, int role) const {
        return window->records()->data(window->records()->index(row), role).toString();
    }

    // The sidebar's new-project field, typed by the user.
    void newProject(const QString& name) {
        ASSERT_TRUE(screen->click("new-project"));
        screen->settle();
        screen->type(name);
        screen->key(Qt::Key_Return);
        screen->settle();
        ASSERT_TRUE(QDir(root() + u'/' + name).exists());
        ASSERT_TRUE(shown("sidebar-project-" + name));
    }

    // A drag of the files enters the window, moves over it and drops there, as the desktop
    // delivers it; returns whether the window accepted the drop. While it hovers, the overlay
    // names the project the documents go into.
    bool drop(const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls << QUrl::fromLocalFile(path);
        }
        mime.setUrls(urls);
        const QPointF at(screen->window()->width() / 2.0, screen->window()->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen->window(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen->window(), &move);
        screen->settle();
        EXPECT_TRUE(shown("drop-overlay"));
        EXPECT_EQ(window->dropText(),
                  "Drop: recordings and videos are processed, documents go into " +
                      window->itemProject());
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen->window(), &dropped);
        screen->settle();
        EXPECT_FALSE(shown("drop-overlay"));
        return dropped.isAccepted();
    }

    // The import sheet the drop brought up over the window, once it has probed the file.
    QQuickWindow* sheetWindow() const {
        for (QWindow* shown : QGuiApplication::topLevelWindows()) {
            auto* window = qobject_cast<QQuickWindow*>(shown);
            if (window && window->isVisible() && window->property("sheet").value<ImportSheet*>()) {
                return window;
            }
        }
        return nullptr;
    }
    // A click on the sheet's button `name`, which must be shown and enabled.
    ::testing::AssertionResult clickInSheet(QQuickWindow* sheet, const QString& name) {
        QList<QQuickItem*> found;
        const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->objectName() == name) {
                found << item;
            }
            for (QQuickItem* child : item->childItems()) {
                visit(child);
            }
        };
        visit(sheet->contentItem());
        if (found.size() != 1 || !found.front()->isVisible() || !found.front()->isEnabled()) {
            return ::testing::AssertionFailure() << "no button " << name.toStdString();
        }
        QQuickItem* button = found.front();
        QTest::mouseClick(
            sheet, Qt::LeftButton, {},
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        return ::testing::AssertionSuccess();
    }

    // The import sheet that the drop of `recording` opened, its options set for `project`
    // (no translation, notes or speakers, to keep it short), Start, then Done once saved;
    // the record's name.
    QString importInto(const QString& project, const QString& recording) {
        ImportPipeline& importer = engine.importer();
        QQuickWindow* sheetShown = nullptr;
        if (!waitUntil([&] {
                sheetShown = sheetWindow();
                return sheetShown && !importer.stage().busy();
            })) {
            ADD_FAILURE() << "no import sheet";
            return {};
        }
        auto* sheet = sheetShown->property("sheet").value<ImportSheet*>();
        EXPECT_EQ(sheet->title(), QFileInfo(recording).fileName()) << "the drop hands it on";
        EXPECT_FALSE(importer.sourceError())
            << importer.sourceError().value_or(Wording()).text().toStdString();
        sheet->setProject(project);
        sheet->setLanguage("en-US");
        sheet->setTranslation("off");
        sheet->setMakeNotes(false);
        sheet->setMakeQa(false);
        sheet->setSpeakers(false);
        QQuickTest::qWaitForPolish(sheetShown);
        if (!clickInSheet(sheetShown, "import-start")) {
            ADD_FAILURE() << "Start is not offered";
            return {};
        }
        if (!waitUntil([&] { return !importer.stage().busy(); }) ||
            importer.stage().kind != Kind::done || !importer.savedName()) {
            ADD_FAILURE() << "not imported: " << importer.stage().message.text().toStdString();
            return {};
        }
        EXPECT_EQ(importer.savedProject(), project);
        const QString name = *importer.savedName();
        if (!waitUntil([&] {
                QQuickTest::qWaitForPolish(sheetShown);
                return bool(clickInSheet(sheetShown, "import-done"));
            }) ||
            !waitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return sheetWindow() == nullptr;
            })) {
            ADD_FAILURE() << "the sheet stays";
        }
        return name;
    }

    test::TempHome home;
    test::MediaFiles media;
    Engine engine{classicServices(home.services())};
    QString weekly;
    QString design;
    QString agenda;
    std::unique_ptr<Screen> screen;
    MainWindow* window = nullptr;
};

TEST_F(MainWindowDrop, DroppedRecordingsBecomeRecordsThatThePageKeepsInOrder) {
    screen = std::make_unique<Screen>(
        QStringLiteral("Pelnor.Library"), QStringLiteral("MainWindowView"),
        QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(&engine)}}, QSize(1120, 740));
    ASSERT_TRUE(screen->ready());
    window = screen->root()->property("window").value<MainWindow*>();
    ASSERT_TRUE(window);
    screen->settle();

    newProject("Borealis");
    newProject("Apollo");
    EXPECT_EQ(window->itemProject(), "Apollo");
    EXPECT_TRUE(shown("records-empty"));

    // The first recording, dropped alone.
    ASSERT_TRUE(drop({weekly}));
    const QString first = importInto("Apollo", weekly);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(recordIn("Apollo", first));
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("record-" + first);
    }));

    // The second with a document: the recording goes to the import, the document into the
    // selected project.
    ASSERT_TRUE(drop({design, agenda}));
    EXPECT_TRUE(QFile::exists(root() + "/Apollo/agenda.md"));
    const QString second = importInto("Apollo", design);
    ASSERT_FALSE(second.isEmpty());
    ASSERT_NE(first, second);
    EXPECT_TRUE(recordIn("Apollo", second));
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("record-" + second) && shown("document-agenda.md");
    }));
    // Both today, newest first: their names begin with the date and time.
    const QString newer = std::max(first, second);
    const QString older = std::min(first, second);
    ASSERT_EQ(window->records()->rowCount(), 2);
    EXPECT_EQ(rowValue(0, RecordListModel::FileNameRole), newer);
    EXPECT_EQ(rowValue(1, RecordListModel::FileNameRole), older);
    EXPECT_EQ(rowValue(0, RecordListModel::SectionRole), "Today");
    EXPECT_EQ(rowValue(1, RecordListModel::SectionRole), "Today");
    // The sidebar's import status follows a live switch of the interface language.
    const auto status = [&] { return screen->find("kb-status")->property("text").toString(); };
    EXPECT_TRUE(status().startsWith("Imported and saved to Apollo: " + second))
        << status().toStdString();
    switchLanguage("zh");
    screen->settle();
    EXPECT_TRUE(status().startsWith("已导入并存入「Apollo」：" + second)) << status().toStdString();
    switchLanguage("en");
    screen->settle();
    EXPECT_TRUE(status().startsWith("Imported and saved to Apollo: " + second))
        << status().toStdString();
    grab("main-dropped");

    // The older one pinned from its menu goes to the top, under its own heading.
    ASSERT_TRUE(screen->click("record-" + older + "-menu"));
    screen->settle();
    ASSERT_TRUE(screen->click("record-pin-" + older));
    screen->settle();
    EXPECT_TRUE(engine.services()
                    .settings->value("pinnedRecords")
                    .toStringList()
                    .contains("Apollo/" + older));
    EXPECT_EQ(rowValue(0, RecordListModel::FileNameRole), older);
    EXPECT_EQ(rowValue(0, RecordListModel::SectionRole), "Pinned");
    EXPECT_EQ(rowValue(1, RecordListModel::SectionRole), "Today");

    // Renamed through its dialog: every file of the record follows, and so does the pin.
    ASSERT_TRUE(screen->click("record-" + older + "-menu"));
    screen->settle();
    ASSERT_TRUE(screen->click("record-rename-" + older));
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("rename-record-field");
    }));
    screen->retype("Launch plan");
    ASSERT_TRUE(screen->click("rename-record-ok"));
    screen->settle();
    // The date and time stay: "yyyy-MM-dd HHmm ".
    const QString renamed = older.left(16) + "Launch plan.md";
    EXPECT_TRUE(recordIn("Apollo", renamed)) << renamed.toStdString();
    EXPECT_TRUE(recordGone("Apollo", older));
    EXPECT_TRUE(engine.services()
                    .settings->value("pinnedRecords")
                    .toStringList()
                    .contains("Apollo/" + renamed));
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("record-" + renamed);
    }));
    EXPECT_EQ(rowValue(0, RecordListModel::FileNameRole), renamed);

    // The other one moved to Borealis through the move submenu.
    ASSERT_TRUE(screen->click("record-" + newer + "-menu"));
    screen->settle();
    ASSERT_TRUE(screen->click("record-move-" + newer));
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("move-to-Borealis");
    }));
    ASSERT_TRUE(screen->click("move-to-Borealis"));
    screen->settle();
    EXPECT_TRUE(recordIn("Borealis", newer));
    EXPECT_TRUE(recordGone("Apollo", newer));
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return screen->findAll("record-" + newer).isEmpty();
    }));
    EXPECT_EQ(window->records()->rowCount(), 1);

    // Deleted after its confirmation, then restored from Recently deleted.
    ASSERT_TRUE(screen->click("record-" + renamed + "-menu"));
    screen->settle();
    ASSERT_TRUE(screen->click("record-delete-" + renamed));
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("delete-record-confirm");
    }));
    ASSERT_TRUE(screen->click("delete-record-confirm"));
    screen->settle();
    EXPECT_TRUE(recordGone("Apollo", renamed));
    EXPECT_TRUE(trashed(renamed));
    EXPECT_TRUE(shown("records-empty"));
    ASSERT_TRUE(screen->click("sidebar-trash"));
    screen->settle();
    ASSERT_TRUE(shown("restore-" + renamed));
    ASSERT_TRUE(screen->click("restore-" + renamed));
    screen->settle();
    EXPECT_TRUE(recordIn("Apollo", renamed));
    EXPECT_FALSE(trashed(renamed));
    EXPECT_TRUE(screen->findAll("restore-" + renamed).isEmpty());
    ASSERT_TRUE(screen->click("sidebar-project-Apollo"));
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("record-" + renamed);
    }));

    // Borealis, holding a record, warns before it goes; then its record is in the trash.
    ASSERT_TRUE(screen->click("sidebar-project-Borealis"));
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("record-" + newer);
    }));
    ASSERT_TRUE(screen->click("project-menu-Borealis"));
    screen->settle();
    ASSERT_TRUE(screen->click("project-delete-Borealis"));
    ASSERT_TRUE(waitUntil([&] {
        screen->settle();
        return shown("delete-project-warning");
    }));
    EXPECT_FALSE(engine.projectDeletionWarning("Borealis").isEmpty());
    EXPECT_EQ(screen->find("delete-project-warning")->property("text").toString(),
              engine.projectDeletionWarning("Borealis"));
    EXPECT_TRUE(recordIn("Borealis", newer)) << "nothing gone before the confirmation";
    ASSERT_TRUE(screen->click("delete-project-confirm"));
    screen->settle();
    EXPECT_FALSE(QDir(root() + "/Borealis").exists());
    EXPECT_TRUE(trashed(newer));
    EXPECT_TRUE(screen->findAll("sidebar-project-Borealis").isEmpty());
    EXPECT_EQ(window->itemProject(), "Apollo");
    EXPECT_TRUE(recordIn("Apollo", renamed));
}

} // namespace
} // namespace corvela
