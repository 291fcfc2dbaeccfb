/*
 * Ends a session against a voiceprint library on disk and checks what that leaves in the file. The
 * fixture writes the library and plants splitter profiles and caption names that share speaker
 * ids. The tests then end the session, with a draft for a save or without one for a discard, and
 * read the file again. The library's path comes from the engine, so it can be written only once
 * the engine exists.
 */
#include "session/Engine.h"

#include "languages/L10n.h"
#include "settings/Settings.h"
#include "speakers/voices/VoiceprintFile.h"

#include "QtTestFiles.h"
#include "TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

using pelnor::test::readBytes;
using pelnor::test::writeBytes;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::TempHome;

// A library that remembers Ana, and a session in which the splitter heard her for 25 s
// under the speaker the user named "Ana", and Ben, whom the library does not know, for 60 s.
class VoiceTakes : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setLang("en");
        const Voiceprint ana{.name = "Ana",
                             .vector = {1, 0, 0, 0},
                             .seconds = 30,
                             .created = home.clock->wall() - 72h,
                             .device = "Linux"};
        library = engine.knowledge().kbRoot() + "/voiceprints.json";
        writeBytes(library, *VoiceprintFile::encode({ana}));
        engine.captions().editCaptions(
            [&](CaptionModel& captions) { captions.speakerNames = {{101, "Ana"}, {102, "Ben"}}; });
        SpeakerSplitter& splitter = engine.speakers().splitter();
        // The ids tie these profiles to the names set above. Ana's sum is close to her stored
        // vector but not equal to it: {4, 0.4, 0, 0} against {1, 0, 0, 0} has a cosine of about
        // 0.995.
        splitter.profiles[101] = {.sum = {4, 0.4f, 0, 0}, .lines = 5, .seconds = 25};
        splitter.profiles[102] = {.sum = {0, 0, 7, 0}, .lines = 9, .seconds = 60};
    }

    std::vector<Voiceprint> prints() const { return *VoiceprintFile::decode(readBytes(library)); }
    void end(std::optional<EndDraft> draft) { engine.records().sessionEnding(draft); }
    // The blanks around the project name are deliberate: the stored take is expected to carry
    // "Weekly".
    static EndDraft draft() { return EndDraft{.title = "Plan", .project = " Weekly "}; }

    // Must stay above engine, which is built from its services and has to be destroyed first.
    TempHome home;
    Engine engine{home.services()};
    QString library;
};

TEST_F(VoiceTakes, ASavedSessionGivesARememberedPersonOneTakeHoweverOftenItIsSaved) {
    end(draft());
    auto stored = prints();
    ASSERT_EQ(stored.size(), 2u) << "Ben is unknown to the library and gets none";
    // Index 0 is the print written by SetUp; the new take is appended after it.
    EXPECT_EQ(stored[1].name, "Ana");
    EXPECT_EQ(stored[1].project, "Weekly");
    EXPECT_EQ(stored[1].session, engine.session().meetingStart());
    EXPECT_DOUBLE_EQ(stored[1].seconds, 25);
    EXPECT_TRUE(home.hasLogLine("[voice] this session gave 1 remembered voice(s) a new take"));
    EXPECT_EQ(engine.voices().voiceStore()->prints(), stored) << "the loaded copy follows";

    engine.speakers().splitter().profiles[101].seconds = 33;
    end(draft());
    stored = prints();
    ASSERT_EQ(stored.size(), 2u) << "the second save replaces the first take";
    EXPECT_DOUBLE_EQ(stored[1].seconds, 33);
}

TEST_F(VoiceTakes, DiscardedSessionsAndSwitchedOffVoiceprintsGiveNone) {
    const QByteArray before = readBytes(library);
    end(std::nullopt);
    EXPECT_EQ(readBytes(library), before);
    engine.services().settings->setValue("voiceprints", false);
    end(draft());
    EXPECT_EQ(readBytes(library), before);
    EXPECT_TRUE(home.logLines("[voice] this session").isEmpty());
}

TEST_F(VoiceTakes, AnUnreadableLibraryIsNeverOverwritten) {
    // The array breaks off inside the vector, so it cannot be parsed as JSON.
    const QByteArray damaged = "[{\"name\":\"Ana\",\"vector\":[1,0";
    writeBytes(library, damaged);
    end(draft());
    EXPECT_EQ(readBytes(library), damaged);
    EXPECT_FALSE(QFile::exists(engine.knowledge().kbRoot() + "/voiceprints.prev.json"));
}

} // namespace
} // namespace corvela
