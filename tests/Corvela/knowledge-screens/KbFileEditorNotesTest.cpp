/*
 * Runs the editor's regeneration of notes from start to end against a local HTTP server that picks
 * its reply by the system prompt. The fixture builds an engine on a temporary home, places a
 * meeting record with its transcript in project Apollo, indexes it and opens it in the editor. A
 * regeneration runs on after the call returns, so the tests poll regenerating until it turns false
 * before they judge the text, the footer and the file.
 */
#include "knowledge/screens/KbFileEditor.h"

#include "ChatCompletionReply.h"
#include "ChosenProvider.h"
#include "EmbeddingsReply.h"
#include "FakeHttpServer.h"
#include "TempHome.h"
#include "WaitUntil.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "records/TranscriptFile.h"
#include "records/TranscriptRecord.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

// Needed in this source too, because GoogleTest chooses the printer where the expectation is
// compiled.
void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using pelnor::test::FakeHttpServer;

const QString kName = QStringLiteral("2025-03-01 0930 Kick-off.md");
// The record has three parts, header, notes and Q&A. The first test relies on this layout: it
// expects only "Old notes." to be exchanged in the previews, with the text before and after it
// unchanged.
const QString kRecordText =
    QStringLiteral("# Kick-off\n\n- 项目 / Project: Apollo\n\n## 笔记 / Notes\n\nOld notes.\n\n"
                   "## 问答 / Q&A\n\n### Old?\n\nOld answer.\n");

// Notes, the questions engine's classifier, extraction and answer, like a chat provider.
FakeHttpServer::Reply answer(const FakeHttpServer::Request& request) {
    const auto body = nlohmann::json::parse(request.body);
    const std::string system = body["messages"][0]["content"].get<std::string>();
    // A request is recognized by the first words of its system prompt. If those words change in
    // the engine, the request falls through to this plain reply and the expected notes or answers
    // do not appear.
    std::string text = "OK";
    if (system.starts_with("You turn a complete meeting transcript")) {
        text = "## Summary\n- Ann owns the launch budget.";
    } else if (system.starts_with("Classify the text")) {
        text = "YES";
    } else if (system.starts_with("Extract the speaker's intended questions")) {
        text = "Q: Who owns the launch budget?";
    } else if (system.starts_with("You answer questions raised during a meeting")) {
        text = "Ann owns it.";
    }
    // A body without the stream key counts as not streamed, so one function serves both kinds of
    // request.
    return pelnor::test::chatCompletionReply(text, body.value("stream", false));
}

// The editor writing a record's notes again on the whole controller, with a language model on
// loopback: what it shows while they come, what it saves and what it says after.
class KbFileEditorNotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.on("POST", "/v1/chat/completions", answer);
        server.on("POST", "/v1/embeddings", [](const FakeHttpServer::Request& request) {
            return pelnor::test::embeddingsReply(request.body);
        });
        Services services = home.services();
        // The provider and the settings are put in place before the services are moved into the
        // engine; after that move the local variable must not be used again.
        test::chooseProvider(services, {.endpoint = test::openAiEndpoint(server)});
        services.settings->setValue(QStringLiteral("fmFallback"), false);
        services.settings->setValue(QStringLiteral("qaAgent"), false);
        engine = std::make_unique<Engine>(std::move(services));
        // Statuses and footers are compared with English texts below, so the language is fixed
        // here.
        L10n::setLang(QStringLiteral("en"));
        engine->recordAccess().createProject(QStringLiteral("Apollo"));
        // The order matters: the record is on disk before the index is built and refreshed, and
        // the editor loads last, when its engine, project and file name are all set.
        writeRecord();
        engine->knowledge().kb()->reindex();
        engine->knowledge().refreshKnowledgeBase();
        editor.setEngine(engine.get());
        editor.setFileProject(QStringLiteral("Apollo"));
        editor.setFileName(kName);
        editor.load();
    }

    QString folder() const { return engine->knowledge().kbRoot() + QStringLiteral("/Apollo"); }

    void writeRecord() {
        TranscriptRecord record;
        record.title = QStringLiteral("Kick-off");
        record.project = QStringLiteral("Apollo");
        record.start = QDateTime::fromString(QStringLiteral("2025-03-01 0930"),
                                             QStringLiteral("yyyy-MM-dd HHmm"));
        record.end = record.start.addSecs(600);
        double t = 0;
        for (const char* line : {"Good morning, let us look at the launch budget for the quarter.",
                                 "Who owns the launch budget this time?",
                                 "Ann owns it, and she will send the numbers by Friday."}) {
            // The assignment yields the value after the addition, so the three lines get the times
            // 10, 20 and 30.
            record.lines.push_back({.t = t += 10,
                                    .speaker = QStringLiteral("Ann"),
                                    .text = QString::fromUtf8(line),
                                    .translation = std::nullopt,
                                    .s = std::nullopt});
        }
        // QFile creates no folders, so the path has to exist before the first put. This one call
        // makes the project folder as well if it is not there yet.
        QDir().mkpath(folder() + QStringLiteral("/transcripts"));
        // Both companion files are named from the base that TranscriptFile derives from the
        // record's file name, which ties them to this record.
        const QString base = TranscriptFile::recordName(kName);
        put(folder() + u'/' + kName, kRecordText.toUtf8());
        put(folder() + QStringLiteral("/transcripts/") + TranscriptFile::markdownFileName(base),
            TranscriptFile::markdown(record).toUtf8());
        put(folder() + QStringLiteral("/transcripts/") + TranscriptFile::jsonFileName(base),
            record.toJson());
    }

    // Opening with WriteOnly empties an existing file, and the destructor closes it. A failed
    // assertion leaves only this function, so the calling code carries on.
    static void put(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static QString onDisk(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Members are destroyed from the last to the first: the editor goes before the engine it was
    // given, and the engine before the server and the home it works with.
    test::TempHome home;
    FakeHttpServer server;
    std::unique_ptr<Engine> engine;
    KbFileEditor editor;
};

TEST_F(KbFileEditorNotesTest, TheNotesStreamIntoTheTextBetweenHeaderAndQaAndTheSavedRecordStays) {
    ASSERT_TRUE(editor.showsRegenerate());
    ASSERT_TRUE(editor.canRegenerate());
    QStringList shown;
    QStringList statuses;
    // Each text is recorded as it appears, because the previews are gone from the editor once the
    // run has ended.
    QObject::connect(&editor, &KbFileEditor::textChanged,
                     [&] { shown.append(editor.recordText()); });
    QObject::connect(&editor, &KbFileEditor::stateChanged, [&] {
        if (editor.regenerating() && !statuses.contains(editor.regenerationStatus())) {
            statuses.append(editor.regenerationStatus());
        }
    });

    editor.regenerate();
    // The flag and the first status are set before regenerate returns, so they are checked without
    // waiting.
    EXPECT_TRUE(editor.regenerating());
    EXPECT_EQ(editor.regenerationStatus(), "contacting the model");
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !editor.regenerating(); }));

    // The previews keep the header and the old Q&A around the notes written so far, from
    // the first piece of them to the whole.
    ASSERT_GE(shown.size(), 2);
    const QString header = "# Kick-off\n\n- 项目 / Project: Apollo\n\n## 笔记 / Notes\n\n";
    const QString qa = "\n\n## 问答 / Q&A\n\n### Old?\n\nOld answer.\n";
    // How much of the notes the first preview holds is not fixed, so only its two ends are
    // compared.
    EXPECT_TRUE(shown.first().startsWith(header) && shown.first().endsWith(qa))
        << shown.first().toStdString();
    EXPECT_TRUE(shown.contains(header + "## Summary\n- Ann owns the launch budget." + qa))
        << shown.join("\n----\n").toStdString();
    EXPECT_TRUE(statuses.contains("extracting and answering questions"))
        << statuses.join(" | ").toStdString();

    // The record as saved replaces the text, and the notice counts what it holds.
    const QString saved = onDisk(folder() + u'/' + kName);
    EXPECT_NE(saved, kRecordText);
    EXPECT_EQ(editor.recordText(), saved);
    EXPECT_FALSE(editor.unsaved());
    EXPECT_EQ(editor.regenerationStatus(), "");
    EXPECT_EQ(editor.footerKind(), "notice");
    // The 13 is the length of the heading: 3 for the hashes and the space, 2 for 笔记, 3 for the
    // slash with its spaces and 5 for Notes. The count then runs to the end of the file, line
    // breaks and later sections included.
    const qsizetype notes = saved.size() - saved.indexOf("## 笔记 / Notes") - 13;
    // An item is a third-level heading at the start of a line; the leading line break in the
    // pattern keeps out hashes in the middle of one. The footer says "item" for exactly one.
    const qsizetype items = saved.count("\n### ");
    EXPECT_EQ(editor.footerText(),
              QStringLiteral("Regenerated and saved: about %1 characters of notes, %2 Q&A %3. "
                             "You can close this window.")
                  .arg(notes)
                  .arg(items)
                  .arg(items == 1 ? "item" : "items"));

    // An edit hides the notice; undoing it by hand shows it again.
    editor.setRecordText(saved + "x");
    EXPECT_EQ(editor.footerKind(), "unsaved");
    editor.setRecordText(saved);
    EXPECT_EQ(editor.footerKind(), "notice");
}

// Writing the notes again replaces the record with the saved one: unsaved edits are saved or
// dropped first, never lost on the way.
TEST_F(KbFileEditorNotesTest, UnsavedEditsHoldTheRegenerationBack) {
    const QString edited = kRecordText + "My own line.\n";
    editor.setRecordText(edited);
    EXPECT_FALSE(editor.canRegenerate());
    // Called although canRegenerate is false, to show that the method refuses by itself: nothing
    // starts, the text stays and the file is untouched.
    editor.regenerate();
    EXPECT_FALSE(editor.regenerating());
    EXPECT_EQ(editor.recordText(), edited);
    EXPECT_EQ(editor.footerKind(), "unsaved");
    EXPECT_EQ(onDisk(folder() + u'/' + kName), kRecordText);

    // Once saved, the text and the file agree again, which is what lifts the block.
    editor.save();
    EXPECT_TRUE(editor.canRegenerate());
    editor.regenerate();
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !editor.regenerating(); }));
    EXPECT_TRUE(editor.recordText().contains(u"Ann owns the launch budget.")) << "regenerated";
}

TEST_F(KbFileEditorNotesTest, NotesOfARecordTheEditorNoLongerShowsStayOutOfItsText) {
    put(folder() + QStringLiteral("/plan.md"), "# Plan\n");
    editor.regenerate();
    // The run belongs to the file that was open when it began. The editor moves to plan.md in the
    // meantime, yet the new notes must still reach the Kick-off record on disk.
    editor.setFileName(QStringLiteral("plan.md"));
    editor.load();
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !editor.regenerating(); }));
    EXPECT_EQ(editor.recordText(), "# Plan\n");
    // The notice would speak of the other record, so it must not show over plan.md.
    EXPECT_FALSE(editor.notice());
    EXPECT_TRUE(onDisk(folder() + u'/' + kName).contains("Ann owns the launch budget."));
}

} // namespace
} // namespace corvela
