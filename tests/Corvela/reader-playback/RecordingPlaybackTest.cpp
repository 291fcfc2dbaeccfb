// The reader's recording played for real: the reader's QML on the whole controller, Qt
// Multimedia playing into a headless PulseAudio daemon of the test's own, and what reaches its
// speaker read back from the speaker's monitor.
#include "reader/screens/RecordReaderModel.h"
#include "reader/screens/RecordingPlayer.h"

#include "PulseDaemon.h"
#include "RecordedMeeting.h"
#include "Screen.h"
#include "SpeakerMonitor.h"
#include "WaitUntil.h"
#include "settings/Settings.h"

#include <QQuickItem>

#include <gtest/gtest-spi.h>

#include <functional>
#include <limits>
#include <optional>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;

// The loudest 50 ms the speaker received from byte `from` on. A capture that cannot be read
// fails the test, and its level (not a number) passes neither a quiet nor a loud check.
double levelOf(const test::SpeakerMonitor& monitor, qint64 from) {
    const std::optional<double> level = monitor.loudest(from);
    EXPECT_TRUE(level.has_value()) << "the speaker's capture cannot be read";
    return level.value_or(std::numeric_limits<double>::quiet_NaN());
}

class RecordingPlayback : public test::RecordedMeeting {
protected:
    static void SetUpTestSuite() {
        media = new test::MediaFiles;
        // Silence with a 1 kHz tone from 5 s to 7 s, 11.5 s long.
        m4a = media->toneAt("tone.m4a", 5, 2, 11.5, 44100, 1);
        ASSERT_FALSE(m4a.isEmpty()) << media->error().toStdString();
    }
    static void TearDownTestSuite() { delete media; }

    void SetUp() override {
        ASSERT_TRUE(pulse.start()) << "the test's PulseAudio did not start";
        // Qt Multimedia connects to the sound server when it first plays, in this process of
        // one test.
        qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse.server()));
        RecordedMeeting::SetUp();
        engine->services().settings->setValue("defaultLanguage", QStringLiteral("en"));
        engine->applyAiSettings();
        // Spoken times: each line plays from 0.3 s before its start to 0.3 s after its end,
        // so the lines cover 0.2–2.8 s, 5–7 s (the tone) and 9–10.5 s. The gaps between them
        // are many ticks of the player's 0.1 s follow timer long, even on a busy machine.
        saveRecord({{.t = 2.5, .speaker = QString("Ann"), .text = "Silence first.", .s = 0.5},
                    {.t = 6.7, .speaker = QString("Bo"), .text = "Then the tone.", .s = 5.3},
                    {.t = 10.2, .speaker = QString("Ann"), .text = "Silence again.", .s = 9.3}},
                   m4a);
        screen = std::make_unique<Screen>(QStringLiteral("Pelnor.Reader"),
                                          QStringLiteral("RecordReaderView"),
                                          QVariantMap{{"engine", QVariant::fromValue(engine.get())},
                                                      {"project", "Team"},
                                                      {"name", kName}},
                                          QSize(1100, 720));
        ASSERT_TRUE(screen->ready());
        reader = screen->root()->property("reader").value<RecordReaderModel*>();
        ASSERT_TRUE(reader && reader->loaded());
        player = reader->player();
        ASSERT_TRUE(
            waitUntil([this] { return player->state() != RecordingPlayer::State::loading; }));
        ASSERT_EQ(player->stateName(), "ready");
        screen->settle();

        ASSERT_TRUE(monitor.start()) << "the monitor delivers";
    }
    void TearDown() override {
        screen.reset();
        RecordedMeeting::TearDown();
    }

    qint64 captured() const { return monitor.captured(); }
    ::testing::AssertionResult drain(double seconds) const {
        return monitor.drain(seconds)
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "the monitor stopped delivering";
    }
    double loudest(qint64 from) const { return levelOf(monitor, from); }
    bool ended() const { return !player->isPlaying(); }
    // The reader's playing line, each time it changes, from `start` until playback ends.
    QList<int> follow(const std::function<::testing::AssertionResult()>& start) {
        QList<int> lines;
        const QMetaObject::Connection followed =
            QObject::connect(reader, &RecordReaderModel::playingLineChanged, reader,
                             [&] { lines.append(reader->playingLine()); });
        const ::testing::AssertionResult started = start();
        EXPECT_TRUE(started);
        EXPECT_TRUE(started && waitUntil([this] { return ended(); }));
        QObject::disconnect(followed);
        return lines;
    }

    static inline test::MediaFiles* media = nullptr;
    static inline QString m4a;
    test::PulseDaemon pulse;
    test::SpeakerMonitor monitor{pulse};
    std::unique_ptr<Screen> screen;
    RecordReaderModel* reader = nullptr;
    RecordingPlayer* player = nullptr;
};

// Silence is near 0; the tone (half of full scale) is thousands.
constexpr double kQuiet = 300;
constexpr double kHeard = 3000;

TEST(SpeakerLevel, ACaptureThatCannotBeReadFailsTheCheckInsteadOfSoundingQuiet) {
    const test::PulseDaemon pulse; // never started: the monitor has no capture
    const test::SpeakerMonitor monitor{pulse};
    double level = 0;
    EXPECT_NONFATAL_FAILURE(level = levelOf(monitor, 0), "the speaker's capture cannot be read");
    EXPECT_FALSE(level < kQuiet);
    EXPECT_FALSE(level > kHeard);
}

TEST_F(RecordingPlayback, AClickedLinePlaysItsPassageAloneAndStopsAtItsEnd) {
    // The silent line stops at its end, before the tone 2 s later reaches the speaker.
    qint64 from = captured();
    ASSERT_TRUE(screen->click(QStringLiteral("line-0")));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[rec] playing from 0.2 s")));
    ASSERT_TRUE(waitUntil([this] { return ended(); }));
    EXPECT_TRUE(player->hasRange()) << "the passage stays for the next play";
    EXPECT_DOUBLE_EQ(player->position(), 0.2) << "rewound to the passage's start";
    EXPECT_EQ(reader->playingLine(), -1);
    ASSERT_TRUE(drain(1.5));
    EXPECT_LT(loudest(from), kQuiet) << "nothing past the passage was played";

    // The tone's line puts the tone on the speaker, from the line's time.
    from = captured();
    const QList<int> followed = follow([this] { return screen->click(QStringLiteral("line-1")); });
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[rec] playing from 5.0 s")));
    ASSERT_TRUE(drain(0.5));
    EXPECT_GT(loudest(from), kHeard) << "the tone reached the speaker";
    EXPECT_DOUBLE_EQ(player->position(), 5.0);
    EXPECT_EQ(followed, (QList<int>{1, -1})) << "the line while it played, none after";
    EXPECT_TRUE(screen->find("recording-range")->isVisible());
    screen->grab(QStringLiteral("reader"), QStringLiteral("reader-player-bar"),
                 [this](const QString& lang) {
                     engine->services().settings->setValue("defaultLanguage", lang);
                     engine->applyAiSettings();
                 });
}

TEST_F(RecordingPlayback, TheLineUnderThePlayheadFollowsToTheEndOfTheRecording) {
    ASSERT_TRUE(screen->click(QStringLiteral("line-1")));
    ASSERT_TRUE(waitUntil([this] { return ended(); }));
    // Back to the whole recording from the passage's start: the tone's line, the gap
    // after it, the last line, then the end.
    ASSERT_TRUE(screen->click(QStringLiteral("recording-range")));
    EXPECT_FALSE(player->hasRange());
    const QList<int> followed =
        follow([this] { return screen->click(QStringLiteral("recording-play")); });
    EXPECT_EQ(followed, (QList<int>{1, -1, 2, -1}));
    EXPECT_FALSE(player->hasRange());
}

} // namespace
} // namespace corvela
