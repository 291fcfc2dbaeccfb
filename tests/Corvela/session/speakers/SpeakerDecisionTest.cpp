// The edge cases of the line decision, the naming of one speaker with another's name, the
// split speakers' voice checks and the diarizer's slowness notices, on the whole controller
// with voices made to order.
#include "session/Engine.h"

#include "settings/Settings.h"

#include "TempHome.h"
#include "TestModels.h"
#include "WaitUntil.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace corvela {
namespace {

using test::TempHome;
using Vector = std::vector<float>;

// A unit vector with the given similarities to the first two axes (the rest on the third).
Vector voice(float first, float second) {
    // The third part takes up the rest of the length, so first² + second² may not exceed 1, or the
    // root is NaN. For 0.61 and 0.45 the squares add up to 0.5746, which leaves about 0.652.
    return {first, second, std::sqrt(1.0F - first * first - second * second), 0};
}

int statusCount(const CaptionModel& captions) {
    return static_cast<int>(
        std::ranges::count_if(captions.lines, [](const CaptionLine& l) { return l.isStatus; }));
}

// An engine with remembered voices switched on and a session running before the first line. The
// last two tests build an engine per case instead.
class SpeakerDecision : public ::testing::Test {
protected:
    SpeakerDecision() : engine(home.services()) {
        engine.services().settings->setValue(QStringLiteral("voiceprints"), true);
        engine.session().setEventActive(true);
    }

    int line(int slot) {
        return engine.captions().commitLine(QStringLiteral("a line"), slot, std::nullopt, 0, true,
                                            std::nullopt);
    }

    // A library of Ann's voice on the first axis and Bo's on the second.
    void remember() {
        ASSERT_TRUE(engine.voices().updateVoiceprintLibrary(
            QStringLiteral("test library"), [&](VoiceprintStore& store) {
                const auto at = home.clock->wall();
                (void)store.add({{.name = "Ann", .vector = {1, 0, 0, 0}, .created = at},
                                 {.name = "Bo", .vector = {0, 1, 0, 0}, .created = at}});
            }));
    }

    const CaptionModel& captions() { return engine.captions().captions(); }

    // Declared before the engine, which is built from its services and has to be destroyed first.
    TempHome home;
    Engine engine;
};

TEST_F(SpeakerDecision, ALineMovesByVoiceOnlyOnAClearMatchOfANamedSpeaker) {
    remember();
    SpeakerControl& speakers = engine.speakers();
    line(7);
    speakers.renameSpeaker(7, QStringLiteral("Ann"));
    struct Case {
        const char* name;
        float ann;
        float bo;
        bool moves;
    };
    // The rows close in on two limits that must both be met: a similarity somewhere between 0.59
    // and 0.61, and a lead over the next voice somewhere between 0.14 and 0.16. The first row is
    // alike enough but leads by 0.62 - 0.48 = 0.14; the third leads by 0.49 and is too unlike.
    const Case cases[] = {
        {"0.62 with a lead of 0.14", 0.62F, 0.48F, false},
        {"0.61 with a lead of 0.16", 0.61F, 0.45F, true},
        {"0.59 with a wide lead", 0.59F, 0.1F, false},
        {"Bo's voice, but nobody is named Bo", 0.1F, 0.9F, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = line(1);
        speakers.moveLineByVoice(id, voice(c.ann, c.bo), 4.0);
        EXPECT_EQ(speakers.root(captions().speakers.at(id)), c.moves ? 7 : 1);
    }
    // The log gathers all four cases, so a single entry shows that the other three moved nothing.
    // S2 is slot 1: speakers are numbered in the order in which they first spoke, and slot 7 came
    // first.
    EXPECT_EQ(home.logLines(QStringLiteral("[voice] line ")).size(), 1);
    EXPECT_TRUE(home.logLines(QStringLiteral("[voice] line "))[0].endsWith(
        QStringLiteral("is Ann's voice (0.61, 0.16 ahead): moved from S2")));
}

TEST_F(SpeakerDecision, TheVoicePathGivesTheVoiceToTheSplitterOnlyForLinesOfThreeSeconds) {
    SpeakerControl& speakers = engine.speakers();
    struct Case {
        const char* name;
        double seconds;
        bool profiled; // the voice went into the slot's profile through the decision
        bool short_;   // the voice was kept as a short line's
    };
    // Exactly three seconds already counts as long enough. Below that the voice is kept under the
    // line's id and the slot's profile gains no line.
    const Case cases[] = {
        {"2 s", 2.0, false, true},
        {"3 s", 3.0, true, false},
    };
    int slot = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = line(slot);
        const auto samples = static_cast<std::int64_t>(c.seconds * 16'000);
        speakers.applyLineVoice(id, slot, std::nullopt, c.seconds, {0, samples}, voice(0.9F, 0.1F));
        const auto& profiles = speakers.splitter().profiles;
        // A profile may exist with no lines in it, so the count decides; contains() comes first
        // because at() throws for a missing slot.
        EXPECT_EQ(profiles.contains(slot) && profiles.at(slot).lines > 0, c.profiled);
        EXPECT_EQ(speakers.splitter().shortVoices.contains(id), c.short_);
        ++slot;
    }
    // A line forgotten meanwhile is left alone.
    const int gone = line(9);
    engine.captions().editCaptions([&](CaptionModel& model) { model.archive.erase(gone); });
    // Four seconds are past the limit for a profile, so what leaves slot 9 without one is the
    // erased line and not a short voice.
    speakers.applyLineVoice(gone, 9, std::nullopt, 4.0, {0, 64'000}, voice(0.9F, 0.1F));
    EXPECT_FALSE(speakers.splitter().profiles.contains(9));
}

TEST_F(SpeakerDecision, ASplitSpeakerIsComparedAtItsThirdSixthAndTwelfthLineOnly) {
    remember();
    SpeakerControl& speakers = engine.speakers();
    for (const int lines : {2, 3, 4, 6, 12}) {
        SCOPED_TRACE(lines);
        // Speakers 102, 103, 104, 106 and 112: a new one per count, because a guess left by an
        // earlier round would stop the comparison.
        const int speaker = 100 + lines;
        line(speaker);
        // The count is written straight into the profile. The voice has 0.70 with Ann and 0.20
        // with Bo, hence the margin of 0.50 that the log must show at every compared count.
        speakers.splitter().profiles[speaker] =
            SpeakerSplitter::Profile{.sum = voice(0.7F, 0.2F), .lines = lines, .seconds = 9};
        speakers.checkSplitSpeakerVoice(speaker);
        const bool compared =
            home.hasLogLine(QStringLiteral("[voice] split speaker %1 (%2 lines): best Ann 0.70, "
                                           "margin 0.50")
                                .arg(speaker)
                                .arg(lines));
        EXPECT_EQ(compared, lines == 3 || lines == 6 || lines == 12);
        EXPECT_EQ(captions().voiceGuess.contains(speaker), compared);
    }
    // Never when it already has a guess.
    const auto before = home.logged().size();
    // Speaker 103 still stands at three lines, a count at which it would be compared, so the guess
    // from the loop is what holds it back.
    speakers.checkSplitSpeakerVoice(103);
    EXPECT_EQ(home.logged().size(), before);
}

// settleSameName() weighs how many voiced lines of slot 3 sound like slot 1. It answers false when
// the two became one speaker, true when lines were sorted between them and nothing when the user
// has to choose. Nine of ten fitting lines merge, eight do not; below that, a line asked about
// moves even if none fit.
TEST_F(SpeakerDecision, NamingASpeakerAsAnotherMergesMovesOrAsksByHowManyLinesFit) {
    struct Case {
        const char* name;
        int fitting; // of 10 voiced lines of S3
        bool askedOnALine;
        std::optional<bool> result; // none: the user decides
    };
    const Case cases[] = {
        {"9 of 10 fit: merged", 9, true, false},
        {"8 of 10 fit, asked on a line: that line moves", 8, true, true},
        {"8 of 10 fit, no line: sorted apart", 8, false, true},
        {"0 of 10 fit, asked on a line: that line moves", 0, true, true},
        {"0 of 10 fit, no line: the user decides", 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome caseHome;
        Engine e(caseHome.services());
        SpeakerControl& speakers = e.speakers();
        auto commit = [&](int slot) {
            return e.captions().commitLine(QStringLiteral("x"), slot, std::nullopt, 0, true,
                                           std::nullopt);
        };
        commit(1);
        speakers.renameSpeaker(1, QStringLiteral("Bob"));
        speakers.splitter().profiles[1] = {.sum = {1, 0, 0, 0}, .lines = 5, .seconds = 20};
        std::vector<int> ids;
        for (int i = 0; i < 10; ++i) {
            const int id = commit(3);
            ids.push_back(id);
            const Vector v = i < c.fitting ? Vector{1, 0, 0, 0} : Vector{0, 0, 1, 0};
            speakers.splitter().lineVoices[id] = {3, v, 4.0};
            speakers.splitter().profiles[3].lines += 1;
        }
        const std::optional<bool> result = speakers.settleSameName(
            1, 3, c.askedOnALine ? std::optional(ids.back()) : std::nullopt);
        EXPECT_EQ(result, c.result);
        const CaptionModel& model = e.captions().captions();
        if (c.fitting == 9) {
            EXPECT_EQ(speakers.root(3), 1);
        } else if (c.askedOnALine) {
            EXPECT_EQ(speakers.root(model.speakers.at(ids.back())), 1);
            EXPECT_TRUE(speakers.splitter().isLabelled(ids.back()));
        } else {
            EXPECT_NE(speakers.root(3), 1);
        }
    }
}

TEST_F(SpeakerDecision, SlownessNoticesAppearOnlyDuringASessionAndNeverInDemoMode) {
    struct Case {
        const char* name;
        bool session;
        bool demo;
        bool off;
        const char* logged; // the warning, or none
        bool shown;
        bool active;
    };
    // A pause leaves identification active, since the tagger retries by itself; switching off does
    // not. Demo mode still writes the log entry but leaves out the status line, and outside a
    // session neither appears.
    const Case cases[] = {
        {"paused in a session", true, false, false,
         "[speaker] paused: slower than real time; it retries by itself", true, true},
        {"off for the session", true, false, true,
         "[speaker] off for the rest of this session: slower than real time three times", true,
         false},
        {"outside a session", false, false, false, nullptr, false, true},
        {"in demo mode", true, true, false,
         "[speaker] paused: slower than real time; it retries by itself", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome caseHome;
        if (c.demo) {
            caseHome.demoLanguage = QStringLiteral("en");
        }
        pelnor::test::install_test_model("sortformer-tiny.onnx",
                                         ModelStore::sortformerPath().toStdString());
        Engine e(caseHome.services());
        SpeakerControl& speakers = e.speakers();
        speakers.applySpeakerSettings();
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return !speakers.loadTask().running(); }));
        ASSERT_TRUE(speakers.speakerIdActive());
        e.session().setEventActive(c.session);

        speakers.reportTaggerOverload(c.off);
        EXPECT_EQ(caseHome.hasLogLine(c.logged ? QString::fromUtf8(c.logged) : QString()),
                  c.logged != nullptr);
        EXPECT_EQ(statusCount(e.captions().captions()), c.shown ? 1 : 0);
        EXPECT_EQ(speakers.speakerIdActive(), c.active);
        if (c.off) {
            // Even after being switched off for the session, a resumed tagger turns identification
            // on again and says so in the log.
            speakers.onTaggerResumed();
            EXPECT_TRUE(speakers.speakerIdActive());
            EXPECT_TRUE(caseHome.hasLogLine(QStringLiteral(
                "[说话人] 说话人分离已恢复 / Speaker identification is running again")));
        }
    }
}

} // namespace
} // namespace corvela
