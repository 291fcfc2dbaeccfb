// The whole speaker chain of a live session on real parts: espeak-ng speech of two voices on
// the two capture channels, the live diarizer on the tiny generated two-voice model, the
// splitter, the voice embedder on the tiny generated embedding model and the voiceprint
// library in a temporary home. Only the clock is the test's.
#include "session/Engine.h"

#include "settings/Settings.h"
#include "speakers/voices/VoiceprintStore.h"

#include "SpokenVoices.h"
#include "TempHome.h"
#include "TestModels.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::TempHome;

constexpr int kRate = test::kVoiceRate;

struct Utterance {
    char voice; // 'a' on the microphone, 'b' on the system audio
    QString text;
};

struct Line {
    char voice;
    QString text;
    SampleRange range;
    int id = 0;
    int slot = 0;
};

class SpeakerChain : public ::testing::Test {
protected:
    void SetUp() override {
        ModelStore::resetVoiceModelCache();
        pelnor::test::install_test_model("sortformer-tiny-voices.onnx",
                                         ModelStore::sortformerPath().toStdString());
        pelnor::test::install_test_model(
            "wespeaker-tiny.onnx",
            (ModelStore::voiceModelFolder() + QStringLiteral("/wespeaker_v2.onnx")).toStdString());
    }
    void TearDown() override { ModelStore::resetVoiceModelCache(); }

    // Speaks the utterances one after another, 0.8 s apart: the mix goes to the diarizer and
    // each channel's energy to the channel timeline.
    std::vector<Line> speak(Engine& engine, const std::vector<Utterance>& utterances) {
        SpeakerControl& speakers = engine.speakers();
        std::vector<Line> lines;
        auto push = [&](const std::vector<float>& mix, float microphone) {
            for (std::size_t at = 0; at < mix.size(); at += 1600) {
                const std::size_t n = std::min<std::size_t>(1600, mix.size() - at);
                float energy = 0;
                for (std::size_t i = at; i < at + n; ++i) {
                    energy += mix[i] * mix[i];
                }
                speakers.channelTimeline().record(pushed_ + static_cast<std::int64_t>(at + n),
                                                  microphone * energy, (1 - microphone) * energy);
            }
            speakers.speakerTagger()->push(mix);
            pushed_ += static_cast<std::int64_t>(mix.size());
        };
        push(std::vector<float>(kRate / 2, 0.0F), 1);
        for (const Utterance& u : utterances) {
            const auto samples = test::spokenSamples(
                dir_, u.voice == 'a' ? test::Voice::plain : test::Voice::toned, u.text);
            EXPECT_FALSE(samples.empty());
            const std::int64_t start = pushed_;
            push(samples, u.voice == 'a' ? 1.0F : 0.0F);
            lines.push_back({u.voice, u.text, {start, pushed_}});
            push(std::vector<float>(kRate * 8 / 10, 0.0F), u.voice == 'a' ? 1.0F : 0.0F);
        }
        return lines;
    }

    // The live line path: the diarizer's speakers of each line (asked off the main thread,
    // as it may wait for the model), the line committed with its slot, then its decision.
    void commit(Engine& engine, std::vector<Line>& lines) {
        for (Line& line : lines) {
            auto diarizer = engine.speakers().speakerTagger();
            std::map<int, std::int64_t> spokenBy;
            // A model that has not reached the line yet answers with nothing: asked again
            // until it has (a slow build runs the model well behind the pushes).
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            while (spokenBy.empty() && std::chrono::steady_clock::now() < deadline) {
                auto asked = std::async(std::launch::async, [diarizer, range = line.range] {
                    return diarizer->lineSpeakers(range.start, range.end);
                });
                while (asked.wait_for(5ms) != std::future_status::ready) {
                    home.clock->advance(200ms);
                }
                for (const auto& segment : asked.get()) {
                    spokenBy[segment.speaker] += segment.end - segment.start;
                }
            }
            ASSERT_FALSE(spokenBy.empty()) << line.text.toStdString();
            line.slot = std::ranges::max_element(spokenBy, {}, [](const auto& e) {
                            return e.second;
                        })->first;
            line.id = engine.captions().commitLine(line.text, line.slot, std::nullopt, 0, true,
                                                   std::nullopt);
            engine.speakers().commitLineSpeaker(line.id, line.slot, line.range);
            settle(engine);
        }
    }

    // Waits for `done`, moving the clock on in the 0.1 s steps in which callers wait for the
    // voice model's load.
    bool waitFor(const std::function<bool()>& done) {
        return QTest::qWaitFor(
            [&] {
                home.clock->advance(100ms);
                return done();
            },
            30'000);
    }

    // Waits until every voice path and relabel follow-up has ended.
    void settle(Engine& engine) {
        ASSERT_TRUE(waitFor([&] { return engine.speakers().voiceWork().empty(); }));
        QCoreApplication::processEvents();
    }

    static int speakerOf(Engine& engine, const Line& line) {
        return engine.speakers().root(engine.captions().captions().speakers.at(line.id));
    }

    TempHome home;
    QTemporaryDir dir_;
    std::int64_t pushed_ = 0;
};

TEST_F(SpeakerChain, TwoVoicesBecomeTwoSpeakersWhomTheUserNamesMergesAndRelabels) {
    Engine engine(home.services());
    engine.services().settings->setValue(QStringLiteral("voiceprints"), true);
    SpeakerControl& speakers = engine.speakers();
    VoiceControl& voices = engine.voices();
    speakers.applySpeakerSettings();
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !speakers.loadTask().running(); }));
    ASSERT_TRUE(speakers.speakerTagger());
    engine.session().setEventActive(true);
    speakers.resetSession();

    std::vector<Line> lines = speak(engine, {{'a', "We should ship the release on Friday."},
                                             {'b', "I think the tests need another day."},
                                             {'a', "Then we move the launch to Monday."},
                                             {'b', "Monday works for the whole team."},
                                             {'a', "Please write the notes for the customer."},
                                             {'b', "I will send them in the morning."},
                                             {'a', "Good, and check the budget as well."},
                                             {'a', "The budget has room for two more people."},
                                             {'a', "We can hire them in the spring."},
                                             {'a', "Let us talk about it next week."}});
    commit(engine, lines);

    const CaptionModel& captions = engine.captions().captions();
    const int alice = speakerOf(engine, lines[0]);
    const int bob = speakerOf(engine, lines[1]);
    EXPECT_NE(alice, bob);
    for (const Line& line : lines) {
        EXPECT_EQ(speakerOf(engine, line), line.voice == 'a' ? alice : bob)
            << line.text.toStdString();
    }

    // A rename: the caption model names the speaker; the library learns the voice once the
    // slot has spoken enough (the request waits for the diarizer's ready announcement).
    speakers.renameSpeaker(alice, QStringLiteral("Alice"));
    EXPECT_EQ(captions.speakerName(lines[2].slot), QStringLiteral("Alice"));
    voices.rememberVoice(lines[0].slot, QStringLiteral("Alice"));
    ASSERT_TRUE(waitFor([&] { return voices.voiceprintTotal() == 1; }));
    EXPECT_EQ(voices.voiceStore()->names(), QStringList{QStringLiteral("Alice")});
    VoiceprintStore onDisk(voices.libraryFile());
    onDisk.load();
    ASSERT_EQ(onDisk.prints().size(), 1u);
    EXPECT_EQ(onDisk.prints()[0].project, engine.knowledge().targetProject());

    // A relabel of one of Bob's lines to a new name makes a split speaker; merging it back
    // returns the line to Bob in the captions and in the splitter.
    speakers.relabelLine(lines[3].id, QStringLiteral("Carol"));
    settle(engine);
    const int carol = captions.speakers.at(lines[3].id);
    EXPECT_GE(carol, 101);
    EXPECT_EQ(captions.speakerNames.at(carol), QStringLiteral("Carol"));
    ASSERT_TRUE(speakers.splitter().lineVoices.contains(lines[3].id));
    EXPECT_EQ(speakers.splitter().lineVoices.at(lines[3].id).speaker, carol);
    speakers.mergeSpeakers(carol, bob);
    EXPECT_EQ(speakerOf(engine, lines[3]), bob);
    EXPECT_EQ(speakers.splitter().root(carol), speakers.splitter().root(bob));
    EXPECT_EQ(captions.speakerName(bob), QStringLiteral("Carol")); // Bob had no name yet

    // A relabel of one line to Alice: the line goes, and its voice follows it into Alice's
    // profile once the follow-up has embedded it; the user's word is never undone.
    speakers.relabelLine(lines[5].id, QStringLiteral("Alice"));
    settle(engine);
    EXPECT_EQ(speakerOf(engine, lines[5]), alice);
    EXPECT_TRUE(speakers.splitter().isLabelled(lines[5].id));
    ASSERT_TRUE(speakers.splitter().lineVoices.contains(lines[5].id));
    EXPECT_EQ(speakers.splitter().root(speakers.splitter().lineVoices.at(lines[5].id).speaker),
              speakers.splitter().root(captions.speakers.at(lines[5].id)));
    speakers.moveLine(lines[5].id, bob);
    EXPECT_EQ(speakerOf(engine, lines[5]), alice);
    EXPECT_EQ(voices.voiceStore()->prints().size(), 1u); // relabels never touch the library
}

TEST_F(SpeakerChain, ARememberedVoiceIsOfferedAgainInTheNextSession) {
    auto startSession = [&](Engine& engine) {
        engine.services().settings->setValue(QStringLiteral("voiceprints"), true);
        engine.speakers().applySpeakerSettings();
        ASSERT_TRUE(
            pelnor::test::waitUntil([&] { return !engine.speakers().loadTask().running(); }));
        ASSERT_TRUE(engine.speakers().speakerTagger());
        engine.session().setEventActive(true);
        engine.speakers().resetSession();
        QCoro::waitFor(engine.voices().loadVoiceprintLibrary());
        pushed_ = 0;
    };
    const std::vector<Utterance> talk{{'a', "Good morning, here is the plan for today."},
                                      {'a', "First we look at the numbers from last month."},
                                      {'a', "Then we decide who travels to the fair."},
                                      {'a', "After that we plan the workshop in April."},
                                      {'a', "And last we fix the date for the party."},
                                      {'a', "That should fill the whole hour."}};
    {
        Engine engine(home.services());
        startSession(engine);
        std::vector<Line> lines = speak(engine, talk);
        commit(engine, lines);
        engine.voices().rememberVoice(lines[0].slot, QStringLiteral("Alice"));
        ASSERT_TRUE(waitFor([&] { return engine.voices().voiceprintTotal() == 1; }));
    }

    Engine engine(home.services());
    startSession(engine);
    EXPECT_EQ(engine.voices().voiceprintTotal(), 1);
    std::vector<Line> again = speak(engine, talk);
    commit(engine, again);
    const CaptionModel& captions = engine.captions().captions();
    const int root = speakerOf(engine, again[0]);
    EXPECT_FALSE(captions.speakerNames.contains(root));
    // Under 20 s of its voice the speaker is not named outright but offered the name.
    EXPECT_TRUE(waitFor([&] {
        const auto guess = captions.voiceGuess.find(root);
        return guess != captions.voiceGuess.end() && guess->second == u"Alice";
    }));
    EXPECT_FALSE(home.logLines(QStringLiteral("[voice] slot ")).isEmpty());
}

} // namespace
} // namespace corvela
