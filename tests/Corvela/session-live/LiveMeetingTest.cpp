#include "session/Engine.h"

#include "async/CoreAwait.h"
#include "recognition/CaptionModel.h"
#include "recognition/ClassicTranscriber.h"
#include "session/live/SessionFinisher.h"

#include "LiveMeetingFixture.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using pelnor::test::waitUntil;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

// What the saving side is handed: the committed lines as they stand, and the recording,
// which it closes itself.
struct HandedOver {
    std::optional<EndDraft> draft;
    std::vector<QString> lines;
    std::vector<Time> starts;
    std::vector<Time> ends;
    // The speaker each line carries; none for a line without one.
    std::vector<std::optional<int>> speakers;
    std::optional<SessionRecorder::Result> recording;
    bool done = false;
};

class KeepingFinisher final : public SessionFinisher {
public:
    explicit KeepingFinisher(Engine& engine) : engine_(engine) {}

    void sessionStarted() override {}
    void sessionEnding(const std::optional<EndDraft>&) override {}

    QCoro::Task<> finishSession(std::optional<EndDraft> draft) override {
        received.draft = std::move(draft);
        const CaptionModel& captions = engine_.captions().captions();
        for (const auto& [id, text] : captions.archive) {
            received.lines.push_back(text);
            received.starts.push_back(captions.starts.contains(id) ? captions.starts.at(id)
                                                                   : Time());
            received.ends.push_back(captions.times.contains(id) ? captions.times.at(id) : Time());
            received.speakers.push_back(captions.speakers.contains(id)
                                            ? std::optional(captions.speakers.at(id))
                                            : std::nullopt);
        }
        auto recording = co_await awaitCore(engine_.audio().recorder().stop());
        if (recording) {
            received.recording = *recording;
        }
        received.done = true;
    }

    HandedOver received;

private:
    Engine& engine_;
};

class LiveMeeting : public test::LiveMeetingFixture {
protected:
    void SetUp() override {
        installDiarizer();
        LiveMeetingFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        first = say("first", "The meeting will start at nine tomorrow morning.");
        second = say("second", "Please bring the budget report.");
        voice = say("voice", "Thank you, I will send the agenda tonight.", "-v en-gb -s 140");
        ASSERT_FALSE(first.empty() || second.empty() || voice.empty());
    }

    // Runs a session of `source` in which `speech` (a shell command) sounds, and hands it over
    // to saving.
    HandedOver meeting(const char* source, const std::string& speech) {
        Engine engine(services(QString::fromLatin1(source)));
        KeepingFinisher finisher(engine);
        engine.session().setFinisher(&finisher);
        // As at launch, the diarizer is loaded before the session starts.
        engine.speakers().applySpeakerSettings();
        EXPECT_TRUE(waitUntil([&] { return !engine.speakers().loadTask().running(); }));
        EXPECT_TRUE(engine.speakers().speakerTagger());
        // A loaded machine runs the model behind the sound: the lines wait for it as an
        // import's do, so whether a line has its speaker does not depend on the load.
        if (engine.speakers().speakerTagger()) {
            engine.speakers().speakerTagger()->setPatient(true);
        }
        const Time before = std::chrono::system_clock::now();
        EXPECT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
        EXPECT_TRUE(listening(engine));
        // The fresh install's recognizer: the classic one, for the speech analyzer's engine.
        EXPECT_NE(
            std::dynamic_pointer_cast<ClassicTranscriber>(engine.recognizer().box().current()),
            nullptr);
        EXPECT_EQ(engine.recognizer().runningEngine(), RecognizerEngine::whisper);

        // A busy machine recognizes behind the sound: the meeting ends once the recognizer
        // has caught up with what was heard, as a user ends it after the last caption, not
        // while the recognizer still works on the speech.
        EXPECT_TRUE(play(engine, speech));
        EXPECT_TRUE(caughtUp(engine));

        const EndDraft draft{"Weekly", before, std::chrono::system_clock::now(), {}, "Weekly"};
        engine.endSession(draft);
        EXPECT_TRUE(waitUntil([&] { return finisher.received.done; }));
        HandedOver received = finisher.received;
        EXPECT_EQ(received.draft, draft);
        for (std::size_t i = 0; i < received.lines.size(); ++i) {
            // Each line lies inside the meeting, in order.
            EXPECT_GE(received.starts[i], before) << i;
            EXPECT_LE(received.ends[i], std::chrono::system_clock::now()) << i;
            EXPECT_LE(received.starts[i], received.ends[i]) << i;
            if (i > 0) {
                EXPECT_GE(received.starts[i], received.starts[i - 1]) << i;
            }
        }
        // The diarizer heard who said the first line.
        if (!received.lines.empty()) {
            EXPECT_TRUE(received.speakers[0]) << received.lines[0].toStdString();
        }
        return received;
    }

    std::string first;
    std::string second;
    std::string voice;
};

TEST_F(LiveMeeting, SystemAudioBecomesCaptionLinesAndTheSessionIsHandedToSaving) {
    const HandedOver received = meeting("system", "paplay -d speaker '" + first +
                                                      "' && paplay -d speaker '" + second + "'");
    ASSERT_FALSE(received.lines.empty());
    // Every line is recognized speech: the classic recognizer's words, closed by a stop.
    for (const QString& line : received.lines) {
        EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("[a-z]{2}"))))
            << line.toStdString();
    }
    ASSERT_TRUE(received.recording);
    EXPECT_TRUE(std::filesystem::exists(received.recording->file));
    EXPECT_GT(received.recording->seconds, 3.0);
    EXPECT_TRUE(home.hasLogLine("[audio] capturing system audio via process tap"));
}

TEST_F(LiveMeeting, WithBothSourcesThePlayedSpeechDoesNotComeBackAsMicrophoneLines) {
    // The microphone hears a second voice and, as in a room, the first sentence the speaker
    // plays.
    const HandedOver received =
        meeting("both", "paplay -d micsink '" + voice + "' & paplay -d micsink '" + first +
                            "' & paplay -d speaker '" + first + "' && paplay -d speaker '" +
                            second + "'; wait");
    ASSERT_FALSE(received.lines.empty());
    QString text;
    for (const QString& line : received.lines) {
        text += line.toLower() + u' ';
    }
    // Each played word is heard once: the echo cancelled from the microphone adds no copy.
    for (const QString& word : {QStringLiteral("budget"), QStringLiteral("tomorrow")}) {
        EXPECT_LE(text.count(word), 1) << text.toStdString();
    }
    ASSERT_TRUE(received.recording);
    EXPECT_TRUE(home.hasLogLine("[audio] capturing system audio via process tap + Microphone"));
}

} // namespace
} // namespace corvela
