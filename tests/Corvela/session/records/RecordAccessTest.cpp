// Saved records read back and knowledge-base documents written, through the controller in a
// temporary home with its real knowledge base.

#include "QtTestFiles.h"
#include "TempHome.h"
#include "kb/KnowledgeBase.h"
#include "records/TranscriptFile.h"
#include "records/TranscriptRecord.h"
#include "session/Engine.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using pelnor::test::readText;
using pelnor::test::writeBytes;

namespace corvela {
namespace {

// Gives the tests a project folder on disk and an engine over it. The home is declared before the
// engine because the engine is built from its services; members are built in declaration order and
// destroyed in reverse, so the home also outlives the engine.
class RecordAccessTest : public ::testing::Test {
protected:
    // An unset kbStatus() means the project was created. A fatal failure in SetUp makes gtest skip
    // the test body, so no test runs on a missing project.
    void SetUp() override {
        engine.recordAccess().createProject("Apollo");
        ASSERT_FALSE(engine.knowledge().kbStatus());
        QDir().mkpath(folder() + "/transcripts");
    }

    QString folder() { return engine.knowledge().kbRoot() + "/Apollo"; }

    TranscriptRecord load(const QString& name) {
        return engine.recordAccess().loadRecord({name.toStdString(), "Apollo"});
    }

    // The texts differ from those in the Markdown files, so a check can tell which source won: a
    // line says "from the JSON" here and "from the file" in the transcript. The end is 2700
    // seconds after the start, 09:30 to 10:15, the same span as in the document's header.
    static TranscriptRecord sidecar(const QString& title, const std::optional<QString>& notes) {
        TranscriptRecord record;
        record.title = title;
        record.project = "Apollo";
        record.start = QDateTime::fromString("2025-03-01 09:30", "yyyy-MM-dd HH:mm");
        record.end = record.start.addSecs(2700);
        record.lines = {{.t = 5, .speaker = "Ann", .text = "from the JSON"}};
        record.notes = notes;
        record.audioSpans = std::vector<TranscriptRecord::AudioSpan>{{0, 0}};
        return record;
    }

    const QByteArray document = "# Weekly plan\n\n- 项目 / Project: Apollo\n"
                                "- 时间 / Time: 2025-03-01 09:30 – 2025-03-01 10:15\n"
                                "- 地点 / Location: Room 4\n\n## 笔记 / Notes\n\nMarkdown notes.\n";

    test::TempHome home;
    Engine engine{home.services()};
};

TEST_F(RecordAccessTest, ARecordReadsFromItsJsonWithTheDocumentsNotesAndTitle) {
    const QString name = "2025-03-01 0930 Weekly plan.md";
    writeBytes(folder() + "/" + name, document);
    writeBytes(folder() + "/transcripts/2025-03-01 0930 Weekly plan 转写.md",
               "**Ann**\nfrom the file\n");
    struct Row {
        const char* what;
        TranscriptRecord json;
        QString title;
    };
    // QString() makes an optional that holds an empty string, which is not the same as
    // std::nullopt: the first row has blank notes, the third has none. The third also has a blank
    // title, for which the document's heading stands in.
    const Row rows[] = {
        {"empty notes in the JSON", sidecar("From JSON", QString()), "From JSON"},
        {"notes in both", sidecar("From JSON", "JSON notes"), "From JSON"},
        {"no title in the JSON", sidecar("", std::nullopt), "Weekly plan"},
    };
    for (const Row& row : rows) {
        // The same file is overwritten for each row, so load() has to read it afresh; the third
        // row would fail on a title kept from the second.
        writeBytes(folder() + "/transcripts/2025-03-01 0930 Weekly plan 转写.json",
                   row.json.toJson());
        const TranscriptRecord loaded = load(name);
        EXPECT_EQ(loaded.title, row.title) << row.what;
        // The document's section wins even over "JSON notes". It starts at its own heading,
        // without the title and header bullets, and its final line break is dropped.
        EXPECT_EQ(loaded.notes, "## 笔记 / Notes\n\nMarkdown notes.") << row.what;
        ASSERT_EQ(loaded.lines.size(), 1u) << row.what;
        EXPECT_EQ(loaded.lines[0].text, "from the JSON") << row.what;
        EXPECT_TRUE(loaded.audioSpans) << row.what;
    }

    // A JSON that does not decode: the record comes from the documents.
    writeBytes(folder() + "/transcripts/2025-03-01 0930 Weekly plan 转写.json", "{ not json");
    const TranscriptRecord rebuilt = load(name);
    EXPECT_EQ(rebuilt.title, "Weekly plan");
    EXPECT_EQ(rebuilt.location, "Room 4");
    EXPECT_EQ(rebuilt.start, QDateTime::fromString("2025-03-01 09:30", "yyyy-MM-dd HH:mm"));
    ASSERT_EQ(rebuilt.lines.size(), 1u);
    EXPECT_EQ(rebuilt.lines[0].text, "from the file");
    EXPECT_FALSE(rebuilt.audioSpans);
}

TEST_F(RecordAccessTest, WhatIsMissingIsLeftOutAndOtherNamesHaveNoCompanions) {
    // Neither JSON nor transcript: the document alone.
    writeBytes(folder() + "/2025-03-02 0930 Alone.md", document);
    const TranscriptRecord alone = load("2025-03-02 0930 Alone.md");
    EXPECT_EQ(alone.title, "Weekly plan");
    EXPECT_EQ(alone.location, "Room 4");
    EXPECT_EQ(alone.notes, "## 笔记 / Notes\n\nMarkdown notes.");
    EXPECT_TRUE(alone.lines.empty());
    EXPECT_FALSE(alone.audioSpans);
    EXPECT_EQ(alone.project, "Apollo");

    // A name not ending in ".md" looks up no companion, even one named like it.
    writeBytes(folder() + "/notes.txt", "plain text\n");
    // These decoys are named by the whole "notes.txt" plus the companion suffix, the names a
    // lookup would build if it did not first require the ".md" ending.
    writeBytes(folder() + "/transcripts/notes.txt 转写.md", "**Ann**\nnot mine\n");
    writeBytes(folder() + "/transcripts/notes.txt 转写.json", sidecar("Not mine", {}).toJson());
    writeBytes(folder() + "/transcripts/notes.txt 录音.m4a", "m4a");
    EXPECT_TRUE(load("notes.txt").lines.empty());
    EXPECT_EQ(load("notes.txt").title, "notes.txt");
    EXPECT_FALSE(engine.recordAccess().recordSidecarURL("Apollo", "notes.txt"));
    EXPECT_FALSE(engine.recordAccess().recordingURL("Apollo", "notes.txt"));

    // Nothing at all, or a name from outside that is not one file name: the name as title.
    for (const QString& name : {QString("2025-03-03 0930 Gone.md"), QString("../Apollo/x.md")}) {
        const TranscriptRecord gone = load(name);
        EXPECT_TRUE(gone.lines.empty()) << name.toStdString();
        // The notes stay unset rather than becoming an empty string, so a missing record differs
        // from one with blank notes.
        EXPECT_FALSE(gone.notes) << name.toStdString();
    }
    EXPECT_EQ(load("2025-03-03 0930 Gone.md").title, "2025-03-03 0930 Gone");
}

TEST_F(RecordAccessTest, TheJsonNeedsItsTranscriptAndTheRecordingIsFoundBesideThem) {
    const QString name = "2025-03-01 0930 Weekly plan.md";
    const QString json = folder() + "/transcripts/2025-03-01 0930 Weekly plan 转写.json";
    writeBytes(json, sidecar("x", {}).toJson());
    // The JSON is on disk already, so the unset result is due to the absent transcript alone; once
    // that is written, the same call gives the path.
    EXPECT_FALSE(engine.recordAccess().recordSidecarURL("Apollo", name)) << "no transcript";
    writeBytes(folder() + "/transcripts/2025-03-01 0930 Weekly plan 转写.md", "**Ann**\nhi\n");
    EXPECT_EQ(engine.recordAccess().recordSidecarURL("Apollo", name), json);

    EXPECT_FALSE(engine.recordAccess().recordingURL("Apollo", name));
    const QString audio = folder() + "/transcripts/2025-03-01 0930 Weekly plan 录音.m4a";
    writeBytes(audio, "m4a");
    EXPECT_EQ(engine.recordAccess().recordingURL("Apollo", name), audio);
    // The file name that was just found is refused under the project "..", so the project is
    // checked as well as the name.
    EXPECT_FALSE(engine.recordAccess().recordingURL("..", name));
}

TEST_F(RecordAccessTest, DocumentsAreWrittenOnlyInsideTheProjectFolders) {
    KnowledgeControl& access = engine.knowledge();
    // A spy counts signals from its construction on, so both are made before the first save.
    QSignalSpy vocabulary(&access, &KnowledgeControl::vocabularyFileSaved);
    QSignalSpy embedding(&access, &KnowledgeControl::embeddingWanted);

    // A vocabulary written without reindexing is still counted again and logged.
    EXPECT_FALSE(
        access.saveKbDocument("# 词表 / Vocabulary\n\nApollo\n", folder() + "/词表.md", false));
    EXPECT_EQ(readText(folder() + "/词表.md"), "# 词表 / Vocabulary\n\nApollo\n");
    ASSERT_EQ(vocabulary.count(), 1);
    EXPECT_EQ(vocabulary.first().first().toString(), "Apollo");
    EXPECT_EQ(embedding.count(), 0);
    EXPECT_TRUE(home.hasLogLine("[kb] edited 词表.md"));

    // With reindexing the knowledge base lists it and its vectors are asked for.
    EXPECT_FALSE(access.saveKbDocument("# Plan\n\nBudget.\n", folder() + "/Plan.md", true));
    EXPECT_EQ(embedding.count(), 1);
    const auto files = engine.knowledge().kb()->files();
    EXPECT_TRUE(std::ranges::any_of(files, [](const pelnor::KbFile& file) {
        return file.project == "Apollo" && file.name == "Plan.md";
    }));

    // Outside the root, at the root itself, in a hidden folder or through a link: refused.
    const QString outside = home.path("elsewhere");
    QDir().mkpath(outside);
    // As text, the link's path lies inside the project folder; only resolving it shows that it
    // leads out. The assertion stops the test if the link cannot be made, since the refusal below
    // would then prove nothing about links.
    ASSERT_TRUE(QFile::link(outside, folder() + "/linked"));
    const QString root = engine.knowledge().kbRoot();
    for (const QString& path : {root + "/../elsewhere/a.md", root + "/a.md", root + "/.hidden/a.md",
                                folder() + "/linked/a.md", outside + "/a.md"}) {
        const auto failed = access.saveKbDocument("x", path, true);
        // saveKbDocument returns an error text on failure and an unset value on success. This has
        // to be an assertion because failed is dereferenced next.
        ASSERT_TRUE(failed) << path.toStdString();
        EXPECT_TRUE(failed->startsWith("invalid file name / 文件名无效: "))
            << failed->toStdString();
    }
    // The link and the direct path both end in this folder, so finding it empty shows that they
    // were refused before a file was written.
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_FALSE(QFile::exists(root + "/a.md"));

    // A project name that is not one folder name is refused with the validator's text.
    engine.recordAccess().createProject("a/b");
    // createProject reports through kbStatus(): the refused name sets it, and the next successful
    // creation clears it.
    ASSERT_TRUE(engine.knowledge().kbStatus());
    EXPECT_TRUE(engine.knowledge().kbStatusText().startsWith("invalid file name"));
    engine.recordAccess().createProject("Hermes");
    EXPECT_FALSE(engine.knowledge().kbStatus());
    EXPECT_TRUE(QDir(root + "/Hermes").exists());
}

} // namespace
} // namespace corvela
