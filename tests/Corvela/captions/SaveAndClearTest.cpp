// "Save & Clear" with the data folder on a small real file system that is full.
#include "captions/screens/TranscriptClearing.h"

#include "languages/L10n.h"
#include "records/TranscriptRecord.h"
#include "session/Engine.h"

#include "GatedRecognizers.h"
#include "QtTestFiles.h"
#include "SmallDisk.h"
#include "StatusLines.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QDir>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;

// Nothing is cleared while the record cannot be written; once there is room, the same lines
// are saved and then cleared.
TEST(SaveAndClear, OnAFullDiskNothingIsClearedUntilTheRecordIsWritten) {
    test::TempHome home;
    // Two mebibytes keep the file system small enough to fill quickly, and only the data folder
    // lies on it, so the rest of the home keeps its room.
    test::SmallDisk disk(home.path("data"), 2 * 1024 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no file system of our own can be mounted here: "
                     << disk.error().toStdString();
    }
    // Made after the mount, because a mount hides whatever its folder held before.
    QDir().mkpath(home.path("data/Pelnor"));
    L10n::setLang("en");
    auto recognizers = std::make_shared<test::GatedRecognizers>();
    Services services = home.services();
    services.recognizers = recognizers;
    Engine engine(std::move(services));
    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    // Keeps the texts in the order they were committed, to compare with the record read back at
    // the end.
    QStringList said;
    for (int n = 1; n <= 8; ++n) {
        said << QString("Line %1 of the review").arg(n);
        engine.captions().commitLine(said.back(), std::nullopt, std::nullopt, 0, true,
                                     std::nullopt);
    }
    TranscriptClearing clearing;
    clearing.setEngine(&engine);

    // Filled only after the session has started and the lines are committed, so the save is the
    // step that meets the full disk.
    ASSERT_GT(disk.fill(), 0u);
    clearing.saveAndClear();
    // The saving goes on in a task after saveAndClear returns, so the results can be checked only
    // once that task has stopped.
    ASSERT_TRUE(waitUntil([&] { return !clearing.saveTask().running(); }));
    EXPECT_EQ(engine.captions().captions().archive.size(), 8u) << "nothing cleared";
    EXPECT_TRUE(test::statusLines(engine).contains("Saving failed; nothing was cleared"))
        << test::statusLines(engine).join(" | ").toStdString();
    EXPECT_TRUE(engine.knowledge().kbStatusText().contains("No space left on device"))
        << engine.knowledge().kbStatusText().toStdString();

    disk.free();
    clearing.saveAndClear();
    ASSERT_TRUE(waitUntil([&] { return !clearing.saveTask().running(); }));
    EXPECT_TRUE(engine.captions().captions().archive.empty());
    const QString transcripts = engine.knowledge().kbRoot() + "/Weekly/transcripts";
    // Exactly one file shows that the failed first attempt left no second record beside the good
    // one.
    const QStringList json = QDir(transcripts).entryList({"*.json"}, QDir::Files);
    ASSERT_EQ(json.size(), 1) << transcripts.toStdString();
    const auto record = TranscriptRecord::fromJson(
        pelnor::test::readText(transcripts + u'/' + json.front()).toUtf8());
    ASSERT_TRUE(record);
    QStringList saved;
    for (const auto& line : record->lines) {
        saved << line.text;
    }
    EXPECT_EQ(saved, said);
    // Done while the engine still exists, since it is destroyed only when the test's scope ends.
    recognizers->releaseAll();
}

} // namespace
} // namespace corvela
