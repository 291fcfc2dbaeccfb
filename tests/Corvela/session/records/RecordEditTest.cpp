/*
 * Saves a record as a document with a JSON and a transcript companion, edits it through the
 * engine, and reads the files back from disk to see what changed and what did not. The three files
 * share one stem, and the fixture writes them and then refreshes the knowledge base before an edit
 * is tried. Edits report by their return value, the knowledge-base status and the log, so the
 * tests check these beside the file contents. The list's metadata and the applying of a saved
 * vocabulary finish after the call that starts them, so those tests wait before they go on.
 */
#include "session/Engine.h"

#include "records/RecordMarkdown.h"
#include "records/SavedRecord.h"
#include "records/TranscriptFile.h"

#include "QtTestFiles.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using pelnor::test::waitUntil;
using pelnor::test::writeBytes;

namespace corvela {
namespace {

using test::TempHome;

// The document is the stem plus ".md"; the companions are the stem plus " 转写.md" or " 转写.json" in
// the transcripts folder. Both constants must keep the same stem, or the record loses its
// companions.
const QString kName = QStringLiteral("2025-03-04 0930 Weekly.md");
const QString kStem = QStringLiteral("2025-03-04 0930 Weekly");

// The controller on a local knowledge base with one project "Team".
class RecordEditTest : public ::testing::Test {
protected:
    // The project exists simply because its folder does; mkpath also makes missing parents, so
    // nothing has to be created through the engine first.
    void SetUp() override {
        engine = std::make_unique<Engine>(home.services());
        QDir().mkpath(folder());
    }
    QString root() const { return engine->knowledge().kbRoot(); }
    QString folder() const { return root() + "/Team"; }
    QString transcripts() const { return folder() + "/transcripts"; }
    static QString read(const QString& path) { return SavedRecord::readText(path); }

    // The counts in the tests rest on these lines. "colour" is in the text of the first two, and
    // again in the second's translation; "Ann" speaks only the first but is named in the second's
    // text; the third has no speaker. Each call builds an equal record, so value().toJson() can
    // serve as the expected content after a refused or empty edit.
    TranscriptRecord value() const {
        TranscriptRecord record;
        record.title = "Weekly";
        record.project = "Team";
        record.start = QDateTime::fromString("2025-03-04T09:30:00Z", Qt::ISODate);
        record.end = QDateTime::fromString("2025-03-04T10:15:00Z", Qt::ISODate);
        record.lines = {{.t = 5, .speaker = QString("Ann"), .text = "The colour of the logo"},
                        {.t = 9,
                         .speaker = QString("Bea"),
                         .text = "Ann likes colour",
                         .translation = QString("安喜欢 colour")},
                        {.t = 12, .text = "nothing here"}};
        record.notes = "## 笔记 / Notes\n\n- Ann picks a colour [00:00:05](pelnor://t/5)\n";
        return record;
    }
    // A saved record: document (header, notes) and, as asked, its two companions.
    void saveRecord(const TranscriptRecord& record, const QString& body, bool withJson = true,
                    bool withTranscript = true) const {
        // The source holds "colour" on purpose: a spelling replacement must leave the header block
        // alone. The body is passed apart from record.notes, so the document's notes and those in
        // the JSON can differ and be checked separately.
        const QString header = RecordMarkdown::text({.title = record.title,
                                                     .project = "Team",
                                                     .start = record.start,
                                                     .end = record.end,
                                                     .source = "Pelnor colour",
                                                     .transcriptName = kStem + " 转写.md"},
                                                    body, QString());
        writeBytes(folder() + "/" + kName, header.toUtf8());
        if (withTranscript) {
            writeBytes(transcripts() + "/" + kStem + " 转写.md",
                       TranscriptFile::markdown(record).toUtf8());
        }
        if (withJson) {
            writeBytes(transcripts() + "/" + kStem + " 转写.json", record.toJson());
        }
        // The files are written behind the engine's back, so the knowledge base has to be indexed
        // again before an edit can rely on it.
        refresh();
    }
    void refresh() const {
        engine->knowledge().kb()->reindex();
        engine->knowledge().refreshKnowledgeBase();
    }
    // Reads the file at each call, so it shows what an edit really wrote and not a value held in
    // the engine.
    TranscriptRecord savedJson() const {
        return SavedRecord::readJson(transcripts() + "/" + kStem + " 转写.json").value();
    }

    // Declared before the engine, which is built on its services, so that the engine is destroyed
    // first.
    TempHome home;
    std::unique_ptr<Engine> engine;
};

TEST_F(RecordEditTest, InUseIsTheSessionsDocumentInTheTargetProjectOrAHeldRecord) {
    saveRecord(value(), "## 笔记 / Notes\n\n- x\n");
    engine->knowledge().setTargetProject("Team");
    RecordEditControl& edits = engine->recordEdits();
    EXPECT_FALSE(edits.isRecordInUse("Team", kName));
    // The meeting file is a bare name, so it is matched together with the target project set
    // above; the same name under "Other" is free.
    engine->records().setMeetingFile(kName);
    EXPECT_TRUE(edits.isRecordInUse("Team", kName));
    EXPECT_FALSE(edits.isRecordInUse("Other", kName));
    engine->records().setMeetingFile(std::nullopt);
    QString held;
    // The check gets the key as "project/name" and is asked anew at each query. Because held is
    // captured by reference, changing it holds or frees the record without registering another
    // check.
    edits.addInUseCheck([&](const QString& key) { return key == held; });
    held = "Team/" + kName;
    EXPECT_TRUE(edits.isRecordInUse("Team", kName));
    EXPECT_FALSE(edits.loadTranscriptRecord("Team", kName));
    held.clear();
    EXPECT_TRUE(edits.loadTranscriptRecord("Team", kName));
}

TEST_F(RecordEditTest, LoadingForEditing) {
    RecordEditControl& edits = engine->recordEdits();
    // Without JSON the value comes from the documents, without the document's notes; writing
    // it back makes the JSON.
    saveRecord(value(), "## 笔记 / Notes\n\n- x\n", false, true);
    auto loaded = edits.loadTranscriptRecord("Team", kName);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->value.lines.size(), 3u);
    EXPECT_EQ(loaded->value.lines[1].speaker, u"Bea");
    // The notes are left unset although the document has some, so writing this value back does not
    // copy the document's notes into the JSON.
    EXPECT_FALSE(loaded->value.notes);
    // The load hands out both companion paths, the JSON's even though that file does not exist
    // yet, and the write takes them back.
    ASSERT_TRUE(edits.writeTranscriptRecord(loaded->value, loaded->transcript, loaded->json));
    EXPECT_EQ(savedJson().lines.size(), 3u);

    // A missing companion transcript refuses editing, even with the JSON there.
    QFile::remove(transcripts() + "/" + kStem + " 转写.md");
    // The JSON written above is still there, so the refusal comes from the missing transcript
    // alone.
    EXPECT_FALSE(edits.loadTranscriptRecord("Team", kName));
    // Names from outside never leave the project.
    EXPECT_FALSE(edits.loadTranscriptRecord("Team", "../Other/x.md"));
    EXPECT_FALSE(edits.loadTranscriptRecord("..", kName));
    EXPECT_FALSE(edits.loadTranscriptRecord("Team", "notes.txt"));
}

TEST_F(RecordEditTest, AFailedWriteIsReportedAndLeavesTheDocument) {
    saveRecord(value(), "## 笔记 / Notes\n\n- Ann\n");
    auto loaded = engine->recordEdits().loadTranscriptRecord("Team", kName);
    ASSERT_TRUE(loaded);
    // A folder at the JSON's path makes the write fail under whatever account the tests run, which
    // taking away permissions would not do for an administrator. The transcript is still in place,
    // so the record can be loaded and the failure comes only at writing.
    const QString json = loaded->json;
    QFile::remove(json);
    QDir().mkpath(json); // a folder where the file goes
    // The body names Ann, so a rename that went on after the failed JSON would alter this text.
    // Equality below shows that the document is left until the companions are written.
    const QString document = read(folder() + "/" + kName);
    EXPECT_EQ(
        engine->relabelSpeakerInRecord("Cy", RecordSpeakerScope::everyLine("Ann"), "Team", kName),
        0);
    EXPECT_TRUE(engine->knowledge().kbStatus());
    // One failed edit gives one log line and a count of 0, even though a line in memory matched.
    EXPECT_EQ(home.logLines("[record] edit not written: ").size(), 1);
    EXPECT_EQ(read(folder() + "/" + kName), document);
}

TEST_F(RecordEditTest, RenamingASpeakerThroughout) {
    saveRecord(value(), "## 笔记 / Notes\n\n- Ann picks a colour; Anna waits\n");
    // The new name is trimmed, so " Cy " is stored as "Cy".
    const int changed =
        engine->relabelSpeakerInRecord(" Cy ", RecordSpeakerScope::everyLine("Ann"), "Team", kName);
    // The result counts lines whose speaker changed, not mentions: Ann speaks one of the three
    // lines, and the names replaced in the notes add nothing.
    EXPECT_EQ(changed, 1);
    const TranscriptRecord saved = savedJson();
    EXPECT_EQ(saved.lines[0].speaker, u"Cy");
    EXPECT_EQ(saved.lines[1].speaker, u"Bea");
    EXPECT_EQ(saved.notes, "## 笔记 / Notes\n\n- Cy picks a colour [00:00:05](pelnor://t/5)\n");
    const QString document = read(folder() + "/" + kName);
    // Only the whole word is replaced: "Ann" becomes "Cy" while "Anna", which begins with it,
    // stays.
    EXPECT_TRUE(document.contains("- Cy picks a colour; Anna waits"));
    EXPECT_TRUE(document.startsWith("# Weekly\n"));
    EXPECT_TRUE(read(transcripts() + "/" + kStem + " 转写.md").contains("Cy"));
    // The new name is also remembered among the project's speaker names, at the front of the list.
    EXPECT_EQ(engine->voices().loadSpeakerNames("Team").value(0), u"Cy");
    EXPECT_TRUE(home.hasLogLine(
        "[speaker] saved record: 1 line(s) relabelled, one speaker renamed throughout"));

    // Nothing left to rename, and a blank name: nothing written.
    EXPECT_EQ(
        engine->relabelSpeakerInRecord("Cy", RecordSpeakerScope::everyLine("Ann"), "Team", kName),
        0);
    // A name of blanks is empty once trimmed, so the call changes nothing although the range
    // covers existing lines.
    EXPECT_EQ(engine->relabelSpeakerInRecord("  ", RecordSpeakerScope::lines(0, 2), "Team", kName),
              0);
}

// Another speaker of the record whose name holds the renamed one keeps it everywhere.
TEST_F(RecordEditTest, RenamingASpeakerThroughoutLeavesALongerNameThatHoldsIt) {
    TranscriptRecord record = value();
    // This makes "Ann Lee" a speaker of the record. Matching whole words is not enough here, since
    // "Ann" in "Ann Lee" is a whole word and would give "Cy Lee"; the longer speaker name has to
    // be kept whole.
    record.lines[1].speaker = "Ann Lee";
    record.notes = "## 笔记 / Notes\n\n- Ann asks Ann Lee; Ann Lee answers Ann\n";
    saveRecord(record, "## 笔记 / Notes\n\n- Ann asks Ann Lee; Ann Lee answers Ann\n");
    EXPECT_EQ(
        engine->relabelSpeakerInRecord("Cy", RecordSpeakerScope::everyLine("Ann"), "Team", kName),
        1);
    const TranscriptRecord saved = savedJson();
    EXPECT_EQ(saved.lines[0].speaker, u"Cy");
    EXPECT_EQ(saved.lines[1].speaker, u"Ann Lee");
    EXPECT_EQ(saved.notes, "## 笔记 / Notes\n\n- Cy asks Ann Lee; Ann Lee answers Cy\n");
    EXPECT_TRUE(read(folder() + "/" + kName).contains("- Cy asks Ann Lee; Ann Lee answers Cy\n"))
        << read(folder() + "/" + kName).toStdString();
}

// A one-letter name is replaced as a speaker label but not in running text, where it may be an
// ordinary word: "A said A." stays. The last call's range of 0 to 40 runs past the three lines and
// is accepted. It counts 2, because Zed's line and the unnamed one become Bea's while Bea's own
// line is already right.
TEST_F(RecordEditTest, AOneCharacterNameAndADocumentWithoutSections) {
    TranscriptRecord record = value();
    record.lines[0].speaker = "A";
    record.notes = "A said A.";
    saveRecord(record, "plain text, A was here\n");
    EXPECT_EQ(
        engine->relabelSpeakerInRecord("Zed", RecordSpeakerScope::everyLine("A"), "Team", kName),
        1);
    EXPECT_EQ(savedJson().lines[0].speaker, u"Zed");
    EXPECT_EQ(savedJson().notes, u"A said A.");
    EXPECT_TRUE(read(folder() + "/" + kName).contains("A was here"));
    // A range of lines: the document is never touched.
    EXPECT_EQ(
        engine->relabelSpeakerInRecord("Bea", RecordSpeakerScope::lines(0, 40), "Team", kName), 2);
}

TEST_F(RecordEditTest, CompanionNamesFollowTheirRecordOnce) {
    // An older writer kept the colon; the record document has the cleaned name.
    const QString old = "2025-03-04 0930 Weekly: plan";
    // The colon becomes a blank and the blank after it stays, so "Weekly: plan" turns into "Weekly
    // plan" with two blanks.
    const QString cleaned = "2025-03-04 0930 Weekly  plan";
    writeBytes(folder() + "/" + cleaned + ".md",
               ("# Weekly\n\n- 转写 / Transcript: transcripts/" + old + " 转写.md\n").toUtf8());
    writeBytes(transcripts() + "/" + old + " 转写.md", "t");
    writeBytes(transcripts() + "/" + old + " 录音.m4a", "a");
    // A colon base whose cleaned record is missing, and one whose target is taken, stay.
    writeBytes(transcripts() + "/Orphan: x 转写.md", "t");
    writeBytes(folder() + "/Taken  y.md", "# Taken\n");
    writeBytes(transcripts() + "/Taken: y 转写.json", "{}");
    writeBytes(transcripts() + "/Taken  y 转写.json", "{}");
    refresh();

    // The 2 are the transcript and the recording of the one record whose cleaned document exists.
    // "Orphan: x" has no such document, and the JSON of "Taken: y" would overwrite a file already
    // there.
    EXPECT_EQ(engine->recordEdits().alignCompanionTranscriptNames(), 2);
    EXPECT_TRUE(QFile::exists(transcripts() + "/" + cleaned + " 转写.md"));
    EXPECT_TRUE(QFile::exists(transcripts() + "/" + cleaned + " 录音.m4a"));
    EXPECT_FALSE(QFile::exists(transcripts() + "/" + old + " 转写.md"));
    // The document's link is rewritten with the rename; otherwise it would point at the old name.
    EXPECT_TRUE(
        read(folder() + "/" + cleaned + ".md").contains("transcripts/" + cleaned + " 转写.md"));
    EXPECT_TRUE(QFile::exists(transcripts() + "/Orphan: x 转写.md"));
    EXPECT_TRUE(QFile::exists(transcripts() + "/Taken: y 转写.json"));
    EXPECT_TRUE(home.hasLogLine("[kb] 2 transcript file(s) renamed to match their records"));
    // The orphan and the blocked file still have their colons, yet they count for nothing, so the
    // pass can be repeated without effect.
    EXPECT_EQ(engine->recordEdits().alignCompanionTranscriptNames(), 0);
}

TEST_F(RecordEditTest, RecordMetaForTheList) {
    RecordEditControl& edits = engine->recordEdits();
    saveRecord(value(), "## 笔记 / Notes\n\n- **Budget** agreed [00:12:30](pelnor://t/750)\n");
    edits.loadRecordMeta("Team", kName);
    // The call returns before the values are in. value() gives a default entry for an absent key
    // too, so this only says that nothing is known yet.
    EXPECT_EQ(edits.recordMeta().value("Team/" + kName), RecordEditControl::RecordMeta{});
    const auto key = "Team/" + kName;
    ASSERT_TRUE(pelnor::test::waitUntil(
        [&] { return edits.recordMeta().value(key).duration.has_value(); }));
    // The duration is the JSON's end minus its start: 09:30 to 10:15 is 45 minutes, or 2700
    // seconds.
    EXPECT_EQ(edits.recordMeta().value(key).duration, 45 * 60.0);
    // The bold marks and the closing time link are taken out, and the header's own bullets are
    // passed over.
    EXPECT_EQ(edits.recordMeta().value(key).snippet, u"Budget agreed");

    // No JSON: a snippet and no duration. No bullet in the first 60 lines: no snippet.
    writeBytes(
        folder() + "/2025-03-05 1000 Bare.md",
        "# Bare\n\n- 项目 / Project: Team\n- 时间 / Time: x\n\n## 笔记 / Notes\n\n- first\n");
    QString late = "# Late\n\n";
    for (int i = 0; i < 60; ++i) {
        late += "line\n";
    }
    writeBytes(folder() + "/2025-03-06 1000 Late.md", (late + "- too late\n").toUtf8());
    writeBytes(transcripts() + "/2025-03-06 1000 Late 转写.md", "t");
    writeBytes(transcripts() + "/2025-03-06 1000 Late 转写.json", value().toJson());
    edits.loadRecordMeta("Team", "2025-03-05 1000 Bare.md");
    edits.loadRecordMeta("Team", "2025-03-06 1000 Late.md");
    const QString bare = "Team/2025-03-05 1000 Bare.md";
    const QString lateKey = "Team/2025-03-06 1000 Late.md";
    // Waits for the one value that each record does have. Only then do the empty fields below mean
    // "none found" instead of "not loaded yet".
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        return !edits.recordMeta().value(bare).snippet.isEmpty() &&
               edits.recordMeta().value(lateKey).duration.has_value();
    }));
    EXPECT_FALSE(edits.recordMeta().value(bare).duration);
    EXPECT_EQ(edits.recordMeta().value(bare).snippet, u"first");
    EXPECT_TRUE(edits.recordMeta().value(lateKey).snippet.isEmpty());
}

// One replacement and its expected effects. A null log means that the log is not looked at for
// that row.
struct SpellingCase {
    const char* name;
    const char* wrong;
    const char* right;
    const char* body; // the record document below its header
    int lines;        // lines changed
    bool jsonWritten;
    bool documentChanged;
    const char* log;
};

TEST_F(RecordEditTest, ReplacingASpelling) {
    // The counts are lines, not hits: the second line has "colour" in both text and translation
    // but counts once, so the first row gives 2. In the second row the trimmed word equals its
    // replacement, so nothing is written. The last row has no section heading, so its document is
    // left alone while the JSON is corrected.
    const SpellingCase cases[] = {
        {"throughout", "colour", "color", "## 笔记 / Notes\n\n- Ann picks a colour\n", 2, true,
         true, "[record] one spelling replaced: 2 line(s), notes too"},
        {"blanks around the same", " colour ", "colour", "## 笔记 / Notes\n\n- colour\n", 0, false,
         false, nullptr},
        {"only the document", "budgit", "budget", "## 笔记 / Notes\n\n- budgit talk\n", 0, false,
         true, "[record] one spelling replaced: 0 line(s), notes too"},
        {"no sections", "colour", "color", "colour in plain text\n", 2, true, false,
         "[record] one spelling replaced: 2 line(s)"},
    };
    for (const SpellingCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Writes the record anew for each row, so no row sees the corrections of the one before.
        saveRecord(value(), QString::fromUtf8(row.body));
        const QByteArray json = value().toJson();
        const QString before = read(folder() + "/" + kName);
        const int changed = engine->replaceSpellingInRecord(
            QString::fromUtf8(row.wrong), QString::fromUtf8(row.right), "Team", kName, false);
        EXPECT_EQ(changed, row.lines);
        // The saved JSON is decoded and encoded again before comparing, so this tests the values
        // and not the layout of the file.
        EXPECT_EQ(savedJson().toJson() != json, row.jsonWritten);
        const QString after = read(folder() + "/" + kName);
        EXPECT_EQ(after != before, row.documentChanged);
        // The header block keeps the word.
        EXPECT_TRUE(after.contains("- 来源 / Source: Pelnor colour"));
        if (row.log) {
            EXPECT_TRUE(home.hasLogLine(QString::fromUtf8(row.log)));
        }
    }
    // The notes' time link keeps its target while the text is corrected.
    saveRecord(value(), "## 笔记 / Notes\n\n- x\n");
    engine->replaceSpellingInRecord("colour", "color", "Team", kName, false);
    EXPECT_EQ(savedJson().notes,
              "## 笔记 / Notes\n\n- Ann picks a color [00:00:05](pelnor://t/5)\n");
    EXPECT_EQ(savedJson().lines[1].translation, u"安喜欢 color");
}

TEST_F(RecordEditTest, ASpellingKeptInTheVocabularyOnce) {
    saveRecord(value(), "## 笔记 / Notes\n\n- x\n");
    engine->knowledge().setTargetProject("Team");
    const QString vocabulary = folder() + "/词表.md";
    EXPECT_EQ(engine->replaceSpellingInRecord("colour", "color", "Team", kName, true), 2);
    const QString kept = read(vocabulary);
    EXPECT_TRUE(kept.contains("color")) << kept.toStdString();
    // "color" is not part of "colour", so the two checks are independent: both the right and the
    // wrong spelling must be in the file.
    EXPECT_TRUE(kept.contains("colour"));
    const auto entries = engine->vocabulary().projectVocabulary();
    ASSERT_FALSE(entries.isEmpty());
    // The saved vocabulary is applied to the project's transcripts on a worker; it must not
    // meet the record written again below.
    ASSERT_TRUE(waitUntil([&] { return !engine->vocabularyFiles().applyTask().running(); }));

    // The pair is there already: the file is not written again, the log still says so.
    saveRecord(value(), "## 笔记 / Notes\n\n- x\n");
    // The record was restored to the wrong spelling, so its two lines are corrected again even
    // though the vocabulary has nothing new to take.
    EXPECT_EQ(engine->replaceSpellingInRecord("colour", "color", "Team", kName, true), 2);
    EXPECT_EQ(read(vocabulary), kept);
    EXPECT_EQ(home.logLines("[kb] edited 词表.md").size(), 1);
    EXPECT_EQ(
        home.logLines("[record] one spelling replaced: 2 line(s), kept in the vocabulary").size(),
        2);
}

TEST_F(RecordEditTest, ReplacingATranscript) {
    // The second line has no speaker and a blank translation, so the written transcript must show
    // neither a name prefix nor an arrow line for it.
    const std::vector<TranscriptRecord::Line> lines{
        {.t = 1, .speaker = QString("Dee"), .text = "new words", .translation = QString("新词")},
        {.t = 2, .text = "second", .translation = QString()}};
    // Notes without an embedded transcript: the companions only.
    saveRecord(value(), "## 笔记 / Notes\n\n- kept\n");
    const QString notesDocument = read(folder() + "/" + kName);
    EXPECT_TRUE(engine->replaceRecordTranscript("Team", kName, lines));
    EXPECT_EQ(read(folder() + "/" + kName), notesDocument);
    const TranscriptRecord saved = savedJson();
    EXPECT_EQ(saved.lines, lines);
    EXPECT_EQ(saved.spokenTimes, true);
    // The record had notes in its JSON before; replacing the transcript drops them there, while
    // the document keeps its own.
    EXPECT_FALSE(saved.notes);
    EXPECT_TRUE(read(transcripts() + "/" + kStem + " 转写.md").contains("new words"));

    // An embedded transcript part is renewed; what followed its heading goes.
    saveRecord(value(), QString());
    EXPECT_TRUE(engine->replaceRecordTranscript("Team", kName, lines));
    const QString renewed = read(folder() + "/" + kName);
    EXPECT_TRUE(
        renewed.endsWith("## 转写 / Transcript（原文，→ 为译文 / original, → translation）\n\n"
                         "Dee: new words\n  → 新词\nsecond\n"))
        << renewed.toStdString();

    // In use, or no lines: false, nothing written.
    saveRecord(value(), "## 笔记 / Notes\n\n- kept\n");
    const QByteArray json = value().toJson();
    engine->knowledge().setTargetProject("Team");
    engine->records().setMeetingFile(kName);
    EXPECT_FALSE(engine->replaceRecordTranscript("Team", kName, lines));
    // Released first, so that the next refusal is due to the empty list and not to the record
    // being in use.
    engine->records().setMeetingFile(std::nullopt);
    EXPECT_FALSE(engine->replaceRecordTranscript("Team", kName, {}));
    EXPECT_EQ(savedJson().toJson(), json);
}

} // namespace
} // namespace corvela
