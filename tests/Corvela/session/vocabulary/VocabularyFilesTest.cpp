// Vocabulary files and their corrections of saved records, through the controller in a
// temporary home with its real knowledge base.

#include "QtTestFiles.h"
#include "SmallDisk.h"
#include "TempHome.h"
#include "WaitUntil.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "languages/Vocabulary.h"
#include "languages/VocabularyViewModel.h"
#include "records/RecordSpeakerScope.h"
#include "records/TranscriptFile.h"
#include "records/TranscriptRecord.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using pelnor::test::readText;
using pelnor::test::writeText;

namespace corvela {
namespace {

// Each test gets its own home and engine with two projects, Apollo and Hermes, so that a
// correction meant for one can be checked not to reach the other. Files are mostly written
// straight to disk and then made known through indexed().
class VocabularyFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setLang("en");
        for (const char* project : {"Apollo", "Hermes"}) {
            engine.recordAccess().createProject(project);
            QDir().mkpath(folder(project) + "/transcripts");
        }
    }

    QString folder(const QString& project) { return engine.knowledge().kbRoot() + "/" + project; }

    // A record of `project` whose lines are `said`; its companion transcript and JSON are
    // written as asked.
    QString addRecord(const QString& project, const QString& title, const QStringList& said,
                      bool transcript = true, bool json = true) {
        // The date and time are fixed, so only the title tells the records of a project apart. A
        // repeated title would overwrite the earlier record's files.
        const QString name = "2025-03-01 0930 " + title + ".md";
        TranscriptRecord record;
        record.title = title;
        record.project = project;
        record.start = QDateTime::fromString("2025-03-01 09:30", "yyyy-MM-dd HH:mm");
        record.end = record.start.addSecs(600);
        double t = 0;
        for (const QString& line : said) {
            // The time advances inside the initializer, so the lines start at 10, 20, 30 seconds
            // and so on.
            record.lines.push_back({.t = t += 10, .speaker = "Ann", .text = line});
        }
        // The heading carries the misspelling on purpose: a pass over documents must leave it
        // there while it corrects the body below.
        writeText(folder(project) + "/" + name, "# " + title + " with cooper netties\n\n" +
                                                    "## 笔记 / Notes\n\n" + said.join(' ') + "\n");
        const QString base = TranscriptFile::recordName(name);
        if (transcript) {
            // The transcript and the JSON come from the same record, so they agree from the start,
            // which is what spoken() later checks.
            writeText(transcriptOf(project, name), TranscriptFile::markdown(record));
        }
        if (json) {
            writeText(jsonOf(project, name), QString::fromUtf8(record.toJson()));
        }
        return name;
    }

    QString transcriptOf(const QString& project, const QString& name) {
        return folder(project) + "/transcripts/" +
               TranscriptFile::markdownFileName(TranscriptFile::recordName(name));
    }
    QString jsonOf(const QString& project, const QString& name) {
        return folder(project) + "/transcripts/" +
               TranscriptFile::jsonFileName(TranscriptFile::recordName(name));
    }

    // Reads the JSON alone, so it also works for a record that has no companion transcript.
    QStringList jsonLines(const QString& project, const QString& name) {
        QFile file(jsonOf(project, name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const auto record = TranscriptRecord::fromJson(file.readAll());
        EXPECT_TRUE(record);
        QStringList lines;
        for (const auto& line : record->lines) {
            lines << line.text;
        }
        return lines;
    }

    // "speaker: text" of each line of the record's JSON, one line each; the companion
    // transcript must be the one rendered from it.
    std::string spoken(const QString& project, const QString& name) {
        QFile file(jsonOf(project, name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const auto record = TranscriptRecord::fromJson(file.readAll());
        if (!record) {
            ADD_FAILURE() << "no readable JSON for " << name.toStdString();
            return {};
        }
        // Comparing against a fresh rendering catches a pass that updates one of the two files and
        // forgets the other.
        EXPECT_EQ(readText(transcriptOf(project, name)).toStdString(),
                  TranscriptFile::markdown(*record).toStdString());
        QStringList lines;
        for (const auto& line : record->lines) {
            lines << line.speaker.value_or("") + ": " + line.text;
        }
        return lines.join('\n').toStdString();
    }

    // Call this after writing records and before running a pass, since files written behind the
    // knowledge base's back are not in its index yet.
    void indexed() {
        engine.knowledge().kb()->reindex();
        engine.knowledge().refreshKnowledgeBase();
    }

    // Runs the background pass to its end and returns the number of lines corrected. A pass that
    // does not finish in time gives -1, which cannot be mistaken for the 0 of a pass with nothing
    // to do.
    int transcriptsPass(std::optional<QString> project) {
        std::optional<int> lines;
        // The lambda captures nothing and takes what it needs as parameters, because a coroutine's
        // frame keeps its parameters but not the captures of a lambda that is already gone. The
        // references stay valid while this function waits for the result.
        auto drive = [](Engine& owner, std::optional<QString> which,
                        std::optional<int>& out) -> QCoro::Task<> {
            out = co_await owner.applyVocabularyToTranscripts(std::move(which));
        }(engine, std::move(project), lines);
        EXPECT_TRUE(pelnor::test::waitUntil([&] { return lines.has_value(); }));
        return lines.value_or(-1);
    }

    // One rule, which also matches "Cooper Netties" in another case. The alias itself stands in
    // this text, so the vocabulary file must be spared by the passes that rewrite documents.
    const QString vocabulary = "# 词表 / Vocabulary\n\nKubernetes | cooper netties\n";

    test::TempHome home;
    // Must stay below home, whose services it is built from: members are initialized in the order
    // they are declared.
    Engine engine{home.services()};
};

TEST_F(VocabularyFilesTest, AProjectsTermsAreCountedOnceAtATimeAndAgainAfterASave) {
    VocabularyFiles& files = engine.vocabularyFiles();
    QSignalSpy changed(&files, &VocabularyFiles::vocabularySizesChanged);
    // A file that holds only the template has no entries.
    writeText(folder("Apollo") + "/词表.md", Vocabulary::templateText());
    // The first question finds no count yet and starts one in the background. The second, asked
    // while that is running, must not start another, hence the single change signal below.
    EXPECT_FALSE(engine.vocabularySize("Apollo"));
    EXPECT_FALSE(engine.vocabularySize("Apollo"));
    EXPECT_TRUE(files.counting("Apollo"));
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !files.counting("Apollo"); }));
    // Counted and empty is {0, 0}, which is different from the missing value of a project not
    // counted yet.
    EXPECT_EQ(engine.vocabularySize("Apollo"), (VocabularyFiles::Size{0, 0}));
    EXPECT_EQ(changed.count(), 1);

    // Writing the file through the knowledge base counts it again: confirmed and suggested.
    const QString text =
        Vocabulary::compose({"Kubernetes | cooper netties", "Apollo"}, {"Saturn | sat urn"}, true);
    EXPECT_FALSE(engine.saveKbDocument(text, folder("Apollo") + "/词表.md", false));
    // Nobody asks for the size here: the save alone must trigger the second count.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return changed.count() == 2; }));
    // Two confirmed terms and one suggestion, in that order.
    EXPECT_EQ(engine.vocabularySize("Apollo"), (VocabularyFiles::Size{2, 1}));
}

// A synced change brings another version of a vocabulary file: the knowledge base's rescan
// finds it changed and the projects already counted are counted again.
TEST_F(VocabularyFilesTest, ARescanThatFoundChangedFilesCountsTheKnownProjectsAgain) {
    VocabularyFiles& files = engine.vocabularyFiles();
    writeText(folder("Apollo") + "/词表.md", Vocabulary::templateText());
    // The index must know the template version first, or the rescan would have no earlier state to
    // find changed.
    indexed();
    // Asking once is what makes Apollo a known project. Hermes is deliberately not asked for.
    EXPECT_FALSE(engine.vocabularySize("Apollo"));
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !files.counting("Apollo"); }));
    ASSERT_EQ(engine.vocabularySize("Apollo"), (VocabularyFiles::Size{0, 0}));

    writeText(
        folder("Apollo") + "/词表.md",
        Vocabulary::compose({"Kubernetes | cooper netties", "Apollo"}, {"Saturn | sat urn"}, true));
    writeText(folder("Hermes") + "/词表.md", Vocabulary::compose({"Hermes"}, {}, true));
    engine.knowledge().scheduleSyncFolderRescan();
    // The rescan is only scheduled, so both it and the recount are waited for. The stored sizes
    // are read directly here, without asking for a count.
    ASSERT_TRUE(pelnor::test::waitUntil(
        [&] { return files.vocabularySizes().value("Apollo") == VocabularyFiles::Size{2, 1}; }));
    // vocabularySize("Hermes") would start a count by being called, so the test looks in the
    // stored sizes instead.
    EXPECT_FALSE(files.vocabularySizes().contains("Hermes")) << "never asked for, not counted";
    EXPECT_FALSE(files.counting("Hermes"));
}

TEST_F(VocabularyFilesTest, TheGlobalVocabularyIsStoredAndPublishedOnlyWhenItsEntriesChange) {
    QSignalSpy published(&engine.vocabulary(), &VocabularyControl::globalVocabularyChanged);
    engine.setGlobalVocabulary("Kubernetes | cooper netties\n");
    EXPECT_EQ(published.count(), 1);
    ASSERT_EQ(engine.vocabulary().globalVocabulary().size(), 1);
    engine.setGlobalVocabulary("# my terms\n\nKubernetes | cooper netties\n\n");
    // The setting keeps the text as typed, comment included, although the entries parsed from it
    // are the same as before.
    EXPECT_EQ(home.services().settings->string("hotwords"),
              "# my terms\n\nKubernetes | cooper netties\n\n");
    EXPECT_EQ(published.count(), 1) << "a comment and blank lines change nothing further";
    // The notes engine writes the new term as it is spelled.
    EXPECT_NE(engine.notes().notes()->with_glossary("").find("Kubernetes"), std::string::npos);
}

TEST_F(VocabularyFilesTest, TheBackgroundPassCorrectsTheTranscriptsOfRecordsOnly) {
    writeText(folder("Apollo") + "/词表.md", vocabulary);
    writeText(folder("Hermes") + "/词表.md", "# 词表 / Vocabulary\n\nHelm | hell m\n");
    // The same three lines go into every record. Apollo's rule matches the first and the third,
    // Hermes's only the third, so each result shows which vocabulary was applied.
    const QStringList said = {"We moved to cooper netties last week.", "Nothing to fix here.",
                              "Cooper Netties runs the hell m charts."};
    const QString apollo = addRecord("Apollo", "Sync", said);
    // This record has its JSON but no companion transcript, and the pass must skip it.
    const QString noTranscript = addRecord("Apollo", "Loose", said, false, true);
    const QString hermes = addRecord("Hermes", "Charts", said);
    indexed();
    const QString recordBefore = readText(folder("Apollo") + "/" + apollo);

    // The number counts lines, not files: the first and third line of Sync. Had the record without
    // a transcript been included, it would be 4.
    EXPECT_EQ(transcriptsPass(QString("Apollo")), 2);
    EXPECT_EQ(jsonLines("Apollo", apollo),
              (QStringList{"We moved to Kubernetes last week.", "Nothing to fix here.",
                           "Kubernetes runs the hell m charts."}));
    EXPECT_TRUE(
        readText(transcriptOf("Apollo", apollo)).contains("Kubernetes runs the hell m charts."));
    EXPECT_EQ(readText(folder("Apollo") + "/" + apollo), recordBefore)
        << "the document is untouched";
    EXPECT_EQ(jsonLines("Apollo", noTranscript), said) << "no companion transcript: left out";
    EXPECT_EQ(jsonLines("Hermes", hermes), said) << "another project";
    EXPECT_EQ(engine.knowledge().kbStatusText(),
              "Vocabulary applied to 1 transcript, 2 lines corrected");
    EXPECT_TRUE(home.hasLogLine("[vocab] applied to 1 transcript(s), 2 line(s) changed"));

    // Nothing left to change: no file, no line, no notice.
    engine.knowledge().setKbStatus(std::nullopt);
    // The status was cleared just before, so a notice from this pass would show up.
    EXPECT_EQ(transcriptsPass(QString("Apollo")), 0);
    EXPECT_FALSE(engine.knowledge().kbStatus());
    // Still the one line of the first pass; a pass that changes nothing does not log.
    EXPECT_EQ(home.logLines("[vocab] applied to ").size(), 1);

    // Every project, each with the global vocabulary and its own file.
    engine.setGlobalVocabulary("Grafana | graph ana\n");
    // No text contains "graph ana", so the one line is Hermes's "hell m". Its "cooper netties"
    // stays, because that rule belongs to Apollo's file alone.
    EXPECT_EQ(transcriptsPass(std::nullopt), 1);
    EXPECT_EQ(jsonLines("Hermes", hermes),
              (QStringList{"We moved to cooper netties last week.", "Nothing to fix here.",
                           "Cooper Netties runs the Helm charts."}));
}

// The background pass reads each record on a worker and writes it back corrected. Whatever
// changes the same record between its read and its write stays: the corrections go on top
// of it, and a record renamed meanwhile is not written back under its old name.
TEST_F(VocabularyFilesTest, WhatChangesARecordWhileThePassCorrectsItStays) {
    writeText(folder("Apollo") + "/词表.md", vocabulary);
    // The second line is hit by no rule at first. Only the last case, which adds Helm, may correct
    // it.
    const QStringList said = {"We moved to cooper netties last week.", "The hell m charts wait."};
    // One kind of interference: change runs while the pass is between reading the record and
    // writing it, check looks at the files once the pass is over.
    struct Case {
        const char* what;
        std::function<void(const QString& name)> change;
        std::function<void(const QString& name)> check;
    };
    const std::vector<Case> cases = {
        {"a speaker renamed throughout",
         [&](const QString& name) {
             EXPECT_EQ(engine.relabelSpeakerInRecord("Cy", RecordSpeakerScope::everyLine("Ann"),
                                                     "Apollo", name),
                       2);
         },
         [&](const QString& name) {
             // Both edits must be there. Writing back the copy read earlier would have restored
             // Ann.
             EXPECT_EQ(spoken("Apollo", name),
                       "Cy: We moved to Kubernetes last week.\nCy: The hell m charts wait.");
         }},
        {"one spelling replaced",
         [&](const QString& name) {
             EXPECT_EQ(engine.replaceSpellingInRecord("week", "sprint", "Apollo", name, false), 1);
         },
         [&](const QString& name) {
             EXPECT_EQ(spoken("Apollo", name),
                       "Ann: We moved to Kubernetes last sprint.\nAnn: The hell m charts wait.");
         }},
        {"the transcript recognized again",
         [&](const QString& name) {
             // The old lines are gone altogether, so the corrections have to be worked out on the
             // new line, not carried over from the ones the pass first read.
             EXPECT_TRUE(engine.replaceRecordTranscript(
                 "Apollo", name, {{.t = 3, .speaker = "Bo", .text = "Only cooper netties now."}}));
         },
         [&](const QString& name) {
             EXPECT_EQ(spoken("Apollo", name), "Bo: Only Kubernetes now.");
         }},
        {"the record renamed",
         [&](const QString& name) { engine.renameRecord("Apollo", name, "Renamed"); },
         [&](const QString& name) {
             // Writing to the old path would bring the record back as a second copy under its
             // former name.
             EXPECT_FALSE(QFileInfo::exists(jsonOf("Apollo", name)));
             EXPECT_FALSE(QFileInfo::exists(transcriptOf("Apollo", name)));
             EXPECT_EQ(jsonLines("Apollo", "2025-03-01 0930 Renamed.md"), said)
                 << "a record renamed away is left as it was";
         }},
        // Last: the vocabulary in force grows for the records after it.
        {"the project pass with a longer vocabulary",
         [&](const QString&) {
             writeText(folder("Apollo") + "/词表.md", vocabulary + "Helm | hell m\n");
             // The exact number is left open, because records from the earlier cases still contain
             // "hell m" and are corrected as well.
             EXPECT_GT(engine.applyVocabularyToRecords("Apollo"), 0);
         },
         [&](const QString& name) {
             // The background pass started with the shorter vocabulary. Its write must not undo
             // the Helm that the other pass has put in meanwhile.
             EXPECT_EQ(spoken("Apollo", name),
                       "Ann: We moved to Kubernetes last week.\nAnn: The Helm charts wait.");
         }},
    };

    VocabularyFiles& files = engine.vocabularyFiles();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // The index keeps the titles, and with them the file names, distinct.
        const QString name = addRecord("Apollo", "Sync " + QString::number(i), said);
        indexed();
        const QString json = jsonOf("Apollo", name);
        bool changed = false;
        // The change runs on the main thread while the worker waits at the record.
        files.setBeforeCorrectedWrite([&](const QString& path) {
            // The pass covers the whole project, including records of earlier cases such as the
            // renamed one, which still has something to correct. Only the record of this case may
            // trigger the change.
            if (path == json) {
                // The worker stands still until the change has run on the main thread. That works
                // because the main thread is processing events inside transcriptsPass(); called
                // from the main thread itself, a blocking queued call would deadlock.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [&] {
                        c.change(name);
                        changed = true;
                    },
                    Qt::BlockingQueuedConnection);
            }
        });
        (void)transcriptsPass(QString("Apollo"));
        // The hook refers to locals of this iteration, so it is removed before they go out of
        // scope.
        files.setBeforeCorrectedWrite({});
        // Without this, a pass that skipped the record would be judged as though the two had
        // overlapped.
        ASSERT_TRUE(changed) << "the pass reached the record";
        c.check(name);
    }
}

TEST_F(VocabularyFilesTest, TheProjectPassRewritesDocumentsTranscriptsAndJsonThenIndexes) {
    writeText(folder("Apollo") + "/词表.md", vocabulary);
    const QStringList said = {"We moved to cooper netties last week."};
    const QString record = addRecord("Apollo", "Sync", said);
    // The misspelling stands in both the heading and the body, and only the body may change.
    writeText(folder("Apollo") + "/Plan.md",
              "# Plan for cooper netties\n\nMove to cooper netties.\n");
    writeText(folder("Apollo") + "/Clean.md", "# Clean\n\nNothing here.\n");
    indexed();
    const QString vocabularyBefore = readText(folder("Apollo") + "/词表.md");
    QSignalSpy embedding(&engine.vocabularyFiles(), &VocabularyFiles::embeddingWanted);
    // Indexing may have an embedding pass under way. Waiting for its end ensures that a different
    // task further down comes from the correction and not from this one.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !engine.embedding().passRunning(); }));
    const MainTask passBefore = engine.embedding().embedTask();

    // The record's three files and the plan's body; titles (first blocks) stay.
    EXPECT_EQ(engine.applyVocabularyToRecords("Apollo"), 4);
    // The 4 above counts files: the record's document, transcript and JSON, plus this plan.
    // Clean.md has no match and is not counted.
    EXPECT_EQ(readText(folder("Apollo") + "/Plan.md"),
              "# Plan for cooper netties\n\nMove to Kubernetes.\n");
    const QString document = readText(folder("Apollo") + "/" + record);
    EXPECT_TRUE(document.startsWith("# Sync with cooper netties\n\n")) << document.toStdString();
    EXPECT_TRUE(document.contains("We moved to Kubernetes last week.")) << document.toStdString();
    EXPECT_TRUE(
        readText(transcriptOf("Apollo", record)).contains("We moved to Kubernetes last week."));
    EXPECT_EQ(jsonLines("Apollo", record), QStringList{"We moved to Kubernetes last week."});
    // The file lists "cooper netties" as an alias. If the pass rewrote it like any other document,
    // the rule would destroy itself.
    EXPECT_EQ(readText(folder("Apollo") + "/词表.md"), vocabularyBefore);
    // One request for the whole pass, not one for each of the four files.
    EXPECT_EQ(embedding.count(), 1);
    EXPECT_FALSE(engine.embedding().embedTask() == passBefore) << "the new chunks get vectors";
    EXPECT_TRUE(home.hasLogLine("[vocab] applied to Apollo: 4 files changed"));

    // Again: nothing changes, and the line is still written.
    EXPECT_EQ(engine.applyVocabularyToRecords("Apollo"), 0);
    EXPECT_TRUE(home.hasLogLine("[vocab] applied to Apollo: 0 files changed"));
    // No text changed, so no new vectors are asked for.
    EXPECT_EQ(embedding.count(), 1);

    // Suggested entries only: no rule, but hot words, so the pass still runs.
    writeText(folder("Hermes") + "/词表.md", Vocabulary::compose({}, {"Saturn | sat urn"}, true));
    // This result is also 0, so only the log line tells a pass that ran and found nothing from one
    // that did not run.
    EXPECT_EQ(engine.applyVocabularyToRecords("Hermes"), 0);
    EXPECT_TRUE(home.hasLogLine("[vocab] applied to Hermes: 0 files changed"));

    // An empty vocabulary in force: nothing done, nothing logged.
    engine.recordAccess().createProject("Empty");
    // Neither a project file nor a global list exists at this point, so there is nothing to apply.
    EXPECT_EQ(engine.applyVocabularyToRecords("Empty"), 0);
    EXPECT_FALSE(home.hasLogLine("[vocab] applied to Empty: 0 files changed"));
}

TEST_F(VocabularyFilesTest, SavingAVocabularyCorrectsTheSavedTranscriptsAfterwards) {
    const QStringList said = {"We moved to cooper netties last week."};
    const QString apollo = addRecord("Apollo", "Sync", said);
    const QString hermes = addRecord("Hermes", "Charts", said);
    indexed();
    VocabularyFiles& files = engine.vocabularyFiles();
    // Set up before the first save, so that its signal is counted.
    QSignalSpy saved(&files, &VocabularyFiles::vocabularySaved);

    // A project's first vocabulary: the file is made, written, and its records corrected.
    EXPECT_EQ(files.vocabularyText(QString("Apollo")), "");
    files.saveVocabulary(vocabulary, QString("Apollo"));
    // The new text can be read as soon as the save returns, while the correction of the records
    // goes on in the background.
    EXPECT_EQ(files.vocabularyText(QString("Apollo")), vocabulary);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.first().at(0).toString(), "Apollo");
    // The JSON can be judged only once the background task has ended.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !files.applyTask().running(); }));
    EXPECT_EQ(jsonLines("Apollo", apollo), QStringList{"We moved to Kubernetes last week."});
    // Hermes has the same sentence, but a project's vocabulary stays within its project.
    EXPECT_EQ(jsonLines("Hermes", hermes), said);

    // The global one reaches every project.
    files.saveVocabulary("Kubernetes | cooper netties\n", std::nullopt);
    // No project means the global list.
    EXPECT_EQ(files.vocabularyText(std::nullopt), "Kubernetes | cooper netties\n");
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !files.applyTask().running(); }));
    EXPECT_EQ(jsonLines("Hermes", hermes), QStringList{"We moved to Kubernetes last week."});

    // A project name that is not one folder name writes nothing.
    files.saveVocabulary(vocabulary, QString("../Apollo"));
    // The refusal is reported through the knowledge base's status, which must be set before its
    // text is compared.
    ASSERT_TRUE(engine.knowledge().kbStatus());
    EXPECT_TRUE(engine.knowledge().kbStatusText().startsWith("invalid file name"));
}

// A full disk refuses the corrected transcripts: neither pass counts them or says they were
// corrected, each says what was not written, the files stay whole as they were, and a pass
// once there is room corrects them.
TEST_F(VocabularyFilesTest, CorrectionsAFullDiskRefusesAreNeitherCountedNorLost) {
    // The small disk covers Apollo's transcripts folder only. The record's document lies one level
    // up, on the ordinary disk, and can still be written when this one is full.
    test::SmallDisk disk(folder("Apollo") + "/transcripts", 256 * 1024);
    // Mounting may not be possible where the tests run. That skips the test instead of failing it.
    if (!disk.mounted()) {
        GTEST_SKIP() << "no file system of our own can be mounted here: "
                     << disk.error().toStdString();
    }
    writeText(folder("Apollo") + "/词表.md", vocabulary);
    const QStringList said = {"We moved to cooper netties last week."};
    const QString record = addRecord("Apollo", "Sync", said);
    indexed();
    // Taken before the disk is filled, to show later that a refused write has not cut the files
    // short.
    const QString transcriptBefore = readText(transcriptOf("Apollo", record));
    const QString jsonBefore = readText(jsonOf("Apollo", record));
    // The record must be in place by now, since nothing more fits afterwards. The check makes sure
    // that filling really took up space.
    ASSERT_GT(disk.fill(), 0u);

    // The line was correctable, but a correction that could not be stored does not count.
    EXPECT_EQ(transcriptsPass(QString("Apollo")), 0);
    EXPECT_FALSE(engine.knowledge().kbStatus());
    EXPECT_TRUE(home.logLines("[vocab] applied to ").isEmpty());
    // The refusal is logged once and names the file that was not written.
    EXPECT_EQ(
        home.logLines("[vocab] not applied to " + transcriptOf("Apollo", record) + ": ").size(), 1);

    // The record's document is outside the full disk: it alone is corrected and counted.
    EXPECT_EQ(engine.applyVocabularyToRecords("Apollo"), 1);
    // The same record gives 3 changed files when there is room; here two of them are refused.
    EXPECT_TRUE(home.hasLogLine("[vocab] applied to Apollo: 1 files changed"));
    EXPECT_EQ(home.logLines("[vocab] not applied to " + jsonOf("Apollo", record) + ": ").size(), 1);
    EXPECT_EQ(readText(transcriptOf("Apollo", record)), transcriptBefore);
    EXPECT_EQ(readText(jsonOf("Apollo", record)), jsonBefore);

    // Nothing is reset besides the disk space: the next pass must find the uncorrected lines again
    // by itself.
    disk.free();
    EXPECT_EQ(transcriptsPass(QString("Apollo")), 1);
    EXPECT_EQ(jsonLines("Apollo", record), QStringList{"We moved to Kubernetes last week."});
    // This also compares the transcript with the JSON, so both files have caught up.
    EXPECT_EQ(spoken("Apollo", record), "Ann: We moved to Kubernetes last week.");
}

TEST_F(VocabularyFilesTest, TheEditorReadsAndStoresThroughTheController) {
    // Only the target project's vocabulary is published, so Apollo has to be the target for the
    // later check of the vocabulary in force.
    engine.knowledge().setTargetProject("Apollo");
    VocabularyHost& host = engine.vocabularyHost();
    VocabularyViewModel editor(host, "Apollo", VocabularyViewModel::Scope::Project, false, false);
    editor.load();
    // Loading a project without a vocabulary file gives empty text.
    EXPECT_EQ(editor.text(), "");

    // Editing the file as text makes it from the template, as a file of the knowledge base.
    editor.editAsText();
    ASSERT_TRUE(editor.rawFile());
    // The id is the path relative to the knowledge base's root.
    EXPECT_EQ(editor.rawFile()->id(), "Apollo/词表.md");
    editor.closeRawFile();
    // Once the raw file is closed, the editor shows what is in it, here the untouched template.
    EXPECT_EQ(editor.text(), Vocabulary::templateText());

    // A saved term is in force for the target project at once, and counted.
    editor.commit([](const QString&) {
        // The function receives the current text and returns the new one. This one ignores its
        // argument and replaces the whole text.
        return Vocabulary::templateText() + "Kubernetes | cooper netties\n";
    });
    EXPECT_EQ(readText(folder("Apollo") + "/词表.md"),
              Vocabulary::templateText() + "Kubernetes | cooper netties\n");
    ASSERT_EQ(engine.vocabulary().projectVocabulary().size(), 1);
    EXPECT_EQ(engine.vocabulary().projectVocabulary()[0].term, "Kubernetes");
    // The count runs in the background, so the size may be missing at first, unlike the published
    // list checked just above.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return host.vocabularySize("Apollo").has_value(); }));
    EXPECT_EQ(host.vocabularySize("Apollo")->terms, 1);

    // The global list is the setting.
    editor.setScope(VocabularyViewModel::Scope::Global);
    editor.commit([](const QString&) { return QStringLiteral("Grafana | graph ana\n"); });
    EXPECT_EQ(home.services().settings->string("hotwords"), "Grafana | graph ana\n");
    ASSERT_EQ(host.globalVocabulary().size(), 1);
    // Read through the host without a project, the text is the same as the stored setting.
    EXPECT_EQ(host.vocabularyText(std::nullopt), "Grafana | graph ana\n");
    // Saving starts a correction of the transcripts. The test waits for it so that it does not
    // outlive the checks and run into the teardown of editor and engine.
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return !engine.vocabularyFiles().applyTask().running(); }));
}

} // namespace
} // namespace corvela
