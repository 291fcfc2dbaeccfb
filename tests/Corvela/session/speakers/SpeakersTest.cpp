/*
 * Runs a whole engine on a temporary home to check who is shown as speaking: loading the diarizer,
 * renaming, merging and relabelling speakers, matching voices, and keeping the files of names and
 * voiceprints. Many tests commit caption lines to slots, act through the speaker or voice control
 * and read the outcome from the caption model, the splitter and the log. Model loads, embeddings
 * and voice counts run as tasks, so a test waits for them before it reads their result. Some of
 * these waits follow the home's clock, which the test must move on itself.
 */
#include "session/Engine.h"

#include "notes/NotesEngine.h"
#include "settings/Settings.h"
#include "speakers/voices/VoiceprintStore.h"

#include "TempHome.h"
#include "TestModels.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace corvela {
namespace {

namespace fs = std::filesystem;
using test::TempHome;

void writeText(const QString& where, const std::string& text) {
    const fs::path target(where.toStdString());
    fs::create_directories(target.parent_path());
    // Replaces what was there. The stream is a temporary that closes at the end of the statement,
    // so the text is written out before the caller goes on.
    std::ofstream(target) << text;
}

void waitFor(const MainTask& task) {
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !task.running(); }));
}

// The engine is left to the tests, several of which put model files or device flags in place
// before they build it.
class Speakers : public ::testing::Test {
protected:
    // Emptied on both sides, so that a model loaded or found broken in one test is not met by the
    // next.
    Speakers() { ModelStore::resetVoiceModelCache(); }
    ~Speakers() override { ModelStore::resetVoiceModelCache(); }

    void installStandard() {
        pelnor::test::install_test_model("sortformer-tiny.onnx",
                                         ModelStore::sortformerPath().toStdString());
    }

    int line(Engine& engine, const QString& text, int slot) {
        return engine.captions().commitLine(text, slot, std::nullopt, 0, true, std::nullopt);
    }

    TempHome home;
};

TEST_F(Speakers, TheDiarizerLoadsOnceForTheChosenModelAndFallsBackOnce) {
    installStandard();
    // Below the hardware line the efficient model is the choice; a broken one falls back.
    writeText(ModelStore::sortformerEfficientPath(), "not a model");
    home.device.belowHardwareLine = true;
    Engine engine(home.services());
    SpeakerControl& speakers = engine.speakers();

    speakers.applySpeakerSettings();
    // Handles compare equal when they stand for the same load, which is how the test sees that no
    // second one began.
    const MainTask first = speakers.loadTask();
    speakers.applySpeakerSettings(); // a second request while loading does nothing
    EXPECT_EQ(speakers.loadTask(), first);
    waitFor(first);

    ASSERT_TRUE(speakers.speakerTagger());
    EXPECT_TRUE(speakers.speakerIdActive());
    EXPECT_EQ(speakers.speakerTagger()->model()->kind,
              pelnor::speech::SpeakerDiarizerModel::Kind::sortformer);
    // speakerFellBack() tells the model that failed, while the tagger's own model is the one that
    // runs in its place.
    ASSERT_TRUE(speakers.speakerFellBack());
    EXPECT_EQ(speakers.speakerFellBack()->kind,
              pelnor::speech::SpeakerDiarizerModel::Kind::sortformerLong);
    const auto failed = home.logLines(QStringLiteral("[speaker] Sortformer v2.1, 4 speakers, 2 s "
                                                     "steps failed to load ("));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].endsWith(QStringLiteral("); using Sortformer v2.1, 4 speakers")));
    EXPECT_EQ(home.logLines(QStringLiteral("[speaker] diarization model loaded in")).size(), 1);
    EXPECT_TRUE(home.logLines(QStringLiteral("[speaker] diarization model loaded in"))[0].endsWith(
        QStringLiteral("s (Sortformer v2.1, 4 speakers)")));

    // The model that failed is not tried again while its fallback runs.
    speakers.applySpeakerSettings();
    // The efficient model is still the choice here; the remembered failure is what stops another
    // load of it.
    EXPECT_FALSE(speakers.speakerLoading());
    EXPECT_EQ(speakers.loadTask(), first);
}

TEST_F(Speakers, IdentificationFollowsTheSettingAndTheInstalledModels) {
    struct Case {
        const char* name;
        bool installed;
        std::optional<bool> setting;
        bool switchOffDuringLoad;
        bool active;
    };
    // A setting that was never written counts as on. Switched on without a model leaves nothing to
    // run, so both the setting and the model are needed.
    const Case cases[] = {
        {"never set, model installed", true, std::nullopt, false, true},
        {"switched off", true, false, false, false},
        {"no model installed", false, true, false, false},
        {"switched off while loading", true, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome caseHome;
        if (c.installed) {
            installStandard();
        }
        Engine engine(caseHome.services());
        if (c.setting) {
            engine.services().settings->setValue(QStringLiteral("speakerId"), *c.setting);
        }
        SpeakerControl& speakers = engine.speakers();
        speakers.applySpeakerSettings();
        if (c.switchOffDuringLoad) {
            // As the settings do on a change; the load may or may not have ended by now.
            engine.services().settings->setValue(QStringLiteral("speakerId"), false);
            // Both outcomes of the race end alike: a load still running has its result dropped,
            // and a tagger already in place is taken away.
            speakers.applySpeakerSettings();
        }
        waitFor(speakers.loadTask());
        EXPECT_EQ(speakers.speakerIdActive(), c.active);
        EXPECT_EQ(speakers.speakerTagger() != nullptr, c.active);
        // The folder is emptied after each case, or the third could find the model that the first
        // two installed.
        fs::remove_all(ModelStore::modelsFolder().toStdString());
    }
}

TEST_F(Speakers, AModelSwitchDuringASessionWaitsForTheSessionToEnd) {
    installStandard();
    Engine engine(home.services());
    SpeakerControl& speakers = engine.speakers();
    speakers.applySpeakerSettings();
    waitFor(speakers.loadTask());
    const auto old = speakers.speakerTagger();
    ASSERT_TRUE(old);

    engine.session().setEventActive(true);
    // The precise model becomes the choice once it is installed and allowed.
    pelnor::test::install_test_model(
        "nemotron-tiny.onnx",
        (ModelStore::nemotronFolder() + "/monolithic/v2/Nemotron3Diarizer_low.onnx").toStdString());
    {
        // 512 floats of 4 bytes make 2,048 bytes, written in binary. The end of the block closes
        // the file before the load below can read it.
        std::ofstream silence(
            (ModelStore::nemotronFolder() + "/learnable_sil_emb.bin").toStdString(),
            std::ios::binary);
        const std::vector<float> zeros(512, 0.0F);
        silence.write(reinterpret_cast<const char*>(zeros.data()),
                      static_cast<std::streamsize>(zeros.size() * sizeof(float)));
    }
    engine.services().device.preciseAllowed = true;
    speakers.applySpeakerSettings();
    waitFor(speakers.loadTask());
    // The new model has finished loading and waits as the replacement, while the session keeps the
    // tagger it started with.
    EXPECT_EQ(speakers.speakerTagger(), old);
    ASSERT_TRUE(speakers.speakerReplacement());
    EXPECT_TRUE(home.logLines(QStringLiteral("[speaker] now using")).isEmpty());

    engine.session().setEventActive(false);
    speakers.applySpeakerSettings();
    // No wait is needed: the replacement is already loaded, so the call itself puts it in place.
    EXPECT_NE(speakers.speakerTagger(), old);
    EXPECT_FALSE(speakers.speakerReplacement());
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[speaker] now using Nemotron-3, 8 speakers")));
}

TEST_F(Speakers, RenamesMergeIntoTheSpeakerThatCarriesTheNameAndReachTheNotes) {
    Engine engine(home.services());
    SpeakerControl& speakers = engine.speakers();
    const int a = line(engine, QStringLiteral("hello"), 1);
    const int b = line(engine, QStringLiteral("hi there"), 3);
    speakers.renameSpeaker(1, QStringLiteral("Alice"));
    const QString oldName = engine.captions().captions().speakerName(3);
    // Slot 3 is shown as S2, because numbers follow the order in which speakers first spoke and
    // not the slots.
    EXPECT_EQ(oldName, QStringLiteral("S2"));

    // Blanks around the name; another slot carries it: slot 3 is merged into slot 1.
    EXPECT_EQ(speakers.otherSlotNamed(QStringLiteral(" Alice\t"), 3), 1);
    // The slot that asks is left out of the search, so a speaker does not clash with its own name.
    EXPECT_EQ(speakers.otherSlotNamed(QStringLiteral("Alice"), 1), std::nullopt);
    // The no-break space before the name is trimmed like the blank after it; otherwise the two
    // names would differ and no merge would follow.
    speakers.renameSpeaker(3, QStringLiteral("\u00a0Alice "));
    const CaptionModel& captions = engine.captions().captions();
    EXPECT_EQ(captions.speakers.at(a), 1);
    EXPECT_EQ(captions.speakers.at(b), 1);
    EXPECT_EQ(captions.speakerName(3), QStringLiteral("Alice"));
    // Asked for slot 3, the count is that of the speaker it now belongs to: the line of slot 1 and
    // the one that moved. The log entry counts the moved line alone.
    EXPECT_EQ(speakers.lineCount(3), 2);
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[speaker] merged 3 into 1 (1 lines)")));
    EXPECT_TRUE(home.hasLogLine(
        QStringLiteral("[speaker] renamed in the notes and questions of this session")));

    // A merge of two slots that share a root logs nothing.
    const auto before = home.logged().size();
    speakers.mergeSpeakers(3, 1);
    EXPECT_EQ(home.logged().size(), before);

    // A blank name only clears the name.
    speakers.renameSpeaker(1, QStringLiteral("  "));
    EXPECT_FALSE(captions.speakerNames.contains(1));
}

TEST_F(Speakers, OneVoiceInTwoNamedSpeakersIsLeftApartAndInAnUnnamedOneMerged) {
    Engine engine(home.services());
    SpeakerControl& speakers = engine.speakers();
    line(engine, QStringLiteral("one"), 1);
    line(engine, QStringLiteral("two"), 2);
    line(engine, QStringLiteral("three"), 4);
    speakers.renameSpeaker(1, QStringLiteral("Alice"));
    speakers.renameSpeaker(2, QStringLiteral("Bob"));

    speakers.joinOneVoice(1, 2);
    // The refused pair is remembered in the splitter, and a status line tells the user about it in
    // place of a merge.
    EXPECT_TRUE(speakers.splitter().declined.contains(SpeakerSplitter::pair(1, 2)));
    EXPECT_TRUE(home.hasLogLine(
        QStringLiteral("[speaker] Alice and Bob sound like one person and carry two names: left "
                       "as they are")));
    const auto& lines = engine.captions().captions().lines;
    EXPECT_TRUE(std::ranges::any_of(lines, [](const CaptionLine& l) {
        return l.isStatus && l.text == u"Alice and Bob sound like the same person";
    }));

    // Slot 4 has no name to lose, so it joins Alice at once. The log calls it S3 as the third
    // speaker to appear.
    speakers.joinOneVoice(4, 1);
    EXPECT_EQ(speakers.root(4), 1);
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[speaker] one voice: S3 is Alice")));
}

TEST_F(Speakers, RelabellingALineToANewNameMakesASplitSpeaker) {
    Engine engine(home.services());
    SpeakerControl& speakers = engine.speakers();
    const int first = line(engine, QStringLiteral("first"), 2);
    line(engine, QStringLiteral("second"), 2);

    speakers.relabelLine(first, QStringLiteral("Alice"));
    const CaptionModel& captions = engine.captions().captions();
    // Alice is a name nobody carries yet, so the line gets a speaker of its own, numbered 101 as
    // the first one made this way in the session.
    EXPECT_EQ(captions.speakers.at(first), 101);
    EXPECT_EQ(captions.speakerNames.at(101), QStringLiteral("Alice"));
    EXPECT_TRUE(home.hasLogLine(
        QStringLiteral("[speaker] line 1 relabelled by the user: S1 → Alice (speaker 101)")));

    // To its own speaker's name: nothing happens.
    const auto before = home.logged().size();
    speakers.relabelLine(first, QStringLiteral("Alice"));
    EXPECT_EQ(home.logged().size(), before);
    EXPECT_EQ(captions.speakers.at(first), 101);
}

TEST_F(Speakers, AVoiceAnswerForALineRelabelledOrOfAResetSessionIsDropped) {
    installStandard();
    pelnor::test::install_test_model(
        "wespeaker-tiny.onnx",
        (ModelStore::voiceModelFolder() + QStringLiteral("/wespeaker_v2.onnx")).toStdString());
    // Two ways for a voice answer to come too late: its session is gone, or the user has already
    // said who spoke.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "session reset" : "line relabelled");
        Engine engine(home.services());
        SpeakerControl& speakers = engine.speakers();
        speakers.applySpeakerSettings();
        waitFor(speakers.loadTask());
        ASSERT_TRUE(speakers.speakerTagger());
        engine.session().setEventActive(true);
        // Four seconds at 16,000 samples a second. The audio is pushed before the line is
        // committed, since the line's voice is taken from it.
        std::vector<float> tone(16'000 * 4);
        for (std::size_t i = 0; i < tone.size(); ++i) {
            tone[i] = 0.3F * std::sin(static_cast<float>(i) * 0.07F);
        }
        speakers.speakerTagger()->push(tone);
        const int id = line(engine, QStringLiteral("a long enough line"), 1);

        // The span ends at sample 56,000, which is 3.5 s: inside the pushed audio and past the
        // three seconds from which a voice counts for a profile. A shorter one would stay out of
        // the profile anyway, and the checks below would show nothing.
        speakers.commitLineSpeaker(id, 1, {0, 16'000 * 7 / 2}); // its voice is being embedded
        // A copy of the tasks, because resetSession() drops them from voiceWork() while they may
        // still be running.
        const std::vector<MainTask> embedding = speakers.voiceWork();
        ASSERT_EQ(embedding.size(), 1u);
        if (reset) {
            speakers.resetSession();
        } else {
            speakers.relabelLine(id, QStringLiteral("Dana"));
        }
        // A second caller waits for the embedder's load in 0.1 s steps of the clock.
        ASSERT_TRUE(pelnor::test::waitUntil([&] {
            home.clock->advance(std::chrono::milliseconds(100));
            return speakers.voiceWork().empty();
        }));
        // A reset lets go of the cancelled work at once; it ends when its model call returns.
        ASSERT_TRUE(pelnor::test::waitUntil([&] {
            home.clock->advance(std::chrono::milliseconds(100));
            return !embedding.front().running();
        }));
        // Delivers what is still queued for this thread, so that a late answer would show in the
        // checks below.
        QCoreApplication::processEvents();

        // The decision of the voice path never reached the splitter or the captions.
        const auto& profiles = speakers.splitter().profiles;
        EXPECT_TRUE(!profiles.contains(1) || profiles.at(1).lines == 0);
        EXPECT_FALSE(speakers.splitter().lastVoiced.contains(1));
        // After a reset the line stays with slot 1; the relabelled one keeps Dana's new number and
        // is not drawn back by the answer.
        EXPECT_EQ(engine.captions().captions().speakers.at(id), reset ? 1 : 101);
        if (!reset) {
            // The relabel's own follow-up carried the line's voice to its new speaker.
            ASSERT_TRUE(speakers.splitter().lineVoices.contains(id));
            EXPECT_EQ(speakers.splitter().lineVoices.at(id).speaker, 101);
        }
    }
}

TEST_F(Speakers, AVoiceMatchNamesGuessesOrHintsBySimilarityMarginAndSpeech) {
    // One match given to a slot and what it must leave behind. The rows bracket the limits: a
    // similarity of 0.49 leaves nothing while 0.55 gives a hint, a margin of 0.1 holds even 0.7
    // down to a hint, and 15 s of speech stop at a guess where 20 s give the name.
    struct Step {
        const char* name;
        float similarity;
        float margin;
        double seconds;
        bool nameTaken;
        // What the slot carries afterwards, and whether a status line was added.
        const char* named;
        const char* guess;
        std::optional<float> hint;
        bool status;
    };
    // Each row is a fresh slot, except those that continue the row before (same slot).
    const std::vector<std::vector<Step>> rows = {
        {{"sure but under 20 s: a guess", 0.9F, 0.4F, 15, false, nullptr, "Wang", {}, true},
         {"the same guess again: no second line",
          0.9F,
          0.4F,
          15,
          false,
          nullptr,
          "Wang",
          {},
          false},
         {"after 20 s: named", 0.9F, 0.4F, 20, false, "Wang", nullptr, {}, true}},
        {{"sure but the name is taken: a guess", 0.8F, 0.3F, 30, true, nullptr, "Wang", {}, true}},
        {{"a weak match: a hint", 0.55F, 0.3F, 30, false, nullptr, nullptr, 0.55F, false},
         {"a weaker hint keeps the first", 0.52F, 0.3F, 30, false, nullptr, nullptr, 0.55F, false}},
        {{"below 0.5: nothing", 0.49F, 0.4F, 30, false, nullptr, nullptr, {}, false}},
        {{"a small margin: only a hint", 0.7F, 0.1F, 30, false, nullptr, nullptr, 0.7F, false}},
    };
    int slot = 1;
    for (const auto& row : rows) {
        // A new engine per row, so that a guess or hint carries over between the steps of a row
        // and not between rows.
        Engine engine(home.services());
        const CaptionModel& captions = engine.captions().captions();
        line(engine, QStringLiteral("hello"), slot);
        for (const Step& step : row) {
            SCOPED_TRACE(step.name);
            if (step.nameTaken) {
                line(engine, QStringLiteral("other"), 50);
                engine.speakers().renameSpeaker(50, QStringLiteral("Wang"));
            }
            // Counted after the rename above, so that a status line added by it could not be taken
            // for the match's.
            const auto statuses = std::ranges::count_if(
                captions.lines, [](const CaptionLine& l) { return l.isStatus; });
            engine.voices().nameSlotByVoice(QStringLiteral("Wang"), slot, step.similarity,
                                            step.margin, step.seconds);
            const auto after = std::ranges::count_if(
                captions.lines, [](const CaptionLine& l) { return l.isStatus; });
            EXPECT_EQ(after > statuses, step.status);
            // Naming clears the guess: in the first row Wang is a guess after 15 s, and after 20 s
            // a name with no guess beside it.
            EXPECT_EQ(captions.speakerNames.contains(slot), step.named != nullptr);
            EXPECT_EQ(captions.voiceGuess.contains(slot), step.guess != nullptr);
            if (step.hint) {
                ASSERT_TRUE(captions.voiceHint.contains(slot));
                EXPECT_FLOAT_EQ(captions.voiceHint.at(slot).similarity, *step.hint);
            } else {
                EXPECT_FALSE(captions.voiceHint.contains(slot));
            }
        }
    }
}

TEST_F(Speakers, TheVoiceEmbedderLoadsOnceForConcurrentCallersAndRetriesAfterAFailure) {
    const QString model = ModelStore::voiceModelFolder() + QStringLiteral("/wespeaker_v2.onnx");
    Engine engine(home.services());
    VoiceControl& voices = engine.voices();
    auto ask = [&](int callers) {
        std::vector<VoiceControl::Embedder> got(static_cast<std::size_t>(callers));
        int done = 0;
        for (auto& slot : got) {
            // The lambda captures nothing and takes references as parameters: the lambda object is
            // gone after this statement, while the suspended coroutine keeps its parameters. They
            // point into got and done, so got must not be resized while callers are waiting.
            [](VoiceControl& v, VoiceControl::Embedder& out, int& finished) -> QCoro::Task<> {
                out = co_await v.readyVoiceEmbedder();
                ++finished;
            }(voices, slot, done);
        }
        EXPECT_TRUE(pelnor::test::waitUntil([&] {
            // Callers that find a load under way look again after 0.1 s of this clock, so without
            // moving it they would not finish.
            home.clock->advance(std::chrono::milliseconds(100));
            return done == callers;
        }));
        return got;
    };

    // No model: nothing, silently.
    EXPECT_FALSE(ask(1)[0]);
    EXPECT_TRUE(home.logLines(QStringLiteral("[voice] ")).isEmpty());

    // A broken model: one warning per attempt, and the next caller tries again.
    writeText(model, "not a model");
    ModelStore::resetVoiceModelCache();
    EXPECT_FALSE(ask(1)[0]);
    EXPECT_FALSE(ask(1)[0]);
    EXPECT_EQ(home.logLines(QStringLiteral("[voice] model failed to load: ")).size(), 2);

    // Three callers while it loads: one load, one embedder for all.
    pelnor::test::install_test_model("wespeaker-tiny.onnx", model.toStdString());
    // The cache is not reset after the broken model, so this also shows that a failure is not kept
    // there and the new file is read.
    const auto three = ask(3);
    ASSERT_TRUE(three[0]);
    EXPECT_EQ(three[1], three[0]);
    EXPECT_EQ(three[2], three[0]);
    EXPECT_EQ(home.logLines(QStringLiteral("[voice] embedding model loaded in")).size(), 1);
}

TEST_F(Speakers, AProjectsSpeakerNamesPutTheUserFirstAndRenamesRememberTheName) {
    Engine engine(home.services());
    VoiceControl& voices = engine.voices();
    const QString project = engine.knowledge().targetProject();
    engine.services().settings->setValue(QStringLiteral("userName"), QStringLiteral(" Me\t"));
    // Me stands in the file too, yet is listed once and ahead of the rest, being the user's name
    // once its blanks are trimmed.
    writeText(engine.knowledge().kbRoot() + "/" + project + "/transcripts/speakers.json",
              R"(["Ann", "Me", "Bob"])");
    EXPECT_EQ(voices.loadSpeakerNames(project),
              (QStringList{QStringLiteral("Me"), QStringLiteral("Ann"), QStringLiteral("Bob")}));

    // A rename puts the name first in the project's file; offers leave out names in use.
    line(engine, QStringLiteral("hello"), 1);
    // Bob moves ahead of Ann in the file, and the user stays first. As Bob is now a name in this
    // session, the offers below leave him out.
    engine.speakers().renameSpeaker(1, QStringLiteral("Bob"));
    EXPECT_EQ(voices.loadSpeakerNames(project),
              (QStringList{QStringLiteral("Me"), QStringLiteral("Bob"), QStringLiteral("Ann")}));
    EXPECT_EQ(voices.liveNameSuggestions(),
              (QStringList{QStringLiteral("Me"), QStringLiteral("Ann")}));

    // Known names: the project's first, then remembered voices not among them.
    ASSERT_TRUE(voices.updateVoiceprintLibrary(QStringLiteral("test"), [&](VoiceprintStore& s) {
        (void)s.add({{.name = "Ann", .vector = {1, 0}, .created = home.clock->wall()},
                     {.name = "Zoe", .vector = {0, 1}, .created = home.clock->wall()}});
    }));
    // Ann is in both sources and keeps her place from the project; Zoe alone is added from the
    // remembered voices.
    EXPECT_EQ(voices.knownSpeakerNames(std::nullopt),
              (QStringList{QStringLiteral("Me"), QStringLiteral("Bob"), QStringLiteral("Ann"),
                           QStringLiteral("Zoe")}));

    // A project name that is not one folder name reads and writes nothing.
    EXPECT_EQ(voices.loadSpeakerNames(QStringLiteral("../elsewhere")),
              QStringList{QStringLiteral("Me")});
    voices.rememberSpeakerName(QStringLiteral("Eve"), QStringLiteral("../elsewhere"));
    EXPECT_FALSE(fs::exists(
        (engine.knowledge().kbRoot() + "/../elsewhere/transcripts/speakers.json").toStdString()));
}

// A names file cut short, of random bytes or of another shape is kept beside before the
// next remembered name replaces it; one of the right shape is simply added to.
TEST_F(Speakers, AnUnreadableNamesFileIsKeptBesideBeforeANameReplacesIt) {
    Engine engine(home.services());
    const QString project = engine.knowledge().targetProject();
    const QString file = engine.knowledge().kbRoot() + "/" + project + "/transcripts/speakers.json";
    // A missing file reads as an empty string, which is what the rows without a kept copy are
    // compared with.
    const auto bytes = [](const QString& path) {
        std::ifstream in(path.toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A file is kept aside when it cannot be read as a list of texts; an empty one holds nothing
    // worth keeping. The random bytes are given with their length because they contain a zero
    // byte, at which a C string would end.
    const struct {
        const char* name;
        std::string text;
        bool kept;
    } cases[] = {
        {"cut short", R"(["Ann", "Bo)", true},
        {"random bytes", std::string("\x9c\x00\xfe\x01", 4), true},
        {"another shape", R"({"names": ["Ann"]})", true},
        {"a name that is not text", R"(["Ann", 7])", true},
        {"empty", "", false},
        {"names", R"(["Ann"])", false},
    };
    qsizetype kept = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        writeText(file, row.text);
        engine.voices().rememberSpeakerName(QStringLiteral("Eve"), project);
        EXPECT_EQ(bytes(file + ".unreadable"), row.kept ? row.text : "");
        // The log goes on through all rows, so the expected number is a running total: 1, 2, 3, 4,
        // 4, 4.
        EXPECT_EQ(home.logLines("[speaker] names file unreadable, kept as " + file).size(),
                  kept += row.kept ? 1 : 0);
        EXPECT_EQ(engine.voices().loadSpeakerNames(project).value(0), QStringLiteral("Eve"));
        // Removed so that a copy from this row cannot pass for one made in the next.
        QFile::remove(file + ".unreadable");
    }
    // The last row held Ann in a readable list, so Eve was put before her and Ann was not lost.
    EXPECT_EQ(engine.voices().loadSpeakerNames(project),
              (QStringList{QStringLiteral("Eve"), QStringLiteral("Ann")}));
}

TEST_F(Speakers, CalendarOffersListTheTakenEventFirstSpelledAsKnownNames) {
    Engine engine(home.services());
    VoiceControl& voices = engine.voices();
    writeText(engine.knowledge().kbRoot() + "/" + engine.knowledge().targetProject() +
                  "/transcripts/speakers.json",
              R"(["Anna Berg"])");
    auto meeting = [](const char* id, QStringList attendees) {
        return CalendarMeeting{.id = QString::fromUtf8(id), .attendees = std::move(attendees)};
    };
    // Some people are written family name first, some with a department in brackets. The offers
    // turn "Chen, Li (Finance)" into Li Chen, and "Berg, Anna" becomes the Anna Berg that the
    // project knows.
    const std::vector<CalendarMeeting> meetings{
        meeting("planning", {"Berg, Anna", "Chen, Li (Finance)", "Omar Haddad"}),
        meeting("review", {"Smith, John (Sales)", "Anna Berg"}),
    };
    struct Case {
        const char* name;
        std::optional<QString> taken;
        QStringList offers;
    };
    // Anna Berg is invited to both meetings and offered once, at her first place in the order.
    // With review taken, its two people come before those left from planning.
    const Case cases[] = {
        {"the taken event's people first",
         QStringLiteral("review"),
         {"John Smith", "Anna Berg", "Li Chen", "Omar Haddad"}},
        {"no event taken: all in their order",
         std::nullopt,
         {"Anna Berg", "Li Chen", "Omar Haddad", "John Smith"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(voices.calendarNameOffers(meetings, c.taken), c.offers);
    }
    EXPECT_TRUE(voices.calendarNameOffers({}, std::nullopt).isEmpty());
}

TEST_F(Speakers, TheVoiceCountRunsOnceAtATimeAndOnlyForAChangedFile) {
    Engine engine(home.services());
    VoiceControl& voices = engine.voices();
    const fs::path library = voices.libraryFile();
    // The valid library is prepared under another name, so the library's own path stays free for
    // the pipe.
    const fs::path written = library.parent_path() / "written.json";
    fs::create_directories(library.parent_path());
    {
        VoiceprintStore two(written, home.clock);
        (void)two.add({{.name = "Ann", .vector = {1, 0}, .created = home.clock->wall()},
                       {.name = "Bo", .vector = {0, 1}, .created = home.clock->wall()}});
        ASSERT_TRUE(two.save());
    }
    std::string bytes;
    {
        std::ifstream in(written, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }

    // The library as a pipe: the count's read waits until the test writes into it, so the
    // second request surely comes while the first count runs.
    ASSERT_EQ(::mkfifo(library.c_str(), 0600), 0);
    // Opening a pipe for reading blocks until someone opens it for writing, so the count cannot
    // finish before the second call.
    voices.countVoiceprints();
    const MainTask first = voices.countTask();
    voices.countVoiceprints(); // ignored while the first runs
    EXPECT_EQ(voices.countTask(), first);
    {
        // Opening the pipe lets the reader go on, and closing it at the end of the block gives the
        // reader its end of file; without that the wait below would not succeed.
        std::ofstream out(library, std::ios::binary);
        out << bytes;
    }
    waitFor(first);
    EXPECT_EQ(voices.voiceprintTotal(), 2);

    // The library as a file again, counted once.
    fs::remove(library);
    fs::rename(written, library);
    voices.countVoiceprints();
    waitFor(voices.countTask());
    EXPECT_EQ(voices.voiceprintTotal(), 2);

    // A file whose date did not change is not read again.
    VoiceprintStore store(library, home.clock);
    store.load();
    const auto stamp = fs::last_write_time(library);
    (void)store.add({{.name = "Cy", .vector = {1, 1}, .created = home.clock->wall()}});
    ASSERT_TRUE(store.save());
    // The file now holds three voices under the old date. A count that still says 2 shows that the
    // date decides and not the contents.
    fs::last_write_time(library, stamp);
    voices.countVoiceprints();
    waitFor(voices.countTask());
    EXPECT_EQ(voices.voiceprintTotal(), 2);
    // Once it did change, the count follows.
    fs::last_write_time(library, stamp + std::chrono::seconds(5));
    voices.countVoiceprints();
    waitFor(voices.countTask());
    EXPECT_EQ(voices.voiceprintTotal(), 3);
}

TEST_F(Speakers, LibraryChangesReadTheFileAfreshAndNeverOverwriteAnUnreadableOne) {
    Engine engine(home.services());
    VoiceControl& voices = engine.voices();
    engine.services().settings->setValue(QStringLiteral("voiceprints"), true);
    const fs::path file = voices.libraryFile();

    // A first change creates the file.
    EXPECT_TRUE(voices.updateVoiceprintLibrary(
        QStringLiteral("remembered Wang"), [](VoiceprintStore& store) {
            (void)store.recordTake(QStringLiteral("Wang"), {1, 0, 0}, 5, std::nullopt,
                                   std::nullopt);
        }));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(voices.voiceprintTotal(), 1);

    // Renaming to the same name with blanks changes nothing.
    voices.renameVoice(QStringLiteral("Wang"), QStringLiteral(" Wang "));
    EXPECT_FALSE(home.hasLogLine(QStringLiteral("[voice] renamed Wang → Wang")));
    voices.renameVoice(QStringLiteral("Wang"), QStringLiteral("Li"));
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[voice] renamed Wang → Li")));
    EXPECT_EQ(voices.voiceStore()->names(), QStringList{QStringLiteral("Li")});

    // Written past the engine, which still holds Li in memory. A change reads the file first, and
    // a file that cannot be read stops the change before it saves.
    writeText(QString::fromStdString(file.string()), "{ broken");
    EXPECT_FALSE(voices.forgetVoice(QStringLiteral("X")));
    const auto warned = home.logLines(QStringLiteral("[voice] forgot X not saved: "));
    ASSERT_EQ(warned.size(), 1);
    EXPECT_FALSE(voices.kbStatus().isEmpty());
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{ broken");
    // The voices in memory stay as they were after the last good change, so the failed one leaves
    // neither side half done.
    EXPECT_EQ(voices.voiceStore()->names(), QStringList{QStringLiteral("Li")});
}

TEST_F(Speakers, OlderProjectFilesAreMergedOnceAndForeignProjectNamesRefused) {
    Engine engine(home.services());
    const QString root = engine.knowledge().kbRoot();
    auto clock = home.clock;
    auto writeStore = [&](const QString& path, std::vector<Voiceprint> prints) {
        fs::create_directories(fs::path(path.toStdString()).parent_path());
        VoiceprintStore store(path.toStdString(), clock);
        store.load();
        (void)store.add(prints);
        ASSERT_TRUE(store.save());
    };
    const auto at = clock->wall();
    // Ann's entry names no project, so the merge has to take it from the folder, Alpha.
    writeStore(root + "/Alpha/transcripts/voiceprints.json",
               {{.name = "Ann", .vector = {1, 0}, .seconds = 5, .created = at, .device = "Linux"}});
    writeStore(root + "/Beta/transcripts/voiceprints.json",
               {{.name = "Bo",
                 .vector = {0, 1},
                 .seconds = 5,
                 .created = at,
                 .device = "Linux",
                 .project = QStringLiteral("../../elsewhere")}});

    auto outcome =
        VoiceControl::mergeVoiceprintFiles({root}, engine.voices().libraryFile(), root, clock);
    ASSERT_EQ(outcome.kind, VoiceControl::MergeOutcome::Kind::merged);
    EXPECT_EQ(outcome.files, 1);
    EXPECT_EQ(outcome.added, 1);
    ASSERT_EQ(outcome.library->prints().size(), 1u);
    EXPECT_EQ(outcome.library->prints()[0].project, QStringLiteral("Alpha"));
    // The merged file is renamed, which keeps a later run from finding it again.
    EXPECT_TRUE(fs::exists((root + "/Alpha/transcripts/voiceprints.merged.json").toStdString()));
    // The file that names a project outside its folder stays where it is, unmerged.
    EXPECT_TRUE(fs::exists((root + "/Beta/transcripts/voiceprints.json").toStdString()));

    // The same old file once more (as if the rename had failed) adds nothing.
    fs::copy_file((root + "/Alpha/transcripts/voiceprints.merged.json").toStdString(),
                  (root + "/Alpha/transcripts/voiceprints.json").toStdString());
    outcome =
        VoiceControl::mergeVoiceprintFiles({root}, engine.voices().libraryFile(), root, clock);
    // The library already holds this entry, so even a file that is found twice does not double the
    // voice.
    EXPECT_EQ(outcome.added, 0);
}

} // namespace
} // namespace corvela
