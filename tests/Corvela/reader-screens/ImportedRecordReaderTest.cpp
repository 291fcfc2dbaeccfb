// The reader end to end on a record the media import made: a real m4a of two espeak-ng voices
// taking turns twice, decoded by FFmpeg, heard by whisper.cpp (the tiny model of the tests
// hears "Hello world" in every utterance), told apart by the tiny diarizer model, with notes
// from a loopback model server; then read, corrected and reopened in the reader's QML on the
// same controller, with the files on disk checked after each step.
#include "reader/screens/RecordReaderModel.h"

#include "ChatCompletionReply.h"
#include "ChosenProvider.h"
#include "FakeHttpServer.h"
#include "MediaFiles.h"
#include "Screen.h"
#include "TempHome.h"
#include "TestModels.h"
#include "WaitUntil.h"
#include "platform/classicspeech/PocketSphinxEngine.h"
#include "platform/speechanalyzer/WhisperSpeechPlatform.h"
#include "recognition/ModelStore.h"
#include "records/RecordFiles.h"
#include "records/RecordWords.h"
#include "records/SavedRecord.h"
#include "records/TranscriptFile.h"
#include "session/Engine.h" // and the parts it owns
#include "session/StandardRecognizers.h"
#include "settings/Settings.h"

#include <QFile>
#include <QQuickItem>
#include <QRegularExpression>

#include <chrono>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;
using Kind = ImportPipeline::Stage::Kind;

const QString kFirstVoice =
    "Good morning everyone. The budget report is ready and the numbers look good for the third "
    "quarter. Who owns the budget for the launch?";
const QString kSecondVoice =
    "Ann owns the budget for the launch. Please send me the slides before Friday so that I can "
    "read them on the train.";
// The word as the recognizer wrote it, and as it should have been.
const QString kMisheard = QStringLiteral("world");
const QString kReplacement = QStringLiteral("Zephyrine");

// `word` as a whole word in any letter case, as the replacement finds a Latin form.
QRegularExpression wholeWord(const QString& word) {
    return QRegularExpression("(?<![A-Za-z0-9])" + QRegularExpression::escape(word) +
                                  "(?![A-Za-z0-9])",
                              QRegularExpression::CaseInsensitiveOption);
}

QString dump(const TranscriptRecord& record) {
    QString text;
    for (const auto& line : record.lines) {
        text += line.speaker.value_or("-") +
                QString(" %1–%2: ").arg(line.s.value_or(-1)).arg(line.t) + line.text + "\n";
    }
    return text;
}

// The real clock slowed to a quarter, its sleeps four times as long. The import gives up on a
// recognizer that stays silent for a few seconds of this clock, and whisper.cpp on a busy
// machine can take that long for one utterance: a slow clock waits for it.
class SlowClock final : public pelnor::Clock {
public:
    std::chrono::system_clock::time_point wall() const override {
        return wallStart_ + (std::chrono::system_clock::now() - wallStart_) / kSlower;
    }
    std::chrono::steady_clock::time_point monotonic() const override {
        return steadyStart_ + (std::chrono::steady_clock::now() - steadyStart_) / kSlower;
    }
    pelnor::Future<void> sleep(std::chrono::nanoseconds delay) override {
        return real_->sleep(delay * kSlower);
    }

private:
    static constexpr int kSlower = 4;
    const std::shared_ptr<pelnor::Clock> real_ = pelnor::system_clock();
    const std::chrono::system_clock::time_point wallStart_ = std::chrono::system_clock::now();
    const std::chrono::steady_clock::time_point steadyStart_ = std::chrono::steady_clock::now();
};

// The whole controller in a temporary home, importing with the program's own recognizer, the
// tiny diarizer model and a loopback language model that writes the notes and the title.
class ImportingHome {
public:
    ImportingHome() {
        ModelStore::resetVoiceModelCache();
        pelnor::test::install_test_model("sortformer-tiny-voices.onnx",
                                         ModelStore::sortformerPath().toStdString());
        WhisperModelFile model;
        model.folder = home.path("whisper").toStdString();
        model.fileName = "ggml-tiny-test.bin";
        pelnor::test::install_test_model("whisper-tiny.bin", model.path());
        server.on("POST", "/v1/chat/completions",
                  [](const pelnor::test::FakeHttpServer::Request& request) {
                      const auto body = nlohmann::json::parse(request.body);
                      const auto system = body["messages"][0]["content"].get<std::string>();
                      std::string text = "OK";
                      if (system.starts_with("You turn a complete meeting transcript")) {
                          text = "## Summary\n- Hello to the whole world: the budget is ready.";
                      } else if (system.starts_with("You name the record of a meeting")) {
                          text = "## Title: 「Launch budget」。";
                      }
                      return pelnor::test::chatCompletionReply(text, body.value("stream", false));
                  });
        Services services = home.services();
        services.clock = std::make_shared<SlowClock>();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        auto whisper = std::make_shared<WhisperSpeechPlatform>(model);
        services.speechAnalyzer = whisper;
        services.recognizers =
            std::make_shared<StandardRecognizers>(whisper, std::make_shared<PocketSphinxEngine>(),
                                                  services.settings, services.clock, services.log);
        test::chooseProvider(services, {.endpoint = test::openAiEndpoint(server)});
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
        (void)engine->knowledge().createProject(QStringLiteral("Apollo"));
        engine->knowledge().refreshKnowledgeBase();
    }
    ~ImportingHome() {
        ImportPipeline& importer = engine->importer();
        if (importer.stage().busy()) {
            importer.cancel();
            EXPECT_TRUE(waitUntil([&] { return !importer.stage().busy(); }));
        }
        ModelStore::resetVoiceModelCache();
    }

    test::TempHome home;
    pelnor::test::FakeHttpServer server;
    std::unique_ptr<Engine> engine;
};

class ImportedRecordReader : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media = new test::MediaFiles;
        const QString first = media->speech("first.wav", "en-us", kFirstVoice);
        const QString second = media->withPilot(
            "second.wav", media->speech("second-plain.wav", "en+f3", kSecondVoice));
        ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << media->error().toStdString();
        m4a = media->encoded("Weekly call.m4a",
                             media->joined("talk.wav", {first, second, first, second}, 0.5, 3),
                             44100, 1);
        ASSERT_FALSE(m4a.isEmpty()) << media->error().toStdString();
    }
    static void TearDownTestSuite() { delete media; }

    void SetUp() override {
        ImportPipeline& importer = rig.engine->importer();
        ASSERT_TRUE(importer.prepare(m4a, false));
        ASSERT_TRUE(waitUntil([&] { return !importer.stage().busy(); }));
        ASSERT_FALSE(importer.sourceError());
        ImportPipeline::Config config = importer.config();
        config.project = "Apollo";
        config.asr = RecognizerEngine::whisper;
        config.language = "en-US";
        config.translation = ImportPipeline::Translation::off;
        config.notes = ImportPipeline::Notes::api("openai");
        config.makeNotes = true;
        config.makeQa = false;
        config.speakers = true;
        importer.setConfig(config);
        importer.start();
        // The slow clock's waits make the import take a minute or more on a busy machine.
        ASSERT_TRUE(waitUntil([&] { return !importer.stage().busy(); }, std::chrono::minutes(4)));
        ASSERT_EQ(importer.stage().kind, Kind::done)
            << importer.stage().message.text().toStdString();
        ASSERT_TRUE(importer.savedName());
        name = *importer.savedName();
        auto located = RecordFiles::locate(rig.engine->knowledge().kbRoot(), "Apollo", name);
        ASSERT_TRUE(located);
        files = *located;
    }
    void TearDown() override { screen.reset(); }

    void open() {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Reader"), QStringLiteral("RecordReaderView"),
            QVariantMap{{"engine", QVariant::fromValue(rig.engine.get())},
                        {"project", "Apollo"},
                        {"name", name}},
            QSize(1100, 720));
        ASSERT_TRUE(screen->ready());
        reader = screen->root()->property("reader").value<RecordReaderModel*>();
        ASSERT_TRUE(reader && reader->loaded());
    }
    ::testing::AssertionResult menu(const char* entry) {
        if (auto opened = screen->click(QStringLiteral("reader-edit")); !opened) {
            return opened;
        }
        return screen->click(QString::fromLatin1(entry));
    }
    TranscriptRecord saved() const {
        return SavedRecord::readJson(files.json).value_or(TranscriptRecord{});
    }
    // What the page shows of line `index`.
    QString shownLine(int index) const {
        return Screen::accessibleName(screen->find(QStringLiteral("line-%1").arg(index)));
    }
    // Opens the editor of line `index` in the editing mode.
    ::testing::AssertionResult editLine(int index) {
        if (!reader->editingTranscript()) {
            if (auto entered = menu("reader-edit-transcript"); !entered) {
                return entered;
            }
        }
        if (auto clicked = screen->click(QStringLiteral("line-%1").arg(index)); !clicked) {
            return clicked;
        }
        if (!screen->find(QStringLiteral("line-edit-text"))) {
            return ::testing::AssertionFailure() << "no editor for line " << index;
        }
        return ::testing::AssertionSuccess();
    }

    static inline test::MediaFiles* media = nullptr;
    static inline QString m4a;
    ImportingHome rig;
    QString name;
    RecordFiles files;
    std::unique_ptr<Screen> screen;
    RecordReaderModel* reader = nullptr;
};

TEST_F(ImportedRecordReader, CorrectionsAreSavedKeptOnReopeningAndAStaleEditIsRefused) {
    const TranscriptRecord imported = saved();
    const QStringList speakers = imported.speakersInOrder();
    ASSERT_EQ(speakers.size(), 2) << dump(imported).toStdString();
    const QString second = speakers[1];
    // The second speaker's first passage, and a line of that speaker outside it.
    int passageStart = -1;
    for (int i = 0; i < static_cast<int>(imported.lines.size()); ++i) {
        if (imported.lines[static_cast<std::size_t>(i)].speaker == second) {
            passageStart = i;
            break;
        }
    }
    const TranscriptRecord::LineRange passage = imported.passage(passageStart);
    ASSERT_GT(imported.lineCount(second), passage.last - passage.first + 1)
        << "the second voice speaks twice\n"
        << dump(imported).toStdString();
    const QString markdown = SavedRecord::readText(files.document);
    const qsizetype body = markdown.indexOf(u"\n## ");
    ASSERT_GT(body, 0) << markdown.toStdString();
    ASSERT_TRUE(markdown.mid(body).contains(u"- Hello to the whole world: the budget is ready."))
        << markdown.toStdString();

    ASSERT_TRUE(imported.lines[0].text.contains(wholeWord(kMisheard)))
        << dump(imported).toStdString();

    open();
    ASSERT_TRUE(screen->find(QStringLiteral("speaker-%1").arg(passageStart)));

    // The second speaker's first passage is someone else.
    ASSERT_TRUE(screen->click(QStringLiteral("speaker-%1").arg(passageStart)));
    ASSERT_TRUE(screen->find(QStringLiteral("record-speaker-field")));
    ASSERT_TRUE(screen->click(QStringLiteral("record-speaker-only-here")));
    ASSERT_TRUE(screen->click(QStringLiteral("record-speaker-field")));
    screen->type(QStringLiteral("Bo"));
    ASSERT_TRUE(screen->click(QStringLiteral("record-speaker-ok")));
    {
        const TranscriptRecord renamed = saved();
        ASSERT_EQ(renamed.lines.size(), imported.lines.size());
        for (int i = 0; i < static_cast<int>(renamed.lines.size()); ++i) {
            const auto index = static_cast<std::size_t>(i);
            const bool inPassage = i >= passage.first && i <= passage.last;
            EXPECT_EQ(renamed.lines[index].speaker, inPassage ? std::optional(QStringLiteral("Bo"))
                                                              : imported.lines[index].speaker)
                << i;
            EXPECT_EQ(renamed.lines[index].text, imported.lines[index].text) << i;
        }
        EXPECT_EQ(renamed.lineCount(second),
                  imported.lineCount(second) - (passage.last - passage.first + 1))
            << "the speaker's other passage keeps its name";
        EXPECT_EQ(SavedRecord::readText(files.document), markdown)
            << "a passage's new name leaves the notes alone";
    }

    // The misheard word, replaced through the record and kept in the vocabulary.
    ASSERT_TRUE(menu("reader-edit-replace"));
    ASSERT_TRUE(screen->click(QStringLiteral("replace-find")));
    screen->type(kMisheard);
    ASSERT_TRUE(screen->click(QStringLiteral("replace-with")));
    screen->type(kReplacement);
    ASSERT_TRUE(screen->click(QStringLiteral("replace-remember")));
    const int matching = RecordWords::countLinesMatching(imported, kMisheard);
    ASSERT_GT(matching, 0);
    EXPECT_EQ(screen->find(QStringLiteral("replace-status"))->property("text").toString(),
              QString::number(matching) + (matching == 1 ? " line" : " lines") +
                  " of the transcript will change, and so will the same form in the notes "
                  "and answers.");
    ASSERT_TRUE(screen->click(QStringLiteral("replace-apply")));
    {
        const TranscriptRecord replaced = saved();
        int changed = 0;
        for (const auto& line : replaced.lines) {
            EXPECT_FALSE(line.text.contains(wholeWord(kMisheard))) << line.text.toStdString();
            changed += line.text.contains(kReplacement) ? 1 : 0;
        }
        EXPECT_EQ(changed, matching);
        const QString notes = SavedRecord::readText(files.document);
        EXPECT_EQ(notes.left(body), markdown.left(body)) << "the heading lines stay";
        EXPECT_FALSE(notes.mid(body).contains(wholeWord(kMisheard))) << notes.toStdString();
        EXPECT_TRUE(
            notes.mid(body).contains(u"- Hello to the whole Zephyrine: the budget is ready."))
            << notes.toStdString();
        const QString vocabulary =
            rig.engine->vocabularyFiles().vocabularyText(QStringLiteral("Apollo"));
        EXPECT_TRUE(vocabulary.contains(kReplacement) && vocabulary.contains(kMisheard))
            << vocabulary.toStdString();
    }

    // One line corrected by hand: the last line of the passage now Bo's.
    const int edited = passage.last;
    const QString correction = saved().lines[static_cast<std::size_t>(edited)].text + " Checked.";
    ASSERT_TRUE(editLine(edited));
    screen->key(Qt::Key_End);
    screen->type(QStringLiteral(" Checked."));
    ASSERT_TRUE(screen->click(QStringLiteral("line-edit-save")));
    ASSERT_TRUE(screen->click(QStringLiteral("reader-edit-done")));
    const TranscriptRecord corrected = saved();
    EXPECT_EQ(corrected.lines[static_cast<std::size_t>(edited)].text, correction);
    EXPECT_TRUE(rig.home.hasLogLine(QStringLiteral("[record] one line edited")));
    // The transcript's Markdown is the JSON's record as written.
    EXPECT_EQ(SavedRecord::readText(files.transcript), TranscriptFile::markdown(corrected));

    // Closed and opened again, the reader shows all three.
    screen.reset();
    open();
    EXPECT_EQ(
        screen->find(QStringLiteral("speaker-%1").arg(passage.first))->property("text").toString(),
        "Bo");
    EXPECT_EQ(shownLine(edited), correction);
    for (int i = 0; i < static_cast<int>(corrected.lines.size()); ++i) {
        EXPECT_EQ(shownLine(i), corrected.lines[static_cast<std::size_t>(i)].text) << i;
    }

    // Another writer changes the line on disk while its editor is open: the edit made on the
    // view of the old text is refused, the other writer's text stays, and the page shows it.
    const int other = passage.last + 1 < static_cast<int>(corrected.lines.size()) ? passage.last + 1
                                                                                  : passage.first;
    ASSERT_TRUE(editLine(other));
    TranscriptRecord elsewhere = corrected;
    elsewhere.lines[static_cast<std::size_t>(other)].text = QStringLiteral("Changed elsewhere.");
    {
        QFile json(files.json);
        ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
        json.write(elsewhere.toJson());
        QFile transcript(files.transcript);
        ASSERT_TRUE(transcript.open(QIODevice::WriteOnly | QIODevice::Truncate));
        transcript.write(TranscriptFile::markdown(elsewhere).toUtf8());
    }
    screen->key(Qt::Key_End);
    screen->type(QStringLiteral(" Stale."));
    ASSERT_TRUE(screen->click(QStringLiteral("line-edit-save")));
    EXPECT_TRUE(rig.home.hasLogLine(
        QStringLiteral("[record] line edit dropped: the record changed meanwhile")));
    const TranscriptRecord after = saved();
    EXPECT_EQ(after.lines[static_cast<std::size_t>(other)].text, "Changed elsewhere.");
    EXPECT_EQ(after.lines[static_cast<std::size_t>(edited)].text, correction);
    EXPECT_EQ(after.lines[static_cast<std::size_t>(passage.first)].speaker, u"Bo");
    EXPECT_EQ(SavedRecord::readText(files.transcript), TranscriptFile::markdown(elsewhere));
    EXPECT_EQ(shownLine(other), "Changed elsewhere.") << "the reader reloaded";
}

} // namespace
} // namespace corvela
