// The reader's operations on a meeting that kept its recording: two espeak-ng voices in an
// m4a made by FFmpeg, the second with the pilot tone by which the tiny diarizer model of the
// tests knows it, told apart again by the real diarizer; the export menu, the notes editor and
// recognizing again through the import's sheet.
#include "reader/screens/RecordReaderModel.h"

#include "import/ImportPipeline.h"

#include "MenuOpening.h"
#include "RecordedMeeting.h"
#include "Screen.h"
#include "TestModels.h"
#include "WaitUntil.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace corvela {
namespace {

using test::Screen;

const QString kFirstVoice =
    "Good morning everyone. The budget report is ready and the numbers look good for the third "
    "quarter. Who owns the budget for the launch?";
const QString kSecondVoice =
    "Ann owns the budget for the launch. Please send me the slides before Friday so that I can "
    "read them on the train. I will share my comments with the whole team on Monday morning.";

double wavSeconds(const QString& path) {
    return static_cast<double>(QFileInfo(path).size() - 44) / 2 / 16000;
}

class RecordOperationsView : public test::RecordedMeeting {
protected:
    static void SetUpTestSuite() {
        media = new test::MediaFiles;
        // Each voice speaks long enough (over 10 s) to count as a speaker of the recording.
        const QString first = media->speech("first.wav", "en-us", kFirstVoice + " " + kFirstVoice);
        const QString second =
            media->withPilot("second.wav", media->speech("second-plain.wav", "en+f3",
                                                         kSecondVoice + " " + kSecondVoice));
        ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << media->error().toStdString();
        firstSeconds = wavSeconds(first);
        secondSeconds = wavSeconds(second);
        m4a = media->encoded("talk.m4a", media->joined("talk.wav", {first, second}, 0.5, 1.5),
                             44100, 1);
        ASSERT_FALSE(m4a.isEmpty()) << media->error().toStdString();
    }
    static void TearDownTestSuite() { delete media; }

    void SetUp() override {
        pelnor::test::install_test_model("sortformer-tiny-voices.onnx",
                                         ModelStore::sortformerPath().toStdString());
        RecordedMeeting::SetUp();
        engine->services().settings->setValue("defaultLanguage", QStringLiteral("en"));
        engine->applyAiSettings();
        // Both voices' lines carry "Ann".
        const double secondStart = 0.5 + firstSeconds + 1.5;
        saveRecord(
            {{.t = 0.5 + firstSeconds, .speaker = QString("Ann"), .text = kFirstVoice, .s = 0.5},
             {.t = secondStart + secondSeconds,
              .speaker = QString("Ann"),
              .text = kSecondVoice,
              .s = secondStart}},
            m4a);
        open();
    }
    void TearDown() override {
        screen.reset();
        RecordedMeeting::TearDown();
    }

    void open() {
        screen = std::make_unique<Screen>(QStringLiteral("Pelnor.Reader"),
                                          QStringLiteral("RecordReaderView"),
                                          QVariantMap{{"engine", QVariant::fromValue(engine.get())},
                                                      {"project", "Team"},
                                                      {"name", kName}},
                                          QSize(1100, 720));
        ASSERT_TRUE(screen->ready());
        reader = screen->root()->property("reader").value<RecordReaderModel*>();
        ASSERT_TRUE(reader && reader->loaded());
    }
    void switchLanguage(const QString& lang) {
        engine->services().settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
    }
    void grab(const QString& name) {
        screen->grab(QStringLiteral("reader"), name,
                     [this](const QString& lang) { switchLanguage(lang); });
    }
    ::testing::AssertionResult menu(const char* entry) {
        if (auto opened = screen->click(QStringLiteral("reader-edit")); !opened) {
            return opened;
        }
        return screen->click(QString::fromLatin1(entry));
    }
    // An item of that name is on screen (a closed alert's are not in the tree at all).
    bool shown(const char* name) const {
        const QList<QQuickItem*> found = screen->findAll(QString::fromLatin1(name));
        return std::ranges::any_of(found, [](QQuickItem* item) { return item->isVisible(); });
    }
    QString text(const char* name) const {
        return screen->find(QString::fromLatin1(name))->property("text").toString();
    }
    // Lays out what changed at once, without a turn of the event loop.
    static void layOut(QQuickItem* item) {
        item->ensurePolished();
        for (QQuickItem* child : item->childItems()) {
            layOut(child);
        }
    }
    bool waitForResult() const {
        return QTest::qWaitFor([this] { return !engine->speakerRetell().speakerRetell(); }, 60000);
    }

    static inline test::MediaFiles* media = nullptr;
    static inline QString m4a;
    static inline double firstSeconds = 0;
    static inline double secondSeconds = 0;
    std::unique_ptr<Screen> screen;
    RecordReaderModel* reader = nullptr;
};

TEST_F(RecordOperationsView, TheSpeakersAreToldApartAgainFromTheRecordingWithUndo) {
    // The items that work from the recording have their height as the edit menu opens.
    const test::MenuHeights edit = test::openMenu(*screen, QStringLiteral("reader-edit"),
                                                  QStringLiteral("reader-edit-retell"));
    EXPECT_GT(edit.opened, 0);
    EXPECT_EQ(edit.opened, edit.laidOut) << "the edit menu opened at its full height";
    ASSERT_TRUE(screen->click(QStringLiteral("reader-edit-retell")));
    EXPECT_TRUE(shown("reader-retell-start")) << "asked first";
    grab(QStringLiteral("reader-retell-confirm"));
    ASSERT_TRUE(screen->click(QStringLiteral("reader-retell-start")));
    ASSERT_TRUE(waitForResult());
    ASSERT_TRUE(pelnor::test::waitUntil([this] { return reader->hasRetellResult(); }));
    screen->settle();

    // The record was read again, and the result is shown once: the controller no longer has it.
    const TranscriptRecord record = saved();
    EXPECT_NE(record.lines[0].speaker, record.lines[1].speaker);
    EXPECT_EQ(reader->document()->record.lines[1].speaker, record.lines[1].speaker);
    EXPECT_FALSE(engine->speakerRetell().speakerRetellResult());
    EXPECT_TRUE(shown("reader-retell-ok")) << "the result is shown";
    EXPECT_TRUE(shown("reader-retell-undo"));
    EXPECT_EQ(reader->retellTitle(), "The speakers were told apart again");
    EXPECT_EQ(text("reader-retell-message"),
              "1 line got another speaker; the record now has 2 speakers. Tap a name such as S1 "
              "to change it.");
    grab(QStringLiteral("reader-retell-result"));

    // A line corrected meanwhile (in another window of the record) stays corrected: the undo
    // puts back only the speakers.
    const QString corrected = QStringLiteral("Good morning, everyone.");
    ASSERT_TRUE(reader->editLine(0, corrected, std::nullopt, std::nullopt));
    ASSERT_TRUE(screen->click(QStringLiteral("reader-retell-undo")));
    EXPECT_EQ(saved().lines[0].text, corrected);
    EXPECT_EQ(saved().lines[1].speaker, u"Ann");
    EXPECT_EQ(reader->document()->record.lines[1].speaker, u"Ann");
    EXPECT_FALSE(reader->hasRetellResult());
    EXPECT_FALSE(shown("reader-retell-ok")) << "the alert closed";
}

TEST_F(RecordOperationsView, TheRetellingsRowShowsItsProgressAndCancels) {
    ASSERT_TRUE(reader->canRetell());
    // Started and cancelled within one turn of the event loop, the screen laid out without
    // one: the work cannot end before.
    reader->retellSpeakers();
    layOut(screen->root());
    EXPECT_TRUE(screen->find("reader-retell-row")->isVisible());
    EXPECT_EQ(text("reader-retell-text"), "Telling the speakers apart from the recording, 0%");
    EXPECT_FALSE(reader->canEditTranscript()) << "the record is in use meanwhile";
    EXPECT_FALSE(reader->canRetell());
    ASSERT_TRUE(screen->click(QStringLiteral("reader-retell-cancel")));
    grab(QStringLiteral("reader-retell-row"));
    ASSERT_TRUE(waitForResult());
    screen->settle();
    EXPECT_FALSE(shown("reader-retell-row"));
    EXPECT_FALSE(reader->hasRetellResult());
    EXPECT_TRUE(home.hasLogLine("[speaker] saved record: telling apart cancelled"));
    EXPECT_EQ(saved().lines[1].speaker, u"Ann");
}

TEST_F(RecordOperationsView, AResultWaitsForItsRecordsReaderAndIsShownOnce) {
    // The record becomes the live session's document while its speakers are told apart: the
    // work ends in a failure, while no reader is open.
    screen.reset();
    engine->knowledge().setTargetProject("Team");
    engine->speakerRetell().retellSpeakers("Team", kName);
    engine->records().setMeetingFile(kName);
    ASSERT_TRUE(waitForResult());
    engine->records().setMeetingFile(std::nullopt);
    ASSERT_TRUE(engine->speakerRetell().speakerRetellResult());

    // Another record's reader leaves it where it is.
    RecordReaderModel other(*engine, {.name = "2025-03-05 1000 Other.md", .project = "Team"});
    other.openRecord();
    EXPECT_FALSE(other.hasRetellResult());
    ASSERT_TRUE(engine->speakerRetell().speakerRetellResult());

    open();
    EXPECT_TRUE(reader->hasRetellResult());
    EXPECT_FALSE(engine->speakerRetell().speakerRetellResult());
    EXPECT_TRUE(shown("reader-retell-ok")) << "the result is shown";
    EXPECT_EQ(reader->retellTitle(), "The speakers could not be told apart again");
    EXPECT_EQ(text("reader-retell-message"), "the record is being written");
    EXPECT_FALSE(shown("reader-retell-undo"));
    ASSERT_TRUE(screen->click(QStringLiteral("reader-retell-ok")));
    EXPECT_FALSE(reader->hasRetellResult());

    // Opened again, the reader has nothing more to show.
    open();
    EXPECT_FALSE(reader->hasRetellResult());
}

TEST_F(RecordOperationsView, TheRecordingIsRecognizedAgainThroughTheImportsSheet) {
    ImportPipeline& importer = engine->importer();
    ASSERT_TRUE(reader->canRecognizeAgain());
    ASSERT_TRUE(menu("reader-edit-recognize"));
    EXPECT_TRUE(reader->recognizing());
    ASSERT_TRUE(importer.target());
    EXPECT_EQ(importer.target()->name, kName.toStdString());
    EXPECT_EQ(importer.file(), transcripts() + kStem + " 录音.m4a");
    EXPECT_FALSE(importer.presented()) << "the reader shows the sheet itself";
    QWindow* sheet = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window != screen->window()) {
            sheet = window;
        }
    }
    ASSERT_TRUE(sheet) << "the import sheet is up";

    // Closing the sheet lets it go and reads the record again.
    QSignalSpy reloaded(reader, &RecordReaderModel::documentChanged);
    sheet->close();
    ASSERT_TRUE(pelnor::test::waitUntil([this] { return !reader->recognizing(); }));
    EXPECT_GE(reloaded.count(), 1);
}

TEST_F(RecordOperationsView, TheExportMenuOffersTheRecordAndItsRecording) {
    const test::MenuHeights exports =
        test::openMenu(*screen, QStringLiteral("export-menu"), QStringLiteral("export-recording"));
    EXPECT_GT(exports.opened, 0);
    EXPECT_EQ(exports.opened, exports.laidOut) << "the export menu opened at its full height";
    EXPECT_TRUE(screen->find("export-recording")->isVisible());
    grab(QStringLiteral("reader-export-menu"));
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(screen->click(QStringLiteral("export-copy-transcript")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), saved().plainText());
}

TEST_F(RecordOperationsView, TheNotesAreEditedInTheFileEditorAndReadAgain) {
    ASSERT_TRUE(menu("reader-edit-record"));
    ASSERT_TRUE(pelnor::test::waitUntil([this] {
        return !screen->findAll(QStringLiteral("kb-file-editor-text")).isEmpty() &&
               screen->findAll(QStringLiteral("kb-file-editor-text")).front()->isVisible();
    }));
    ASSERT_TRUE(screen->click(QStringLiteral("kb-file-editor-text")));
    screen->key(Qt::Key_End, Qt::ControlModifier);
    screen->type(QStringLiteral("- Bo owns the slides"));
    ASSERT_TRUE(screen->click(QStringLiteral("kb-file-editor-save")));
    ASSERT_TRUE(pelnor::test::waitUntil([this] { return !reader->editing(); }));
    EXPECT_TRUE(SavedRecord::readText(folder() + kName).contains(u"- Bo owns the slides"));
    const auto& outline = reader->document()->outline;
    ASSERT_FALSE(outline.empty());
    EXPECT_EQ(outline[0].items.back().text, "Bo owns the slides");
}

} // namespace
} // namespace corvela
