/*
 * Checks how the speech model wrapper treats the engine's answers: which language it believes,
 * what it commits, and when it reloads. A rig loads the model through a scripted loader with a
 * fake clock; a test queues answers, calls recognize or commit, then compares the result with the
 * events, the log and the calls the script recorded. Answers are used up in the order they were
 * queued, so they must be queued in the order of the decodes. The log is shared between tests,
 * which is why building a rig clears it.
 */
#include "CoreLog.h"
#include "ScriptedEngine.h"

#include "FakeClock.h"
#include "asr/LocalAsrModel.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

using namespace std::chrono_literals;
using test::CoreLog;
using test::EngineScript;

// Audio at 16000 samples a second, so 2.0 gives 32000 samples. Its content is constant because the
// script, not the sound, decides the answer; only the length matters here.
std::vector<float> seconds(float secs) {
    return std::vector<float>(static_cast<std::size_t>(secs * 16000), 0.1f);
}

// A loaded model with all it depends on. Tests reach into the script to queue answers and into the
// clock to make time pass.
struct Rig {
    explicit Rig(LocalAsrConfig config = {}) {
        CoreLog::clear();
        // The default member initialisers have run before this body, so script and clock already
        // exist when they are handed over.
        auto loaded = LocalAsrModel::load(config, test::scripted_loader(script), clock);
        EXPECT_TRUE(loaded);
        model.emplace(std::move(*loaded));
    }

    std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    AsrEventList events;
    // Passed to commit by reference; a test sets it to play the app being put on hold.
    std::atomic<bool> held{false};
    // Optional because a model only comes out of load, which runs in the constructor body.
    // Declared last, it is destroyed first, before the script and clock it was given.
    std::optional<LocalAsrModel> model;
};

// Leaves the forced language at its default, so the language named in the engine's answer counts
// and gets checked.
LocalAsrConfig detect(std::vector<std::string> expected = {}) {
    LocalAsrConfig config;
    config.expectedLanguages = std::move(expected);
    return config;
}

// Each case first teaches the model through the primes, then decodes one utterance and looks at
// whether it was decoded a second time. A kept answer is not always learned: Japanese with nothing
// to compare with is accepted, yet the learned table stays empty.
TEST(LocalAsrModel, TheLanguageCheckKeepsPlausibleLanguagesAndRedecodesTheRest) {
    struct Prime {
        // An earlier utterance, recognized with learning on, that gives the model languages it has
        // already heard.
        float secs;
        std::string answer;
    };
    struct Case {
        const char* name;
        std::vector<std::string> expected;
        std::vector<Prime> primes;
        float secs;
        std::string answer;
        // The language decoded again in, when the check doubts; the answer then is "again".
        std::optional<std::string> redo;
        // Seconds per language after the whole case, primes included. Korean heard for 8 s and
        // then 1 s gives 9; after only 5 s the further second is kept but not added, so the table
        // stays at 5. An utterance that was decoded again adds nothing.
        std::map<std::string, float> learned;
    };
    // 80 letters over 10 s are 8 a second, which passes as real speech; "bonjour" over the same 10
    // s is 7 letters, less than one a second, and is doubted.
    const std::string letters80(80, 'a');
    const std::string hangul16 = "한한한한한한한한한한한한한한한한";
    const Case cases[] = {
        {"short and unexpected: the first expected language",
         {"Chinese", "English"},
         {},
         2.0f,
         "language Japanese<asr_text>こんにちは",
         "Chinese",
         {}},
        {"long enough for its text",
         {},
         {},
         10.0f,
         "language French<asr_text>" + letters80,
         std::nullopt,
         {{"French", 10.0f}}},
        {"too long for its text",
         {"English"},
         {},
         10.0f,
         "language French<asr_text>bonjour",
         "English",
         {}},
        {"expected",
         {"Chinese", "English"},
         {},
         1.0f,
         "language English<asr_text>hi",
         std::nullopt,
         {{"English", 1.0f}}},
        {"learned for 8 s",
         {},
         {{8.0f, "language Korean<asr_text>" + hangul16}},
         1.0f,
         "language Korean<asr_text>네",
         std::nullopt,
         {{"Korean", 9.0f}}},
        {"the most heard language wins over the expected",
         {"English"},
         {{4.0f, "language Korean<asr_text>" + hangul16},
          {6.0f, "language French<asr_text>" + letters80}},
         2.0f,
         "language Japanese<asr_text>はい",
         "French",
         {{"Korean", 4.0f}, {"French", 6.0f}}},
        {"the usual language is the one heard",
         {},
         {{5.0f, "language Korean<asr_text>" + hangul16}},
         1.0f,
         "language Korean<asr_text>네",
         std::nullopt,
         {{"Korean", 5.0f}}},
        {"nothing to compare with",
         {},
         {},
         2.0f,
         "language Japanese<asr_text>はい",
         std::nullopt,
         {}},
        {"no language named", {"English"}, {}, 2.0f, "words without a header", std::nullopt, {}},
        {"empty text", {"English"}, {}, 2.0f, "language Japanese<asr_text>", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // A new model for each case, since learned seconds would otherwise carry over into the
        // next one.
        Rig rig(detect(c.expected));
        for (const auto& prime : c.primes) {
            rig.script->answer(prime.answer);
            ASSERT_TRUE(rig.model->recognize(seconds(prime.secs), true)) << c.name;
        }
        // Counted after the primes, so that the difference below belongs to the checked utterance
        // alone.
        const auto callsBefore = rig.script->calls_made().size();
        rig.script->answer(c.answer);
        // Queued in every case but used only when the check doubts. Where it does not, the call
        // count shows that this answer was left alone.
        rig.script->answer(std::string("<asr_text> again"));
        auto result = rig.model->recognize(seconds(c.secs), true);
        ASSERT_TRUE(result) << c.name;
        auto calls = rig.script->calls_made();
        if (c.redo) {
            ASSERT_EQ(calls.size(), callsBefore + 2) << c.name;
            EXPECT_EQ(calls.back().language, c.redo) << c.name;
            // The second answer names no language, so the one in the result must come from the
            // language that was forced.
            EXPECT_EQ(*result, (AsrText{"again", *c.redo})) << c.name;
        } else {
            ASSERT_EQ(calls.size(), callsBefore + 1) << c.name;
            EXPECT_EQ(*result, parse_asr_output(c.answer, std::nullopt)) << c.name;
        }
        // The most heard language is judged by this table: with Korean at 4 s and French at 6 s,
        // doubtful Japanese is redone in French, although English is the expected one.
        EXPECT_EQ(rig.model->language_seconds(), c.learned) << c.name;
    }
}

// With nothing learned yet, the first expected language stands in as the usual one, hence Chinese
// and not English.
TEST(LocalAsrModel, ARedecodeIsLoggedWithTheHeardAndTheUsualLanguage) {
    Rig rig(detect({"Chinese", "English"}));
    rig.script->answer(std::string("language Japanese<asr_text>こんにちは"));
    ASSERT_TRUE(rig.model->recognize(seconds(2.0f), true));
    EXPECT_EQ(CoreLog::count("INFO", "[asr] 2.0s heard as Japanese, decoded again as Chinese"), 1u);
}

// German is not among the expected languages and the utterance is short, which would raise doubt
// in a detected language. A forced one is neither decoded twice nor added to the learned seconds.
TEST(LocalAsrModel, AConfiguredLanguageIsForcedAndNeverChecked) {
    LocalAsrConfig config = detect({"English"});
    config.language = "German";
    config.context = "Sitzung";
    Rig rig(config);
    rig.script->answer(std::string("<asr_text> Guten Tag"));
    auto result = rig.model->recognize(seconds(1.0f), true);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (AsrText{"Guten Tag", "German"}));
    auto calls = rig.script->calls_made();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].language, "German");
    EXPECT_EQ(calls[0].context, "Sitzung");
    EXPECT_EQ(calls[0].samples, 16000u);
    EXPECT_TRUE(rig.model->language_seconds().empty());
}

// The second argument of recognize switches learning. English is expected here and would be
// learned with true, so the empty table is due to the false.
TEST(LocalAsrModel, OneShotRecognitionLearnsNothing) {
    Rig rig(detect({"English"}));
    rig.script->answer(std::string("language English<asr_text>hello"));
    ASSERT_TRUE(rig.model->recognize(seconds(3.0f), false));
    EXPECT_TRUE(rig.model->language_seconds().empty());
}

// Adds commits to the rig. A commit returns true when the utterance is finished with, even if it
// was given up with an error, and false when the caller must keep it for another try.
struct CommitRig : Rig {
    explicit CommitRig(LocalAsrConfig config = detect({"English"})) : Rig(std::move(config)) {
        // Every decode takes a quarter of a second on the test's clock.
        script->during = [clock = clock] { clock->advance(250ms); };
    }
    // The end is a sample position in the stream. With the defaults, 16000 samples ending at 48000
    // start at 32000.
    bool commit(float secs = 1.0f, std::uint64_t end = 48000) {
        return model->commit(seconds(secs), end, events, held);
    }
};

TEST(LocalAsrModel, ACommittedUtteranceCarriesItsPositionsAndDecodeTime) {
    CommitRig rig;
    rig.script->answer(std::string("language English<asr_text>hello"));
    EXPECT_TRUE(rig.commit(1.0f, 48000));
    EXPECT_EQ(
        rig.events.take_all(),
        (std::vector<AsrEvent>{AsrEvent::Committed{"hello", "English", 32000, 48000, 0.25f}}));
    EXPECT_EQ(CoreLog::count("INFO", "[asr] 1.0s audio -> 5 chars in 0.25s"), 1u);

    // An utterance longer than its end position starts at 0.
    rig.script->answer(std::string("language English<asr_text>hi"));
    // 16000 samples ending at position 100 would start below zero, which an unsigned position
    // cannot hold, so the start is cut to 0.
    EXPECT_TRUE(rig.commit(1.0f, 100));
    auto events = rig.events.take_all();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].as<AsrEvent::Committed>().start, 0u);
}

TEST(LocalAsrModel, AFirstFailureKeepsTheUtteranceAndAnEmptyTextResetsTheCount) {
    CommitRig rig;
    rig.script->answer(std::unexpected(CoreError::internal("boom")));
    EXPECT_FALSE(rig.commit());
    EXPECT_EQ(rig.model->failures(), 1u);
    EXPECT_EQ(CoreLog::count("WARN", "[asr] transcribe failed (1): internal error: boom"), 1u);
    // Text of blanks only counts as empty: the commit succeeds and clears the failure count, but
    // sends no event.
    rig.script->answer(std::string("language English<asr_text>  "));
    EXPECT_TRUE(rig.commit());
    EXPECT_EQ(rig.model->failures(), 0u);
    EXPECT_TRUE(rig.events.take_all().empty());
    EXPECT_EQ(rig.script->loads.size(), 1u);
}

// A decode refused on hold returns false like a failure, so the utterance is kept, but it must not
// bring the model closer to a reload.
TEST(LocalAsrModel, AFailureWhileHeldIsNotCounted) {
    CommitRig rig;
    rig.held = true;
    rig.script->answer(std::unexpected(CoreError::internal("refused in the background")));
    EXPECT_FALSE(rig.commit());
    EXPECT_EQ(rig.model->failures(), 0u);
    EXPECT_EQ(CoreLog::count(
                  "INFO", "[asr] decode refused on hold, utterance kept: internal error: refused "
                          "in the background"),
              1u);
}

// The first failed commit only keeps the utterance. The second one reloads and decodes again
// within the same call, and ends the matter whatever comes of it.
TEST(LocalAsrModel, TwoFailuresInARowReloadAndTryOnceMore) {
    struct Case {
        const char* name;
        // After the reload: whether loading works, and what the retry answers.
        bool reloadWorks;
        CoreResult<std::string> retry;
        // What the second commit sends. The decode time of 0.5 s covers two decodes of 0.25 s, the
        // failed one and the retry. Ready is missing when the reload fails, because the old model
        // simply stays in use.
        std::vector<AsrEvent> events;
    };
    const Case cases[] = {
        {"reloaded, then decoded",
         true,
         std::string("language English<asr_text>back"),
         {AsrEvent::Loading{}, AsrEvent::Ready{},
          AsrEvent::Committed{"back", "English", 32000, 48000, 0.5f}}},
        {"reloaded, still failing",
         true,
         std::unexpected(CoreError::internal("still broken")),
         {AsrEvent::Loading{}, AsrEvent::Ready{}, AsrEvent::Error{"internal error: still broken"}}},
        {"reload failed, the old model decodes",
         false,
         std::string("language English<asr_text>old"),
         {AsrEvent::Loading{}, AsrEvent::Committed{"old", "English", 32000, 48000, 0.5f}}},
    };
    for (const auto& c : cases) {
        CommitRig rig;
        // Queued after the rig has done its first load, so this result meets the reload.
        rig.script->loadResults.push_back(
            c.reloadWorks ? CoreResult<void>{}
                          : std::unexpected(CoreError::internal("out of memory")));
        rig.script->answer(std::unexpected(CoreError::internal("boom")));
        rig.script->answer(std::unexpected(CoreError::internal("boom")));
        rig.script->answer(c.retry);
        EXPECT_FALSE(rig.commit()) << c.name;
        EXPECT_TRUE(rig.events.take_all().empty()) << c.name;
        EXPECT_TRUE(rig.commit()) << c.name;
        EXPECT_EQ(rig.events.take_all(), c.events) << c.name;
        // The rig's own load and the reload; an attempt that fails is counted here and in
        // reloads() too.
        EXPECT_EQ(rig.script->loads.size(), 2u) << c.name;
        EXPECT_EQ(rig.model->reloads(), 1u) << c.name;
        EXPECT_EQ(CoreLog::count("WARN", "[asr] transcribe failed (2): internal error: boom"), 1u);
        EXPECT_EQ(CoreLog::count("WARN", "[asr] reloading the model after repeated failures"), 1u);
        EXPECT_EQ(CoreLog::count("INFO", "[asr] model reloaded (gpu=false)"),
                  c.reloadWorks ? 1u : 0u);
        EXPECT_EQ(CoreLog::count("WARN", "[asr] reload failed: internal error: out of memory"),
                  c.reloadWorks ? 0u : 1u);
        // The commit log line belongs to the first try only.
        for (const auto& [level, line] : CoreLog::lines()) {
            EXPECT_FALSE(line.contains("audio ->")) << c.name << ": " << line;
        }
        CoreLog::clear();
    }
}

TEST(LocalAsrModel, TheSecondReloadGivesUpTheGpu) {
    LocalAsrConfig config = detect({"English"});
    config.useGpu = true;
    CommitRig rig(config);
    // Serves every decode, as no answers are queued. In each round the first commit fails, and the
    // second fails, reloads, fails again and gives up.
    rig.script->fallback = std::unexpected(CoreError::internal("gpu lost"));
    for (int reload = 1; reload <= 2; ++reload) {
        EXPECT_FALSE(rig.commit());
        EXPECT_TRUE(rig.commit());
    }
    auto& loads = rig.script->loads;
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_TRUE(loads[0].useGpu);
    EXPECT_TRUE(loads[1].useGpu);
    EXPECT_FALSE(loads[2].useGpu);
    // The switch to the CPU is written into the model's own configuration, not just used for that
    // one load.
    EXPECT_FALSE(rig.model->config().useGpu);
    EXPECT_EQ(rig.model->reloads(), 2u);
    EXPECT_EQ(CoreLog::count("INFO", "[asr] model reloaded (gpu=true)"), 1u);
    EXPECT_EQ(CoreLog::count("WARN", "[asr] model keeps failing on the GPU; reloading on the CPU"),
              1u);
    EXPECT_EQ(CoreLog::count("INFO", "[asr] model reloaded (gpu=false)"), 1u);
}

TEST(LocalAsrModel, AReloadStartsTheLearningAfreshButKeepsTheContext) {
    CommitRig rig(detect({"English"}));
    // Changed after loading, so the reload can only pass this on if it uses the model's current
    // configuration and not the one it was first given.
    rig.model->config().context = "renamed project";
    rig.script->answer(std::string("language English<asr_text>hello"));
    ASSERT_TRUE(rig.commit());
    EXPECT_FALSE(rig.model->language_seconds().empty());
    rig.script->answer(std::unexpected(CoreError::internal("boom")));
    rig.script->answer(std::unexpected(CoreError::internal("boom")));
    rig.model->lastPartialEnd = 5000;
    EXPECT_FALSE(rig.commit());
    EXPECT_TRUE(rig.commit());
    EXPECT_EQ(rig.script->loads.back().context, "renamed project");
    // The first commit taught one second of English. The reload empties the table and the retry
    // puts one second back; a table that was kept would show 2.
    EXPECT_EQ(rig.model->language_seconds(), (std::map<std::string, float>{{"English", 1.0f}}));
    EXPECT_EQ(rig.model->lastPartialEnd, 0u);
}

} // namespace
} // namespace pelnor
