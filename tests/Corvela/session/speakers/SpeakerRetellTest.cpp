// Re-telling the speakers of a saved record over its kept recording: two espeak-ng voices in
// an m4a made by FFmpeg, the second with the pilot tone by which the tiny diarizer model of
// the tests knows it, told apart by the real diarizer offline.
#include "session/Engine.h"

#include "records/SavedRecord.h"
#include "records/TranscriptFile.h"

#include "MediaFiles.h"
#include "TempHome.h"
#include "TestModels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using test::MediaFiles;
using test::TempHome;

// The stem has to stay the name without its ending: the transcript, the JSON and the recording are
// all named after it.
const QString kName = QStringLiteral("2025-03-04 0930 Weekly.md");
const QString kStem = QStringLiteral("2025-03-04 0930 Weekly");
const QString kFirstVoice =
    "Good morning everyone. The budget report is ready and the numbers look good for the third "
    "quarter. Who owns the budget for the launch?";
const QString kSecondVoice =
    "Ann owns the budget for the launch. Please send me the slides before Friday so that I can "
    "read them on the train. I will share my comments with the whole team on Monday morning.";

// Holds for 16 kHz mono WAV with 16-bit samples and a 44-byte header: 320,044 bytes give 320,000 /
// 2 / 16,000 = 10 s.
double wavSeconds(const QString& path) {
    return static_cast<double>(QFileInfo(path).size() - 44) / 2 / 16000;
}

// The audio is made once for all tests, which copy it and leave the original alone; home, engine
// and saved record are new for each test.
class SpeakerRetellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media = new MediaFiles;
        // Each voice speaks long enough (over 10 s) to count as a speaker of the recording.
        const QString first = media->speech("first.wav", "en-us", kFirstVoice + " " + kFirstVoice);
        const QString second =
            media->withPilot("second.wav", media->speech("second-plain.wav", "en+f3",
                                                         kSecondVoice + " " + kSecondVoice));
        ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << media->error().toStdString();
        firstSeconds = wavSeconds(first);
        secondSeconds = wavSeconds(second);
        // Half a second comes before the first voice and 1.5 s between the two. saveRecord()
        // computes its line times from the same numbers, so they must change together.
        const QString talk = media->joined("talk.wav", {first, second}, 0.5, 1.5);
        m4a = media->encoded("talk.m4a", talk, 44100, 1);
        ASSERT_FALSE(m4a.isEmpty()) << media->error().toStdString();
    }
    static void TearDownTestSuite() { delete media; }

    void SetUp() override {
        // The cache outlives an engine, so it is emptied before and after each test.
        ModelStore::resetVoiceModelCache();
        pelnor::test::install_test_model("sortformer-tiny-voices.onnx",
                                         ModelStore::sortformerPath().toStdString());
        engine = std::make_unique<Engine>(home.services());
        ASSERT_FALSE(engine->knowledge().createProject("Team"));
        saveRecord();
    }
    void TearDown() override { ModelStore::resetVoiceModelCache(); }

    QString transcripts() const { return engine->knowledge().kbRoot() + "/Team/transcripts"; }
    // Both voices' lines carry "Ann"; the record kept its recording.
    void saveRecord(bool withRecording = true) const {
        QDir().mkpath(transcripts());
        TranscriptRecord record;
        record.title = "Weekly";
        record.project = "Team";
        record.start = QDateTime::fromString("2025-03-04T09:30:00Z", Qt::ISODate);
        record.end = record.start.addSecs(60);
        // If the first voice lasts 12 s, the second starts at 0.5 + 12 + 1.5 = 14 s.
        const double secondStart = 0.5 + firstSeconds + 1.5;
        // s is where a line starts and t where it ends. The third line starts 18 s after the last
        // voice has ended, past the audio, and so has no voice to be matched with.
        record.lines = {
            {.t = 0.5 + firstSeconds, .speaker = QString("Ann"), .text = kFirstVoice, .s = 0.5},
            {.t = secondStart + secondSeconds,
             .speaker = QString("Ann"),
             .text = kSecondVoice,
             .s = secondStart},
            {.t = secondStart + secondSeconds + 20,
             .speaker = QString("Bo"),
             .text = "after the recording",
             .s = secondStart + secondSeconds + 18}};
        record.audioSpans = std::vector<TranscriptRecord::AudioSpan>{{0, 0}};
        record.spokenTimes = true;
        QFile document(engine->knowledge().kbRoot() + "/Team/" + kName);
        ASSERT_TRUE(document.open(QIODevice::WriteOnly));
        document.write("# Weekly\n\n## 笔记 / Notes\n\n- Ann\n");
        document.close();
        QFile transcript(transcripts() + "/" + kStem + " 转写.md");
        ASSERT_TRUE(transcript.open(QIODevice::WriteOnly));
        transcript.write(TranscriptFile::markdown(record).toUtf8());
        transcript.close();
        QFile json(transcripts() + "/" + kStem + " 转写.json");
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(record.toJson());
        json.close();
        // QFile::copy() refuses to replace a file, so the old recording goes first. When no new
        // one follows, this is also what takes the recording away from a record saved earlier.
        QFile::remove(transcripts() + "/" + kStem + " 录音.m4a");
        if (withRecording) {
            ASSERT_TRUE(QFile::copy(m4a, transcripts() + "/" + kStem + " 录音.m4a"));
        }
        // The files are written without the engine's knowledge, so its index is rebuilt after the
        // last of them.
        engine->knowledge().kb()->reindex();
        engine->knowledge().refreshKnowledgeBase();
    }
    // Reads the JSON from disk, so the tests see what was saved and not what the engine holds in
    // memory.
    std::vector<std::optional<QString>> speakers() const {
        std::vector<std::optional<QString>> names;
        for (const auto& line :
             SavedRecord::readJson(transcripts() + "/" + kStem + " 转写.json")->lines) {
            names.push_back(line.speaker);
        }
        return names;
    }
    bool waitForResult() const {
        // qWaitFor() keeps processing events while it waits; a plain sleep would hold up whatever
        // reaches this thread through the event loop.
        return QTest::qWaitFor(
            [&] { return engine->speakerRetell().speakerRetellResult().has_value(); }, 60000);
    }

    static inline MediaFiles* media = nullptr;
    static inline QString m4a;
    static inline double firstSeconds = 0;
    static inline double secondSeconds = 0;
    // Must outlive the engine, so it stays declared before it.
    TempHome home;
    std::unique_ptr<Engine> engine;
};

TEST_F(SpeakerRetellTest, TheVoicesOfTheRecordingNameItsLinesWithUndo) {
    SpeakerRetellControl& retell = engine->speakerRetell();
    // Compared further down: new labels go to the transcript and leave the notes as they are,
    // though these mention Ann.
    const QString document = SavedRecord::readText(engine->knowledge().kbRoot() + "/Team/" + kName);
    ASSERT_TRUE(retell.canRetellSpeakers("Team", kName));
    retell.retellSpeakers("Team", kName);
    ASSERT_TRUE(retell.speakerRetell());
    // A second start, or any edit of the record, waits for this one.
    EXPECT_FALSE(retell.canRetellSpeakers("Team", kName));
    EXPECT_TRUE(engine->isRecordInUse("Team", kName));
    ASSERT_TRUE(waitForResult());
    const auto result = *retell.speakerRetellResult();
    EXPECT_FALSE(result.failure) << result.failure->toStdString();
    // Ann, Ann, Bo becomes Ann, one new name and Bo: one line changed, three speakers. Which of
    // the first two lines keeps Ann is left open.
    EXPECT_EQ(result.changed, 1);
    EXPECT_EQ(result.speakers, 3);
    const auto names = speakers();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_NE(names[0], names[1]);
    EXPECT_TRUE(names[0] == u"Ann" || names[1] == u"Ann");
    // Nobody was heard during the last line: it keeps its speaker.
    EXPECT_EQ(names[2], u"Bo");
    EXPECT_EQ(retell.speakerRetellProgress().fraction(), 1.0);
    EXPECT_EQ(home.logLines("[speaker] saved record: 1 of 3 line(s) relabelled, 3 speaker(s), 1 "
                            "line(s) without a voice")
                  .size(),
              1);
    EXPECT_EQ(SavedRecord::readText(engine->knowledge().kbRoot() + "/Team/" + kName), document);

    // Undo for another record keeps the copy; for this one it puts the lines back.
    EXPECT_FALSE(retell.undoRetellSpeakers("Team", "2025-03-05 1000 Other.md"));
    // An undo can be used once: it restores the lines, and the second call below finds nothing to
    // take back.
    EXPECT_TRUE(retell.undoRetellSpeakers("Team", kName));
    EXPECT_EQ(speakers()[1], u"Ann");
    EXPECT_FALSE(retell.undoRetellSpeakers("Team", kName));

    // The same labels again over lines that already carry them: nothing changes, no undo.
    retell.retellSpeakers("Team", kName);
    ASSERT_TRUE(waitForResult());
    // The run before relabelled the line that the undo had restored; this one finds its labels in
    // place. It also ends the chance to undo the run before.
    retell.retellSpeakers("Team", kName);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(retell.speakerRetellResult()->changed, 0);
    EXPECT_FALSE(retell.undoRetellSpeakers("Team", kName));
}

TEST_F(SpeakerRetellTest, RefusalsCancellationAndARecordBusyAtTheEnd) {
    SpeakerRetellControl& retell = engine->speakerRetell();
    saveRecord(false);
    EXPECT_FALSE(retell.canRetellSpeakers("Team", kName));
    saveRecord(true);
    // Project and file together make the record the live session's document, which cannot be
    // retold until the file is cleared again.
    engine->knowledge().setTargetProject("Team");
    engine->records().setMeetingFile(kName);
    EXPECT_FALSE(retell.canRetellSpeakers("Team", kName));
    engine->records().setMeetingFile(std::nullopt);

    // Cancelled: no result, the log says so.
    retell.retellSpeakers("Team", kName);
    retell.cancelRetell();
    // Cancelling returns before the work has stopped, so the test waits for the retelling to be
    // gone and not for a result, which does not come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !retell.speakerRetell(); }, 60000));
    EXPECT_FALSE(retell.speakerRetellResult());
    EXPECT_TRUE(home.hasLogLine("[speaker] saved record: telling apart cancelled"));

    // The record became the live session's document meanwhile.
    retell.retellSpeakers("Team", kName);
    // The check at the start has passed by now, so the refusal comes from a second look at the
    // record before it is written.
    engine->records().setMeetingFile(kName);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(retell.speakerRetellResult()->failure, u"the record is being written");
    EXPECT_TRUE(home.hasLogLine(
        "[speaker] saved record: speakers not told apart again: the record is being written"));
}

} // namespace
} // namespace corvela
