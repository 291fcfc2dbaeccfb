/*
 * Follows a speaker's name from the tag through the rename alert into the caption model, on a full
 * engine with gated recognizers. Tests commit lines to numbered slots, write voice guesses or
 * hints into the model by hand, and point the tag at a slot with showTag. The tag then opens its
 * alert, and submitting it renames a speaker or a single line, asks about merging two speakers, or
 * offers to remember a voice. While the alert is open in one of these states the captions are
 * held, and many checks make sure that this hold ends.
 */
#include "captions/screens/RenameAlert.h"
#include "captions/screens/SpeakerTag.h"

#include "audio/AudioInputDevice.h"
#include "languages/L10n.h"
#include "platform/sound/FakeSoundServer.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "session/live/CaptionControl.h"
#include "session/live/SessionControl.h"
#include "session/speakers/SpeakerControl.h"
#include "session/speakers/VoiceControl.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "TempHome.h"
#include "TestModels.h"
#include "WaitUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;

// Naming the live captions' speakers, from a speaker's tag and from a line, on a whole
// controller in a temporary home, without the QML.
class SpeakerNaming : public ::testing::Test {
protected:
    // The sound server is taken out of services before services is moved into the engine, and the
    // tag gets the engine last. The static cast relies on the temporary home supplying a
    // FakeSoundServer.
    void SetUp() override {
        Services services = home.services();
        services.recognizers = recognizers;
        AudioInputDevice::useServer(
            std::static_pointer_cast<FakeSoundServer>(services.soundServer));
        engine = std::make_unique<Engine>(std::move(services));
        tag.setEngine(engine.get());
    }
    void TearDown() override {
        // The fixture's members outlive TearDown, so the recognizers are released while the engine
        // still exists.
        recognizers->releaseAll();
        AudioInputDevice::useServer(nullptr);
    }
    CaptionControl& captions() { return engine->captions(); }
    const CaptionModel& model() { return captions().captions(); }
    // Returns the line's id, which is also the key into the model's speakers map. The tests use 0
    // for "no line".
    int commit(const QString& text, int slot) {
        return captions().commitLine(text, slot, std::nullopt, 0, true, std::nullopt);
    }
    void edit(const std::function<void(CaptionModel&)>& change) { captions().editCaptions(change); }
    // Looks for the prompt hold alone, so other reasons for holding the captions do not count.
    bool held() { return captions().captionHolds().contains(CaptionHold::prompt); }
    // The tag as the overlay shows it before the line `line` of `slot`.
    void showTag(int slot, int line) {
        // A merged slot is shown under the number of its root. If the root has no display number
        // yet, the slot number of the root itself is used.
        const int root = engine->speakers().root(slot);
        tag.setSpeaker(slot);
        tag.setNumber(model().displayNumbers.contains(root) ? model().displayNumbers.at(root)
                                                            : root);
        tag.setName(model().speakerName(slot));
        tag.setLine(line);
    }
    // Gives the text a user would read: the label where an offer has one, otherwise the bare name.
    QStringList offerNames(const RenameAlert& alert) {
        QStringList names;
        for (const auto& offer : alert.currentOffers()) {
            names.append(offer.label.value_or(offer.name));
        }
        return names;
    }

    // Members are destroyed in reverse order: the tag goes before the engine it points to, and the
    // home with its folders goes last.
    test::TempHome home;
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    std::unique_ptr<Engine> engine;
    SpeakerTag tag;
};

TEST(SpeakerTagRules, ColoursFollowTheNumberAndDefaultNamesAreSAndDigits) {
    const auto& palette = SpeakerTag::speakerPalette();
    ASSERT_EQ(palette.size(), 8u);
    EXPECT_EQ(SpeakerTag::paletteColor(1), palette[0]);
    EXPECT_EQ(SpeakerTag::paletteColor(8), palette[7]);
    // Numbers start at 1 and wrap after eight, so 9 takes entry 0 and 10 takes entry 1. Going the
    // other way, 0 wraps to entry 7.
    EXPECT_EQ(SpeakerTag::paletteColor(9), palette[0]) << "the ninth speaker is blue again";
    EXPECT_EQ(SpeakerTag::paletteColor(10), palette[1]);
    EXPECT_EQ(SpeakerTag::paletteColor(0), palette[7]) << "no number below 1 reads outside";
    // A set drops equal colours, so a size of 8 means that no two speakers among the first eight
    // look alike.
    EXPECT_EQ(
        std::set<QRgb>({palette[0].rgb(), palette[1].rgb(), palette[2].rgb(), palette[3].rgb(),
                        palette[4].rgb(), palette[5].rgb(), palette[6].rgb(), palette[7].rgb()})
            .size(),
        8u);

    struct Case {
        const char* name;
        bool isDefault;
    };
    // The whole string has to match: a capital S and at least one digit, with nothing before or
    // after. "S2 " fails on its trailing blank alone.
    for (const Case c : {Case{"S1", true}, Case{"S12", true}, Case{"S", false}, Case{"Sam", false},
                         Case{"S2 ", false}, Case{"s2", false}, Case{"XS2", false}}) {
        EXPECT_EQ(SpeakerTag::isDefaultName(QString::fromLatin1(c.name)), c.isDefault) << c.name;
    }
}

TEST_F(SpeakerNaming, TheTagShowsTheVoicesGuessAndOpensTheRenameWithIt) {
    const int line = commit(QStringLiteral("hello"), 2);
    // Written straight into the model, since no voice model runs here to produce a guess.
    edit([](CaptionModel& m) { m.voiceGuess[2] = QStringLiteral("Ann"); });
    showTag(2, line);
    // Default names count speakers as they appear, not slots: slot 2 is the only one that has
    // spoken, so it is S1.
    ASSERT_EQ(tag.name(), "S1");
    EXPECT_EQ(tag.text(), "S1 · Ann?");
    EXPECT_EQ(tag.accessibleValue(), "may be Ann, unconfirmed");
    EXPECT_EQ(tag.voiceText(), "Yes, Ann (voice match)");

    tag.startRename();
    RenameAlert& alert = *tag.alert();
    EXPECT_TRUE(alert.renaming());
    EXPECT_EQ(alert.newName(), "Ann");
    EXPECT_TRUE(held()) << "the captions wait while the popover shows";
    EXPECT_FALSE(alert.onlyThisLine()) << "a default name: the whole speaker is named";
    alert.setRenaming(false);
    EXPECT_FALSE(held());

    // The menu's second item takes the guess at once.
    tag.acceptVoice();
    EXPECT_EQ(model().speakerName(2), "Ann");
    // Accepting uses the guess up, so the tag has nothing left to ask about this speaker.
    EXPECT_FALSE(model().voiceGuess.contains(2));
}

TEST_F(SpeakerNaming, TheRenameOpensEmptyForADefaultNameAndWithAGivenOne) {
    const int line = commit(QStringLiteral("hello"), 3);
    showTag(3, line);
    EXPECT_EQ(tag.text(), "S1");
    EXPECT_EQ(tag.accessibleValue(), "");
    EXPECT_EQ(tag.voiceText(), "") << "neither guess nor hint: no second item";
    EXPECT_TRUE(tag.mergeSlots().empty()) << "no other speaker: no submenu";
    tag.startRename();
    EXPECT_EQ(tag.alert()->newName(), "");
    EXPECT_FALSE(tag.alert()->named());
    tag.alert()->setRenaming(false);

    // showTag has to run again after the rename, because the tag keeps the name it was given and
    // does not read it from the model.
    engine->speakers().renameSpeaker(3, QStringLiteral("Carla"));
    showTag(3, line);
    tag.startRename();
    EXPECT_EQ(tag.alert()->newName(), "Carla");
    EXPECT_TRUE(tag.alert()->named());
    EXPECT_TRUE(tag.alert()->onlyThisLine()) << "a named speaker from a line";
    tag.alert()->setRenaming(false);

    // Without a line the checkbox starts off.
    tag.setLine(0);
    // The speaker is still named Carla here, so the missing line is what turns the checkbox off.
    tag.startRename();
    EXPECT_FALSE(tag.alert()->onlyThisLine());
    tag.alert()->setRenaming(false);
}

TEST_F(SpeakerNaming, AHintShowsItsSimilarityWithTwoDecimalsAndTheMergeListLeavesOutAliases) {
    const int line = commit(QStringLiteral("one"), 1);
    commit(QStringLiteral("two"), 2);
    commit(QStringLiteral("three"), 4);
    edit([](CaptionModel& m) {
        // 0.734 is shown as 0.73. Unlike a guess, a hint is too weak for the tag and appears only
        // in the menu text.
        m.voiceHint[1] = CaptionModel::VoiceHint{QStringLiteral("Bo"), 0.734F};
    });
    showTag(1, line);
    EXPECT_EQ(tag.voiceText(), "Sounds a bit like Bo (similarity 0.73), that's them");
    EXPECT_EQ(tag.text(), "S1") << "a hint is not shown on the tag";
    // The slot that the tag itself shows is left out, which leaves 2 and 4.
    EXPECT_EQ(tag.mergeSlots(), (std::vector<int>{2, 4}));

    // Speaker 2 merged into 1 is the tag's own speaker now.
    engine->speakers().mergeSpeakers(2, 1);
    EXPECT_EQ(tag.mergeSlots(), (std::vector<int>{4}));
    const QVariantList targets = tag.mergeTargets();
    ASSERT_EQ(targets.size(), 1);
    // Slot 4 was the third to speak and keeps its number after slot 2 is merged away, so the names
    // do not shift under the user.
    EXPECT_EQ(targets[0].toMap().value("name").toString(), "S3");

    // With no guess present, accepting takes the hint's name.
    tag.acceptVoice();
    EXPECT_EQ(model().speakerName(1), "Bo");
}

TEST_F(SpeakerNaming, AcceptingANameAnotherSpeakerHasAsksWhetherTheyAreOnePerson) {
    const int line = commit(QStringLiteral("one"), 1);
    commit(QStringLiteral("two"), 2);
    // A second line for slot 2 makes the total after the merge 1 + 2 = 3.
    commit(QStringLiteral("three"), 2);
    engine->speakers().renameSpeaker(2, QStringLiteral("Dana"));
    showTag(1, line);
    tag.acceptName(QStringLiteral("Dana"));
    EXPECT_EQ(model().speakerName(1), "S1") << "the tag's speaker keeps its name";
    RenameAlert& alert = *tag.alert();
    // The clash is reported by slot: 2 is the speaker already called Dana, and the merge would go
    // into it.
    ASSERT_EQ(alert.mergeInto(), 2);
    EXPECT_TRUE(held());
    EXPECT_EQ(alert.questionTitle(), "Are S1 and Dana the same person?");
    // S1 has a single line, so the button uses the singular wording; with more lines it gives
    // their number.
    EXPECT_EQ(alert.mergeAllText(), "Same person: merge the line");
    EXPECT_EQ(alert.questionMessage(),
              "The one line of S1 goes under Dana, and it cannot be separated again afterwards. "
              "If they are two people, choose Sort by voice: their lines are divided by voice "
              "and kept apart from then on.");
    // The alert stays open while the language changes: its texts are built on each call. English
    // is set again because the other checks compare English texts.
    L10n::setLang(QStringLiteral("zh"));
    const QString zhButton = alert.mergeAllText();
    const QString zhMessage = alert.questionMessage();
    L10n::setLang(QStringLiteral("en"));
    EXPECT_EQ(zhButton, "是同一个人，合并这一句");
    EXPECT_TRUE(zhMessage.startsWith(QStringLiteral("「S1」名下的这一句会归到「Dana」名下，")))
        << zhMessage.toStdString();

    alert.mergeAll();
    EXPECT_FALSE(alert.asking());
    EXPECT_FALSE(held());
    EXPECT_EQ(model().speakerName(1), "Dana");
    // Counted on the surviving slot, which shows that the line moved there and not only that slot
    // 1 now reads Dana.
    EXPECT_EQ(engine->speakers().lineCount(2), 3);
}

TEST_F(SpeakerNaming, TheOffersComeFromTheVoiceAndSuggestionsUntilTheUserTypes) {
    engine->services().settings->setValue("userName", QStringLiteral("Me"));
    VoiceControl& voices = engine->voices();
    // The order matters, as the last name remembered counts as the newest: Di, Cy, Bo, Ann, Eve.
    for (const char* name : {"Eve", "Ann", "Bo", "Cy", "Di"}) {
        voices.rememberSpeakerName(QString::fromLatin1(name), std::nullopt);
    }
    const int line = commit(QStringLiteral("one"), 1);
    commit(QStringLiteral("two"), 2);
    engine->speakers().renameSpeaker(2, QStringLiteral("Zoë"));
    // Slot 1 gets both a guess and a hint, so that the offers have to choose between them.
    edit([](CaptionModel& m) {
        m.voiceGuess[1] = QStringLiteral("Bo");
        m.voiceHint[1] = CaptionModel::VoiceHint{QStringLiteral("Cy"), 0.5F};
    });
    showTag(1, line);
    RenameAlert& alert = *tag.alert();
    tag.startRename();
    // The user first, then the project's names, newest first, without the guess; three.
    EXPECT_EQ(alert.suggestions(), (QStringList{"Me", "Di", "Cy"}));
    EXPECT_EQ(alert.known().first(), "Zoë") << "the other speakers' names come first";
    EXPECT_FALSE(alert.known().contains("S1"));
    // The guess wins over the hint; a suggestion equal to either is not offered twice.
    EXPECT_EQ(offerNames(alert), (QStringList{"Yes, Bo (voice match)", "Me", "Di"}));

    // Only blanks: still untyped.
    alert.setNewName(QStringLiteral("  \t"));
    EXPECT_EQ(alert.typedName(), std::nullopt);
    EXPECT_EQ(offerNames(alert).first(), "Yes, Bo (voice match)");
    // Typing: the known names that fit.
    alert.setNewName(QStringLiteral("e"));
    EXPECT_EQ(alert.typedName(), "e");
    for (const auto& offer : alert.currentOffers()) {
        // Offers found by typing are plain names; the voice wording belongs to the untyped state.
        EXPECT_FALSE(offer.label.has_value());
    }
    EXPECT_LE(alert.currentOffers().size(), 6u);
    EXPECT_TRUE(offerNames(alert).contains("Eve"));
    alert.setRenaming(false);

    // A hint alone: its name and similarity.
    edit([](CaptionModel& m) { m.voiceGuess.erase(1); });
    tag.startRename();
    EXPECT_EQ(offerNames(alert), (QStringList{"A bit like Cy (similarity 0.50)", "Me", "Di"}));
    alert.setRenaming(false);
}

TEST_F(SpeakerNaming, OkAppliesTheChoiceOrTheKnownSpellingOrTheTextAsTyped) {
    VoiceControl& voices = engine->voices();
    // Éva and eva differ only in accent and case, which makes "EVA" ambiguous, while Jose stands
    // alone.
    for (const char* name : {"Jose", "Éva", "eva"}) {
        voices.rememberSpeakerName(QString::fromUtf8(name), std::nullopt);
    }
    const int line = commit(QStringLiteral("one"), 1);
    showTag(1, line);
    RenameAlert& alert = *tag.alert();

    struct Case {
        const char* name;
        const char* typed;
        const char* applied;
    };
    // " josé " matches Jose and takes its known spelling. " EVA " matches two names, so neither is
    // preferred and the typed text is kept without its blanks.
    for (const Case c : {Case{"one known name ignoring accents and case", " josé ", "Jose"},
                         Case{"two such names: as typed, trimmed", " EVA ", "EVA"},
                         Case{"unknown", "Quinn\t", "Quinn"}}) {
        SCOPED_TRACE(c.name);
        tag.startRename();
        alert.setNewName(QString::fromUtf8(c.typed));
        alert.submit();
        EXPECT_FALSE(alert.renaming());
        EXPECT_EQ(model().speakerName(1), QString::fromUtf8(c.applied));
        // An empty name takes the speaker back to its default, so each round starts unnamed and
        // cannot pass on the result of the one before.
        engine->speakers().renameSpeaker(1, QString());
    }

    // An arrow-key choice applies the offer; one past the shrunken offers applies the text.
    tag.startRename();
    alert.setNewName(QStringLiteral("Jo"));
    ASSERT_FALSE(alert.currentOffers().empty());
    // Typing "Jo" without a choice would match no whole name, so getting Jose shows that the
    // chosen offer was applied.
    alert.offers()->setChosen(0);
    alert.submit();
    EXPECT_EQ(model().speakerName(1), "Jose");
    engine->speakers().renameSpeaker(1, QString());
    tag.startRename();
    alert.setNewName(QStringLiteral("Zed"));
    // Index 3 stands for a choice made while the list was longer; submitting has to check it
    // against the current offers before using it.
    alert.offers()->setChosen(3);
    alert.submit();
    EXPECT_EQ(model().speakerName(1), "Zed");
}

TEST_F(SpeakerNaming, AnEmptyNameUnnamesTheWholeSpeakerAndOnlyThisLineRelabelsOneLine) {
    const int first = commit(QStringLiteral("one"), 1);
    const int second = commit(QStringLiteral("two"), 1);
    engine->speakers().renameSpeaker(1, QStringLiteral("Gil"));

    // From a line, the checkbox on: only that line goes to the new name.
    RenameAlert lineAlert;
    lineAlert.setEngine(engine.get());
    lineAlert.setSpeaker(1);
    lineAlert.setLine(second);
    lineAlert.setNamed(true);
    lineAlert.open(QString());
    ASSERT_TRUE(lineAlert.onlyThisLine());
    EXPECT_EQ(lineAlert.explanationText(),
              "The other lines of Gil stay as they are. This line's voice is noted, and what "
              "this person says next goes under the new name.");
    lineAlert.setNewName(QStringLiteral("Hana"));
    lineAlert.submit();
    // The slot is looked up through the line, because relabelling moves this one line to another
    // slot while slot 1 stays Gil.
    EXPECT_EQ(model().speakerName(model().speakers.at(second)), "Hana");
    EXPECT_EQ(model().speakerName(model().speakers.at(first)), "Gil");
    EXPECT_FALSE(lineAlert.offering()) << "no voice offer outside a running session";
    EXPECT_FALSE(held());

    // The checkbox on and an empty field: the whole speaker loses its name.
    lineAlert.setLine(first);
    // The second line has gone to Hana, so the first one, still Gil's, is used now.
    lineAlert.open(QString());
    ASSERT_TRUE(lineAlert.onlyThisLine());
    lineAlert.submit();
    // An empty name overrides the checkbox: there is no new name to give one line, so slot 1 as a
    // whole returns to S1.
    EXPECT_EQ(model().speakerName(1), "S1");
    EXPECT_FALSE(lineAlert.offering());
}

TEST_F(SpeakerNaming, AClashTheControllerCannotSettleAsksAndSortingApartKeepsThemApart) {
    const int line = commit(QStringLiteral("one"), 1);
    engine->speakers().renameSpeaker(1, QStringLiteral("Ida"));
    const int other = commit(QStringLiteral("two"), 3);
    commit(QStringLiteral("three"), 3);
    // Speaker 3's voice is nothing like Ida's: the controller cannot decide.
    SpeakerSplitter& splitter = engine->speakers().splitter();
    // The two voices are vectors at right angles, (1,0,0,0) and (0,0,1,0), with a dot product of
    // 0. The line from slot 3 carries the same vector as that slot's profile, so both point away
    // from Ida.
    splitter.profiles[1] = {.sum = {1, 0, 0, 0}, .lines = 5, .seconds = 20};
    splitter.lineVoices[other] = {3, {0, 0, 1, 0}, 4.0};
    splitter.profiles[3] = {.sum = {0, 0, 1, 0}, .lines = 1, .seconds = 4};

    showTag(3, 0);
    RenameAlert& alert = *tag.alert();
    tag.startRename();
    alert.setNewName(QStringLiteral("Ida"));
    alert.submit();
    ASSERT_EQ(alert.mergeInto(), 1);
    // Slot 3 was the second to speak, hence S2. The name has to stay until the question is
    // answered.
    EXPECT_EQ(model().speakerName(3), "S2") << "not renamed directly";
    EXPECT_EQ(alert.questionTitle(), "Are S2 and Ida the same person?");
    // Slot 3 holds two lines, and the count covers only what would be moved, not Ida's own line.
    EXPECT_EQ(alert.mergeAllText(), "Same person: merge all 2 lines");
    EXPECT_FALSE(alert.offering()) << "no voice offer follows a clash";

    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(alert.sortApartText(), "是两个人，按声音分开");
    L10n::setLang(QStringLiteral("en"));
    EXPECT_EQ(alert.sortApartText(), "Two people: sort by voice");
    alert.sortApart();
    EXPECT_FALSE(alert.asking());
    EXPECT_FALSE(held());
    // Merging would have made slot 1 the root of slot 3, so a different root shows that the two
    // are still separate speakers.
    EXPECT_NE(engine->speakers().root(3), 1) << "kept apart, not merged";
    EXPECT_EQ(model().speakerName(model().speakers.at(line)), "Ida");
}

TEST_F(SpeakerNaming, ANewNameInASessionOffersToRememberTheVoiceAndTheHoldLastsIntoIt) {
    // Model file and setting are in place before applySpeakerSettings starts the load, and the
    // tagger is checked only after that task has ended.
    pelnor::test::install_test_model("sortformer-tiny.onnx",
                                     ModelStore::sortformerPath().toStdString());
    engine->services().settings->setValue("voiceprints", true);
    engine->speakers().applySpeakerSettings();
    ASSERT_TRUE(waitUntil([&] { return !engine->speakers().loadTask().running(); }));
    ASSERT_TRUE(engine->speakers().speakerTagger());
    // Voice offers are made only in a running session, so it is marked active without starting a
    // real one.
    engine->session().setEventActive(true);

    const int line = commit(QStringLiteral("one"), 1);
    commit(QStringLiteral("two"), 2);
    engine->speakers().renameSpeaker(2, QStringLiteral("Kim"));
    showTag(1, line);
    RenameAlert& alert = *tag.alert();

    tag.startRename();
    alert.setNewName(QStringLiteral("Lea"));
    alert.submit();
    ASSERT_TRUE(alert.offering());
    // The popover has closed and the offer has opened within submit, and the captions must not
    // move on between the two.
    EXPECT_TRUE(held()) << "held from the popover straight into the offer";
    EXPECT_EQ(alert.voiceTitle(), "Remember Lea's voice?");
    // Compares two truth values: the download size has to be mentioned exactly when the voice
    // model is not installed, so the test holds on either kind of machine.
    EXPECT_EQ(alert.voiceMessage().contains("~28 MB"), !ModelStore::voiceModelInstalled());
    alert.notNow();
    EXPECT_FALSE(alert.offering());
    EXPECT_FALSE(held());

    // A name some speaker has already: no offer.
    tag.startRename();
    // Without its trailing blank this is the name slot 1 already has, so nothing new is learnt
    // about whose voice it is.
    alert.setNewName(QStringLiteral("Lea "));
    alert.submit();
    EXPECT_EQ(model().speakerName(1), "Lea");
    EXPECT_FALSE(alert.offering());
    EXPECT_FALSE(held());

    tag.startRename();
    alert.setNewName(QStringLiteral("Mo"));
    alert.submit();
    ASSERT_TRUE(alert.offering());
    alert.remember();
    EXPECT_FALSE(alert.offering());
    EXPECT_FALSE(held());
    // Remembering leaves an enrolment waiting under the speaker's slot, 1, with the new name; the
    // voice itself is not stored at this point.
    ASSERT_EQ(engine->voices().pendingVoiceEnrollments().count(1), 1u);
    EXPECT_EQ(engine->voices().pendingVoiceEnrollments().at(1), "Mo");
    engine->session().setEventActive(false);
}

TEST_F(SpeakerNaming, AnAlertLeavingTheScreenReleasesTheHold) {
    commit(QStringLiteral("one"), 1);
    {
        // The inner scope destroys the alert while it is still open, with no submit or cancel, so
        // only its destruction can end the hold.
        RenameAlert alert;
        alert.setEngine(engine.get());
        alert.setSpeaker(1);
        alert.open(QStringLiteral("x"));
        ASSERT_TRUE(held());
    }
    EXPECT_FALSE(held());
}

} // namespace
} // namespace corvela
