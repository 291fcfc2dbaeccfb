// The controller's media import, joined whole: a file made here (espeak-ng speech encoded by
// FFmpeg), imported through the controller's own pipeline with the classic recognizer
// (PocketSphinx) and saved by the controller into a project of its knowledge base.

#include "ChatCompletionReply.h"
#include "EmbeddingsReply.h"
#include "MediaFiles.h"
#include "ModelServerRig.h"
#include "TempHome.h"
#include "WaitUntil.h"
#include "import/ImportPipeline.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "llm/LlmClient.h"
#include "platform/classicspeech/PocketSphinxEngine.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "platform/speechanalyzer/FakeSpeechAnalyzerPlatform.h"
#include "records/RecordFiles.h"
#include "records/TranscriptRecord.h"
#include "session/Engine.h"
#include "session/StandardRecognizers.h"
#include "settings/AiConsent.h"
#include "settings/AiProvider.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <mutex>

using pelnor::test::waitUntil;

namespace corvela {
namespace {

using Kind = ImportPipeline::Stage::Kind;

// A short meeting in espeak-ng's voice, encoded as m4a; empty when it could not be made.
QString spokenMeeting(test::MediaFiles& media) {
    const QString wav = media.speech("talk.wav", "en-us",
                                     "Good morning everyone. The budget report is ready and the "
                                     "numbers look good for the third quarter.");
    return wav.isEmpty() ? QString() : media.encoded("Weekly call.m4a", wav, 44100, 1);
}

// The controller's services with the classic recognizer on PocketSphinx. PocketSphinx hears
// a file in real time, and the import waits for it to catch up on the controller's clock: a
// clock the test drove by hand would race it.
Services classicServices(Services services) {
    services.clock = pelnor::system_clock();
    services.settings->setValue("classicSpeech", true);
    services.recognizers = std::make_shared<StandardRecognizers>(
        std::make_shared<FakeSpeechAnalyzerPlatform>(), std::make_shared<PocketSphinxEngine>(),
        services.settings, services.clock, services.log);
    return services;
}

TEST(EngineImportTest, AnImportedFileBecomesARecordOfTheProject) {
    test::TempHome home;
    test::MediaFiles media;
    const QString m4a = spokenMeeting(media);
    ASSERT_FALSE(m4a.isEmpty()) << media.error().toStdString();
    Engine engine(classicServices(home.services()));
    ASSERT_FALSE(engine.knowledge().createProject("Apollo"));
    engine.knowledge().refreshKnowledgeBase();
    QSignalSpy embedding(&engine.imports(), &ImportControl::embeddingWanted);
    QSignalSpy suggestions(&engine.imports(), &ImportControl::vocabularySuggestionsWanted);

    ImportPipeline& importer = engine.importer();
    EXPECT_EQ(&importer, &engine.importer()) << "one pipeline for the controller's life";
    ASSERT_TRUE(importer.prepare(m4a, false));
    ASSERT_TRUE(waitUntil([&] { return !importer.stage().busy(); }));
    ASSERT_FALSE(importer.sourceError()) << importer.sourceError()->text().toStdString();
    ImportPipeline::Config config = importer.config();
    config.project = "Apollo";
    config.language = "en-US";
    config.translation = ImportPipeline::Translation::off;
    config.notes = ImportPipeline::Notes::off();
    config.makeNotes = false;
    config.makeQa = false;
    config.speakers = false;
    importer.setConfig(config);
    importer.start();
    ASSERT_TRUE(waitUntil([&] {
        const Kind kind = importer.stage().kind;
        return kind == Kind::done || kind == Kind::failed || kind == Kind::cancelled;
    }));
    ASSERT_EQ(importer.stage().kind, Kind::done)
        << importer.stage().message.text().toStdString() << "\n"
        << home.logLines(QString()).join(u'\n').toStdString();
    ASSERT_TRUE(importer.savedName());
    const QString name = *importer.savedName();
    EXPECT_EQ(importer.savedProject(), "Apollo");

    // The knowledge base lists the record in the project and the controller says so.
    const auto files = engine.knowledge().kb()->files();
    EXPECT_TRUE(std::ranges::any_of(files, [&](const pelnor::KbFile& file) {
        return file.project == "Apollo" && QString::fromStdString(file.name) == name;
    })) << name.toStdString();
    EXPECT_EQ(engine.knowledge().kbStatusText(), "Imported and saved to Apollo: " + name);
    EXPECT_EQ(embedding.count(), 1);

    // The record JSON beside it holds what PocketSphinx heard.
    const QString root = engine.knowledge().kbRoot() + "/Apollo";
    EXPECT_TRUE(QFile::exists(root + "/" + name));
    QDirIterator records(root + "/transcripts", {"*.json"}, QDir::Files);
    ASSERT_TRUE(records.hasNext());
    QFile json(records.next());
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const auto record = TranscriptRecord::fromJson(json.readAll());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->project, "Apollo");
    QString heard;
    for (const auto& line : record->lines) {
        heard += line.text.toLower() + " ";
    }
    // Which words PocketSphinx makes out of espeak-ng's voice depends on how its rolling
    // requests fell on a busy machine: the record holds recognized words, whichever they are.
    EXPECT_TRUE(heard.contains(QRegularExpression(QStringLiteral("[a-z]{3}"))))
        << heard.toStdString();

    // The vocabulary suggestions come after the run, from the event loop.
    ASSERT_TRUE(waitUntil([&] { return suggestions.count() > 0; }));
    EXPECT_EQ(suggestions.first().first().toString(), "Apollo");
}

// A saved record of Apollo with the meeting's recording `m4a` kept beside it: an old
// transcript of two lines by a named speaker, an embedded transcript in its document.
std::optional<RecordFiles> savedRecordWithRecording(Engine& engine, const QString& m4a) {
    const QString name = "2025-03-01 0930 Weekly call.md";
    const auto files = RecordFiles::locate(engine.knowledge().kbRoot(), "Apollo", name);
    if (!files || !QDir().mkpath(files->transcripts)) {
        return std::nullopt;
    }
    TranscriptRecord saved;
    saved.title = "Weekly call";
    saved.project = "Apollo";
    saved.start = QDateTime(QDate(2025, 3, 1), QTime(9, 30), QTimeZone::UTC);
    saved.end = saved.start.addSecs(30);
    saved.lines = {{.t = 4, .speaker = "Ann", .text = "old words", .s = 0},
                   {.t = 30, .speaker = "Ann", .text = "more old words", .s = 4}};
    for (const auto& [path, bytes] :
         {std::pair{files->json, saved.toJson()},
          std::pair{files->transcript, QByteArray("- Ann: old words\n- Ann: more old words\n")},
          std::pair{files->document,
                    QByteArray("# Weekly call\n\n## 转写 / Transcript\n\nold words\n")}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return std::nullopt;
        }
    }
    if (!QFile::copy(m4a, files->audio)) {
        return std::nullopt;
    }
    engine.knowledge().refreshKnowledgeBase();
    return *files;
}

// Recognizes the record again from its recording, in English without speakers; the stages
// the pipeline went through, in order, once it has ended. `whileRecognizing` runs once as the
// new lines are being made.
std::vector<Kind> recognizeAgain(ImportPipeline& importer, const RecordFiles& files, bool makeNotes,
                                 const std::function<void()>& whileRecognizing = {}) {
    std::vector<Kind> stages;
    if (!importer.prepare(files.audio, false,
                          pelnor::KbFile{.name = QFileInfo(files.document).fileName().toStdString(),
                                         .project = "Apollo"})) {
        return stages;
    }
    EXPECT_EQ(importer.config().project, "Apollo");
    EXPECT_TRUE(waitUntil([&] { return !importer.stage().busy(); }));
    EXPECT_FALSE(importer.sourceError());
    ImportPipeline::Config config = importer.config();
    config.language = "en-US";
    config.speakers = false;
    config.makeNotes = makeNotes;
    importer.setConfig(config);
    const auto watch = QObject::connect(&importer, &ImportPipeline::changed, [&] {
        if (stages.empty() || stages.back() != importer.stage().kind) {
            stages.push_back(importer.stage().kind);
            if (stages.back() == Kind::transcribing && whileRecognizing) {
                whileRecognizing();
            }
        }
    });
    importer.start();
    EXPECT_TRUE(waitUntil([&] {
        const Kind kind = importer.stage().kind;
        return kind == Kind::done || kind == Kind::failed || kind == Kind::cancelled;
    }));
    QObject::disconnect(watch);
    return stages;
}

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A saved record recognized again from its kept recording through the controller: the
// record's own JSON and companion transcript take the new lines, no other record appears,
// and the record keeps its name.
TEST(EngineImportTest, ASavedRecordIsRecognizedAgainFromItsRecordingInPlace) {
    test::TempHome home;
    test::MediaFiles media;
    const QString m4a = spokenMeeting(media);
    ASSERT_FALSE(m4a.isEmpty()) << media.error().toStdString();
    Engine engine(classicServices(home.services()));
    ASSERT_FALSE(engine.knowledge().createProject("Apollo"));
    engine.knowledge().refreshKnowledgeBase();
    const auto files = savedRecordWithRecording(engine, m4a);
    ASSERT_TRUE(files);

    ImportPipeline& importer = engine.importer();
    // A correction while the new lines are made would be replaced by them: the record is in
    // use, and the reader's edit, which reads the record through the same check, is refused.
    const QString name = QFileInfo(files->document).fileName();
    std::optional<bool> editableWhileRecognizing;
    (void)recognizeAgain(importer, *files, false, [&] {
        editableWhileRecognizing = !engine.isRecordInUse("Apollo", name) &&
                                   engine.recordEdits().loadTranscriptRecord("Apollo", name);
    });
    EXPECT_EQ(editableWhileRecognizing, false);
    EXPECT_TRUE(engine.recordEdits().loadTranscriptRecord("Apollo", name)) << "editable again";
    ASSERT_EQ(importer.stage().kind, Kind::done)
        << importer.stage().message.text().toStdString() << "\n"
        << home.logLines(QString()).join(u'\n').toStdString();
    EXPECT_EQ(importer.savedName(), QFileInfo(files->document).fileName());
    EXPECT_EQ(importer.savedProject(), "Apollo");

    const auto record = TranscriptRecord::fromJson(readAll(files->json).toUtf8());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, "Weekly call");
    QString heard;
    for (const auto& line : record->lines) {
        heard += line.text.toLower() + " ";
        EXPECT_TRUE(line.s) << "each line keeps when its speech began";
    }
    // Which words PocketSphinx makes out depends on the machine's load, as in the test above.
    EXPECT_TRUE(heard.contains(QRegularExpression(QStringLiteral("[a-z]{3}"))))
        << heard.toStdString();
    EXPECT_LT(heard.indexOf("old words"), 0) << heard.toStdString();
    const QString written = readAll(files->transcript);
    ASSERT_FALSE(record->lines.empty());
    EXPECT_TRUE(written.contains(record->lines.front().text)) << written.toStdString();
    EXPECT_FALSE(written.contains("old words")) << written.toStdString();
    QDirIterator records(engine.knowledge().kbRoot() + "/Apollo/transcripts", {"*.json"},
                         QDir::Files);
    QStringList jsons;
    while (records.hasNext()) {
        jsons << records.next();
    }
    EXPECT_EQ(jsons, QStringList{files->json}) << "no new record";
    EXPECT_FALSE(readAll(files->document).contains("## 笔记 / Notes"))
        << "no notes when none were asked for";
}

// With notes asked for, the record recognized again gets its notes written again by the
// language model (a chat provider on loopback) from the new transcript, in the notes stage
// after the save.
TEST(EngineImportTest, ARecordRecognizedAgainGetsItsNotesWrittenAgainFromItsNewLines) {
    test::model::Rig rig;
    std::mutex mutex;
    std::vector<std::string> notesAskedFrom;
    rig.server.on("POST", "/v1/chat/completions", [&](const test::model::Request& request) {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        const std::string system = body["messages"][0].value("content", std::string());
        const std::string user = body["messages"].back().value("content", std::string());
        std::string text = "OK";
        if (system.starts_with("You turn a complete meeting transcript")) {
            std::lock_guard lock(mutex);
            notesAskedFrom.push_back(user);
            text = "## Summary\n- The budget report is ready for the third quarter.";
        }
        return pelnor::test::chatCompletionReply(text, body.value("stream", false));
    });
    // The saved record's passages get their vectors from the provider too; a pass that failed
    // would put its error in kbStatus over the notes' line.
    rig.server.on("POST", "/v1/embeddings", [](const test::model::Request& request) {
        return pelnor::test::embeddingsReply(request.body);
    });
    test::MediaFiles media;
    const QString m4a = spokenMeeting(media);
    ASSERT_FALSE(m4a.isEmpty()) << media.error().toStdString();
    Engine engine(classicServices(rig.services({{"fmFallback", false}, {"qaAgent", false}})));
    L10n::setLang("en");
    ASSERT_TRUE(engine.ai().apiAvailable());
    ASSERT_FALSE(engine.knowledge().createProject("Apollo"));
    engine.knowledge().refreshKnowledgeBase();
    const auto files = savedRecordWithRecording(engine, m4a);
    ASSERT_TRUE(files);

    ImportPipeline& importer = engine.importer();
    const std::vector<Kind> stages = recognizeAgain(importer, *files, true);
    ASSERT_EQ(importer.stage().kind, Kind::done)
        << importer.stage().message.text().toStdString() << "\n"
        << rig.home.logLines(QString()).join(u'\n').toStdString();
    const auto saving = std::ranges::find(stages, Kind::saving);
    ASSERT_NE(saving, stages.end());
    EXPECT_NE(std::find(saving, stages.end(), Kind::notes), stages.end())
        << "the notes come after the save";
    EXPECT_TRUE(importer.notesStatus().isEmpty()) << "no failure to show";

    const auto record = TranscriptRecord::fromJson(readAll(files->json).toUtf8());
    ASSERT_TRUE(record && !record->lines.empty());
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(notesAskedFrom.size(), 1u);
        EXPECT_NE(notesAskedFrom.front().find(record->lines.front().text.toStdString()),
                  std::string::npos)
            << "from the new lines: " << notesAskedFrom.front();
        EXPECT_EQ(notesAskedFrom.front().find("old words"), std::string::npos);
    }
    const QString document = readAll(files->document);
    EXPECT_TRUE(document.startsWith("# Weekly call\n")) << document.toStdString();
    EXPECT_TRUE(document.contains("## 笔记 / Notes\n\n## Summary\n- The budget report is ready "
                                  "for the third quarter."))
        << document.toStdString();
    EXPECT_EQ(engine.knowledge().kbStatusText(),
              "Notes regenerated for 2025-03-01 0930 Weekly call.md");
}

// The import's own clients: the on-device provider never reaches a service but falls back on
// the on-device model whatever "fmFallback" says; another provider needs its key and the
// user's consent, and falls back only when "fmFallback" is on.
TEST(EngineImportTest, TheImportsClientsFollowTheProviderKeyConsentAndFallback) {
    struct Row {
        const char* what;
        QString provider;
        bool key;
        bool consent;
        bool fallbackSetting;
        FakeOnDeviceModel::State model;
        bool api;
        bool available;
    };
    using State = FakeOnDeviceModel::State;
    const Row rows[] = {
        {"on-device, model there", "apple", false, false, false, State::Available, false, true},
        {"on-device, no model", "apple", false, false, true, State::NotInstalled, false, false},
        {"service with key and consent", "openai", true, true, false, State::Available, true, true},
        {"service without consent", "openai", true, false, false, State::Available, false, false},
        {"service without key", "openai", false, true, false, State::Available, false, false},
        {"service without key, fallback on", "openai", false, true, true, State::Available, false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::TempHome home;
        home.onDeviceModel->setState(row.model);
        Services services = home.services();
        const AiProvider& entry = AiProvider::find(row.provider);
        services.settings->setValue("fmFallback", row.fallbackSetting);
        if (row.key) {
            ASSERT_TRUE(services.secrets->setValue(AiProvider::secretName(entry), "sk-test"));
        }
        if (row.consent) {
            AiConsent::allow(entry, AiProvider::effectiveBaseUrl(entry, *services.settings),
                             *services.settings);
        }
        Engine engine(std::move(services));
        const auto client = engine.imports().makeLlmClient(row.provider, 30);
        ASSERT_TRUE(client);
        EXPECT_EQ(client->api_available(), row.api);
        EXPECT_EQ(client->available(), row.available);
    }
}

} // namespace
} // namespace corvela
