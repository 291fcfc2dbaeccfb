// What the program keeps beside the meetings, written on a full disk: every write is said to
// have failed, the earlier version of its file and any backup of it stay whole, and no
// half-written file is left.
#include "session/Engine.h"

#include "asking/ProjectAnswer.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/speakers/VoiceControl.h"
#include "speakers/voices/VoiceprintStore.h"

#include "QtTestFiles.h"
#include "SmallDisk.h"
#include "TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

namespace corvela {
namespace {

using pelnor::test::readBytes;
using test::SmallDisk;
using test::TempHome;

// Each answer is 2000 characters long, so every further question makes the saved file noticeably
// larger.
ProjectAnswer answer(const QString& question) {
    ProjectAnswer made;
    made.id = QUuid::createUuid();
    made.question = question;
    made.answer = QString(2000, u'a');
    made.date = QDateTime(QDate(2026, 5, 4), QTime(9, 30), QTimeZone::UTC);
    return made;
}

// Every file under `folder` with its bytes.
std::map<QString, QByteArray> filesUnder(const QString& folder) {
    std::map<QString, QByteArray> found;
    // Hidden files are included, since a temporary or backup file may have a name that starts with
    // a dot.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        found.emplace(path, readBytes(path));
    }
    return found;
}

// Saves versions 0 and 1 with room on the disk, fills it, then tries version 2, for each kind of
// file. The failure has to be reported, and the files under the knowledge-base root must be the
// same, byte for byte, as before.
TEST(FullDiskFiles, AWriteTheDiskRefusesFailsAndLeavesTheEarlierFileWhole) {
    // Each writes its file's version `n` and says whether the program took it as saved.
    const struct Case {
        const char* name;
        QString file; // under the knowledge-base root
        std::function<bool(Engine&, TempHome&, int)> write;
    } cases[] = {
        {"asked questions", "Weekly/transcripts/asked.json",
         [](Engine& engine, TempHome& home, int n) {
             std::vector<ProjectAnswer> answers;
             // Version `n` holds n + 1 questions: one, two, and three on the full disk.
             for (int i = 0; i <= n; ++i) {
                 answers.push_back(answer(QString("Q%1").arg(i)));
             }
             ProjectAnswer::saveAll(engine.knowledge().kbRoot(), answers, "Weekly",
                                    engine.services().log);
             // The outcome of saveAll is read from the log: no failure line means saved. That
             // works because each case has a new TempHome, whose log starts without one.
             return home.logLines("[ask] could not save the questions of Weekly: ").isEmpty();
         }},
        {"recent speaker names", "Weekly/transcripts/speakers.json",
         [](Engine& engine, TempHome& home, int n) {
             engine.voices().rememberSpeakerName(QString(n + 1, u'N'), QStringLiteral("Weekly"));
             return home.logLines("[speaker] names not saved: ").isEmpty();
         }},
        {"a document", "Weekly/Plan.md",
         [](Engine& engine, TempHome&, int n) {
             // The versions are 4000, 8000 and 12000 characters long. The call's result tests as
             // true on failure, hence the negation.
             return !engine.saveKbDocument(QString(4000 * (n + 1), u'x'),
                                           engine.knowledge().kbRoot() + "/Weekly/Plan.md", false);
         }},
        {"voiceprints", "voiceprints.json",
         [](Engine& engine, TempHome&, int n) {
             // Adds a voiceprint of 192 floats to those already stored, so this file too grows
             // with each version.
             return engine.voices().updateVoiceprintLibrary("test", [&](VoiceprintStore& store) {
                 (void)store.add({{.name = QString("V%1").arg(n),
                                   .vector = std::vector<float>(192, 0.072f),
                                   .created = std::chrono::system_clock::now()}});
             });
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TempHome home;
        // Mounted on the data folder before the Engine is built, so the knowledge base lies on the
        // small disk. The log is kept under "state", outside it, and can still take the failure
        // lines when the disk is full.
        SmallDisk disk(home.path("data"), 512 * 1024);
        // Skipping ends the whole test, not just this case.
        if (!disk.mounted()) {
            GTEST_SKIP() << "no file system of our own can be mounted here: "
                         << disk.error().toStdString();
        }
        QDir().mkpath(home.path("data/Pelnor"));
        Engine engine(home.services());
        engine.recordAccess().createProject("Weekly");
        const QString root = engine.knowledge().kbRoot();
        // Twice, so that a file kept beside the earlier version exists too.
        ASSERT_TRUE(row.write(engine, home, 0));
        ASSERT_TRUE(row.write(engine, home, 1));
        ASSERT_FALSE(readBytes(root + "/" + row.file).isEmpty());
        const auto files = filesUnder(root);

        ASSERT_GT(disk.fill(), 0u);
        EXPECT_FALSE(row.write(engine, home, 2)) << "reported as saved";
        const auto after = filesUnder(root);
        // Catches files changed or deleted; the loop after it catches new ones, such as a
        // half-written temporary file.
        for (const auto& [path, bytes] : files) {
            EXPECT_EQ(after.contains(path) ? after.at(path) : "(gone)", bytes)
                << path.toStdString();
        }
        for (const auto& [path, bytes] : after) {
            EXPECT_TRUE(files.contains(path)) << "left behind: " << path.toStdString();
        }
    }
}

} // namespace
} // namespace corvela
