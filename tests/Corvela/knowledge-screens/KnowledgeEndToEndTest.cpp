// The knowledge screens' view models joined on the whole controller in a temporary home, with
// the tiny generated embedding model as the search model: a folder dropped onto a project, a
// file edited, moved and brought up to date, and a vocabulary term applied to the records.

#include "knowledge/KbFileRules.h"
#include "knowledge/screens/DocumentFolderRows.h"
#include "knowledge/screens/KbFileEditor.h"
#include "knowledge/screens/KnowledgePane.h"
#include "knowledge/screens/VocabularyEditor.h"

#include "SearchModelFile.h"
#include "TempDir.h"
#include "TempHome.h"
#include "WaitUntil.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "session/Engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using pelnor::test::waitUntil;

const QString kRecord = QStringLiteral("2026-12-20 0900 Standup.md");

// The search model is in place before the controller looks for it.
struct SearchModelInstalled {
    explicit SearchModelInstalled(test::TempHome& home) { test::installSearchModel(home); }
};

class KnowledgeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setLang("en");
        ASSERT_FALSE(engine.knowledge().createProject("Apollo"));
        ASSERT_FALSE(engine.knowledge().createProject("Borealis"));
        write("Apollo", kRecord,
              "# Standup\n\n- 项目 / Project: Apollo\n\n## 笔记 / Notes\n\n- Korvela and "
              "Corvella ship on Friday.\n");
        engine.knowledge().kb()->reindex();
        engine.knowledge().refreshKnowledgeBase();
        engine.knowledge().setTargetProject("Apollo");
        put("Handbook/intro.md", "# Intro\n\nCountdown procedures for the launch.\n");
        put("Handbook/part/valves.txt", "Check the valves before fuelling.\n");
        pane.setEngine(&engine);
    }

    void write(const QString& project, const QString& relative, const QByteArray& bytes) {
        QFile file(engine.knowledge().kbRoot() + u'/' + project + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString read(const QString& project, const QString& relative) {
        QFile file(engine.knowledge().kbRoot() + u'/' + project + u'/' + relative);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString source(const QString& relative) const {
        return QString::fromStdString(outside.path().string()) + u'/' + relative;
    }
    void put(const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(source(relative)).path());
        QFile file(source(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const pelnor::KbFile* listed(const QString& project, const QString& name) {
        for (const auto& file : engine.knowledge().kbFiles()) {
            if (file.project == project.toStdString() && file.name == name.toStdString()) {
                return &file;
            }
        }
        return nullptr;
    }
    // The projects whose files the keyword search finds for `word`.
    QStringList foundIn(const std::string& word, const QString& name) {
        QStringList projects;
        for (const auto& hit : engine.knowledge().kb()->search(word, 10)) {
            if (QString::fromStdString(hit.file) == name) {
                projects << QString::fromStdString(hit.project);
            }
        }
        return projects;
    }
    bool settled() {
        return !engine.folders().folderWork() && !engine.embedding().passRunning() &&
               engine.knowledge().kb()->vectors_pending() == 0;
    }

    test::TempHome home;
    SearchModelInstalled model{home};
    Engine engine{home.services()};
    pelnor::test::TempDir outside;
    KnowledgePane pane;
};

TEST_F(KnowledgeEndToEnd, AFolderIsLinkedEditedMovedBroughtUpToDateAndTheVocabularyApplied) {
    // A folder dropped onto a project is linked, copied in and indexed.
    ASSERT_TRUE(pane.dropFiles({QUrl::fromLocalFile(source("Handbook"))}, "Apollo"));
    ASSERT_TRUE(waitUntil([&] { return listed("Apollo", "Handbook/part/valves.txt"); }));
    ASSERT_TRUE(waitUntil([&] { return !engine.folders().folderWork(); }));
    EXPECT_EQ(engine.linkedFolders("Apollo"), QStringList{"Handbook"});
    EXPECT_EQ(read("Apollo", "Handbook/intro.md"),
              "# Intro\n\nCountdown procedures for the launch.\n");
    EXPECT_EQ(foundIn("countdown", "Handbook/intro.md"), QStringList{"Apollo"});

    // The pane's own search has read the file before it is edited.
    const auto paneFinds = [&](const QString& query) {
        pane.setQuery(query);
        return waitUntil([&] { return pane.hits()->count() > 0 && !pane.searching(); });
    };
    ASSERT_TRUE(paneFinds("countdown"));

    // Edited and saved: the keyword search finds the new words at once, and the embedding
    // pass gives every chunk of the file its vector.
    KbFileEditor editor;
    editor.setEngine(&engine);
    editor.setFileProject("Apollo");
    editor.setFileName("Handbook/intro.md");
    editor.load();
    editor.setRecordText(editor.recordText() + "Periscope calibration comes first.\n");
    editor.save();
    EXPECT_FALSE(editor.error());
    EXPECT_EQ(foundIn("periscope", "Handbook/intro.md"), QStringList{"Apollo"});
    // The save's notice has the pane's search read the file again.
    EXPECT_TRUE(paneFinds("periscope"));
    pane.setQuery(QString());
    engine.scheduleEmbedding();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, std::chrono::minutes(3)));
    const pelnor::KbFile* edited = listed("Apollo", "Handbook/intro.md");
    ASSERT_TRUE(edited);
    EXPECT_GT(edited->chunks, 0U);
    EXPECT_EQ(edited->embedded, edited->chunks);

    // A record dragged onto another project moves there with its search entries.
    ASSERT_TRUE(pane.dropOnProject({}, KbFileRules::dragText("Apollo", kRecord), "Borealis"));
    ASSERT_TRUE(waitUntil([&] { return listed("Borealis", kRecord) != nullptr; }));
    EXPECT_FALSE(listed("Apollo", kRecord));
    EXPECT_FALSE(QFile::exists(engine.knowledge().kbRoot() + "/Apollo/" + kRecord));
    // Answers search the current project only: the record is found once Borealis is current.
    EXPECT_EQ(foundIn("friday", kRecord), QStringList{});
    engine.knowledge().setTargetProject("Borealis");
    EXPECT_TRUE(waitUntil([&] { return foundIn("friday", kRecord) == QStringList{"Borealis"}; }));
    engine.knowledge().setTargetProject("Apollo");

    // The original folder changed on disk: the folder's update brings the copy up to date.
    put("Handbook/part/valves.txt", "Check the valves and the gimbal before fuelling.\n");
    DocumentFolderRows rows;
    rows.setEngine(&engine);
    rows.setProject("Apollo");
    rows.update("Handbook");
    ASSERT_TRUE(waitUntil([&] {
        return !engine.folders().folderWork() &&
               read("Apollo", "Handbook/part/valves.txt").contains("gimbal");
    }));
    ASSERT_TRUE(
        waitUntil([&] { return !foundIn("gimbal", "Handbook/part/valves.txt").isEmpty(); }));

    // A term with two misheard forms, applied to the records of its project.
    VocabularyEditor vocabulary;
    vocabulary.classBegin();
    vocabulary.setEngine(&engine);
    vocabulary.setProject("Borealis");
    vocabulary.componentComplete();
    vocabulary.add();
    vocabulary.setDraftTerm("Corvela");
    vocabulary.setDraftAliases("Korvela, Corvella");
    vocabulary.saveDraft();
    EXPECT_TRUE(read("Borealis", KbFileRules::vocabularyFileName())
                    .contains("Corvela | Korvela, Corvella"));
    vocabulary.applyToRecords();
    ASSERT_TRUE(waitUntil([&] { return !vocabulary.working(); }));
    EXPECT_TRUE(read("Borealis", kRecord).contains("- Corvela and Corvela ship on Friday."))
        << read("Borealis", kRecord).toStdString();
    // Nothing outside the knowledge base was touched.
    QFile original(source("Handbook/intro.md"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), "# Intro\n\nCountdown procedures for the launch.\n");
}

} // namespace
} // namespace corvela
