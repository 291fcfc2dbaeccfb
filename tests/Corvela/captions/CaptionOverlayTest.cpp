/*
 * Drives the caption overlay card without its QML and checks what it does on a real engine with a
 * fake sound server and test recognizers. Scroll reports, clicks and drags go into the overlay;
 * the tests read back its state and the holds it sets in the engine's caption control, where a
 * reading or selecting hold freezes the displayed lines. Lines committed meanwhile are kept and
 * show once the hold goes. Sessions, settings and the recognizer choice are changed through the
 * engine, and the overlay has to follow them. Each test builds its own engine, with the overlay
 * attached last.
 */
#include "captions/screens/CaptionOverlay.h"

#include "audio/AudioInputDevice.h"
#include "languages/L10n.h"
#include "platform/sound/FakeSoundServer.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "session/live/RecognizerControl.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;

const SoundServer::Source kMicrophone{1, "usb", "USB Microphone", 16'000, 1, false};

// The overlay's card on a whole controller in a temporary home, without its QML: the list's
// scrolling is reported to it as the QML reports it.
class CaptionOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings and both fakes have to be in place before the services are moved into the
        // engine below; the local is not to be used after that.
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        services.recognizers = recognizers;
        services.soundServer = sound;
        sound->setSources({kMicrophone});
        // This is set through a static call and would outlast the test, so TearDown sets it back
        // to null.
        AudioInputDevice::useServer(sound);
        owned = std::make_unique<Engine>(std::move(services));
        owned->applyAiSettings();
        overlay.setEngine(owned.get());
    }
    void TearDown() override {
        // The engine and the overlay are fixture members, so they still exist here and are
        // destroyed only after TearDown returns.
        recognizers->releaseAll();
        AudioInputDevice::useServer(nullptr);
    }
    CaptionControl& captions() { return engine().captions(); }
    Engine& engine() { return *owned; }
    bool reading() { return captions().captionHolds().contains(CaptionHold::reading); }
    bool selecting() { return captions().captionHolds().contains(CaptionHold::selecting); }
    // Commits a line straight to the caption control with a speaker number, which copying and
    // renaming need; commit() below sends a final transcript event, which names no speaker.
    void commitBy(const QString& text, int speaker) {
        captions().commitLine(text, speaker, std::nullopt, 0, true, std::nullopt);
    }
    // An absent set reads as an empty one here, so a test that must tell "picking, with nothing
    // picked" from "not picking" has to ask picking() as well.
    std::set<int> picked() const { return overlay.picked().value_or(std::set<int>{}); }
    void commit(const QString& text) {
        captions().handleTranscriptEvent(TranscriptEvent{TranscriptEvent::Final{text}});
    }

    test::TempHome home;
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    std::unique_ptr<Engine> owned;
    // Declared after the engine so that it is destroyed first: it was given a plain pointer to the
    // engine and has to release its holds there.
    CaptionOverlay overlay;
};

TEST_F(CaptionOverlayTest, AUserScrollAwayFromTheEndHoldsTheLinesUntilTheEndOrLatest) {
    QSignalSpy following(&overlay, &CaptionOverlay::followingChanged);
    QSignalSpy scrolls(&overlay, &CaptionOverlay::scrollToNewest);
    commit(QStringLiteral("one"));
    EXPECT_EQ(scrolls.count(), 1) << "a new line while following shows the newest";

    // Content grown past the view by the program's scroll: at the bottom test's edge only.
    overlay.scrolled(0, 100, 124);
    EXPECT_TRUE(overlay.atBottom());
    // With offset 0, view 100 and content 124, 24 points lay below the view, which still counts as
    // the bottom; content of 125 leaves 25, which does not.
    overlay.scrolled(0, 100, 125);
    EXPECT_FALSE(overlay.atBottom());
    EXPECT_TRUE(overlay.following()) << "not the user's scroll";
    // 125 - 100 - 25 = 0 puts the view exactly at the end, so the drag that follows starts from
    // the bottom and crosses the edge.
    overlay.scrolled(25, 100, 125);

    // The user drags 25 points up from the end: following stops during the gesture.
    overlay.setUserScrolling(true);
    // These are the same numbers that left following on above. The user-scrolling flag alone makes
    // the difference.
    overlay.scrolled(0, 100, 125);
    EXPECT_FALSE(overlay.following());
    EXPECT_TRUE(reading());
    EXPECT_EQ(following.count(), 1);
    overlay.setUserScrolling(false);
    EXPECT_FALSE(overlay.following());

    // New lines leave the shown ones (and the view) where they are.
    const auto shown = captions().displayedLines();
    scrolls.clear();
    commit(QStringLiteral("two"));
    // `shown` is a copy taken before the commit, so this compares the list with its earlier
    // content and not with itself.
    EXPECT_EQ(captions().displayedLines(), shown);
    EXPECT_EQ(scrolls.count(), 0);

    // Back within 24 points of the end: following again, the held lines go.
    overlay.setUserScrolling(true);
    // 125 - 100 - 2 leaves 23 points, inside the limit, so following resumes while the gesture is
    // still going on.
    overlay.scrolled(2, 100, 125);
    EXPECT_TRUE(overlay.following());
    EXPECT_FALSE(reading());
    // "two" was committed during the hold; releasing the hold is what brings it into the displayed
    // lines.
    EXPECT_EQ(captions().displayedLines().back().text, "two");
    EXPECT_GE(scrolls.count(), 1);
    overlay.setUserScrolling(false);

    // Away again, then "Latest".
    overlay.setUserScrolling(true);
    overlay.scrolled(0, 100, 200);
    overlay.setUserScrolling(false);
    ASSERT_TRUE(reading());
    overlay.showLatest();
    EXPECT_TRUE(overlay.following());
    EXPECT_FALSE(reading());
}

TEST_F(CaptionOverlayTest, AScrollComingToRestAwayFromTheEndStopsFollowing) {
    // New lines pushed the end out of view while the user was not scrolling.
    overlay.scrolled(0, 100, 300);
    ASSERT_FALSE(overlay.atBottom());
    ASSERT_TRUE(overlay.following());
    // A short user scroll that never crosses the edge, coming to rest there.
    overlay.setUserScrolling(true);
    overlay.scrolled(10, 100, 300);
    // 190 points remain (300 - 100 - 10) and the view was already away from the bottom, so this
    // move crosses no edge. Following is decided only when the gesture ends.
    EXPECT_TRUE(overlay.following());
    overlay.setUserScrolling(false);
    EXPECT_FALSE(overlay.following());
    EXPECT_TRUE(reading());
}

TEST_F(CaptionOverlayTest, ASessionStartingOrEndingOrTheCardClosingFollowsAgain) {
    // Scrolls away as a user and checks the hold. An ASSERT inside a lambda leaves only the
    // lambda, so after a failure here the test body still runs on.
    auto away = [&] {
        overlay.setUserScrolling(true);
        overlay.scrolled(0, 100, 500);
        overlay.setUserScrolling(false);
        ASSERT_FALSE(overlay.following());
        ASSERT_TRUE(reading());
        // Brings the end back into view outside a gesture (500 - 100 - 400 = 0), so that the next
        // call starts from the bottom again.
        overlay.scrolled(400, 100, 500);
    };
    away();
    engine().session().setEventActive(true);
    EXPECT_TRUE(overlay.following());
    EXPECT_FALSE(reading());

    away();
    engine().session().setEventActive(false);
    EXPECT_TRUE(overlay.following());
    EXPECT_FALSE(reading());

    away();
    overlay.leave();
    EXPECT_FALSE(reading());

    {
        // Both cards share the engine's caption control, where the hold is kept. The scope
        // destroys this card while the engine lives on, so its destruction has to release the hold
        // or the captions would stay frozen.
        CaptionOverlay second;
        second.setEngine(&engine());
        second.setUserScrolling(true);
        second.scrolled(0, 100, 500);
        ASSERT_TRUE(reading());
    }
    EXPECT_FALSE(reading()) << "a card that goes leaves no hold";
}

TEST_F(CaptionOverlayTest, SizesFollowTheCaptionSizeAndTextsTheInterfaceLanguage) {
    EXPECT_EQ(overlay.fontSize(), 22);
    EXPECT_EQ(overlay.cardOpacity(), 0.6);
    // The tag is 0.55 of the caption size and the original 0.7: a size of 22 gives 12.1 and 15.4.
    EXPECT_DOUBLE_EQ(overlay.tagSize(), 12.1);
    EXPECT_DOUBLE_EQ(overlay.originalSize(), 15.4);

    QSignalSpy sizes(&overlay, &CaptionOverlay::fontSizeChanged);
    engine().services().settings->setValue("captionFontSize", 10.0);
    EXPECT_EQ(sizes.count(), 1);
    // At 10 the ratios would give 5.5 for the tag and 7 for the original, so the values here are
    // lower limits: 10, 12, 11 and 13.
    EXPECT_EQ(overlay.tagSize(), 10);
    EXPECT_EQ(overlay.statusSize(), 12);
    EXPECT_EQ(overlay.originalSize(), 11);
    EXPECT_EQ(overlay.bannerSize(), 13);
    engine().services().settings->setValue("captionFontSize", 40.0);
    // At 40 the ratios are above the limits again: 0.55 gives 22, 0.6 gives 24, 0.7 gives 28 and
    // 0.65 gives 26.
    EXPECT_EQ(overlay.tagSize(), 22);
    EXPECT_EQ(overlay.statusSize(), 24);
    EXPECT_EQ(overlay.originalSize(), 28);
    EXPECT_EQ(overlay.bannerSize(), 26);

    struct Case {
        int backlog;
        const char* wide;
        const char* number;
    };
    // A backlog of 0 or 1 shows nothing in either form; from 2 on the flag chooses between the
    // worded text and the bare number.
    for (const Case& c : {Case{0, "", ""}, Case{1, "", ""}, Case{2, "queued 2", "2"},
                          Case{37, "queued 37", "37"}}) {
        EXPECT_EQ(CaptionOverlay::backlogFor(c.backlog, true), c.wide) << c.backlog;
        EXPECT_EQ(CaptionOverlay::backlogFor(c.backlog, false), c.number) << c.backlog;
    }

    EXPECT_EQ(overlay.latestText(), "Latest");
    QSignalSpy texts(&overlay, &CaptionOverlay::textsChanged);
    engine().services().settings->setValue("defaultLanguage", QStringLiteral("zh"));
    engine().applyAiSettings();
    EXPECT_GE(texts.count(), 1);
    EXPECT_EQ(overlay.latestText(), "最新");
    EXPECT_EQ(overlay.waitingText(), "等待音频…");
    // The function is static and takes no language, so its wording follows the interface language
    // in force at the call.
    EXPECT_EQ(CaptionOverlay::backlogFor(3, true), "排队 3");
}

TEST_F(CaptionOverlayTest, ThePausedStateIsTheSessions) {
    QSignalSpy paused(&overlay, &CaptionOverlay::pausedForEndingChanged);
    QSignalSpy ends(&overlay, &CaptionOverlay::endRequested);
    EXPECT_FALSE(overlay.pausedForEnding());
    engine().session().setEventActive(true);
    engine().pauseForEnding();
    EXPECT_TRUE(overlay.pausedForEnding());
    EXPECT_EQ(paused.count(), 1);
    // The card only emits a request for the dialog. Pausing and resuming are the engine's calls,
    // on both sides of this one.
    overlay.showEndDialog();
    EXPECT_EQ(ends.count(), 1);
    engine().resumeFromEnding();
    EXPECT_FALSE(overlay.pausedForEnding());
}

TEST_F(CaptionOverlayTest, ClicksAndCtrlAPickLinesThatCopyAsTheirSpeakersAndTranslations) {
    commitBy(QStringLiteral("hello all"), 1);
    commitBy(QStringLiteral("guten Tag"), 2);
    captions().statusLine(QStringLiteral("状态 / A status"));
    commitBy(QStringLiteral("thanks"), 1);
    // Translations are set by line id and not by row, as a line's row changes when older lines
    // leave the list.
    const int translated = captions().displayedLines()[1].id;
    captions().editCaptions(
        [&](CaptionModel& model) { model.setTranslation(translated, QStringLiteral("good day")); });
    engine().renameSpeaker(1, QStringLiteral("Ana"));
    QSignalSpy changes(&overlay, &CaptionOverlay::pickedChanged);

    // The second argument extends a run from the last picked line, the third starts picking at a
    // line. With neither, a click counts only once picking is on.
    overlay.clickRow(0, false, false);
    EXPECT_FALSE(overlay.picking()) << "a plain click while not picking";
    overlay.clickRow(2, true, false);
    EXPECT_FALSE(overlay.picking()) << "a status line";
    overlay.clickRow(3, false, true);
    ASSERT_TRUE(overlay.picking());
    EXPECT_TRUE(selecting());
    EXPECT_EQ(overlay.pickedCount(), 1);
    EXPECT_TRUE(overlay.rows()->data(overlay.rows()->index(3), CaptionRows::PickedRole).toBool());
    // The run goes backwards from row 3 to row 0 and takes rows 0, 1 and 3; row 2 is the status
    // line.
    overlay.clickRow(0, true, false);
    EXPECT_EQ(overlay.pickedCount(), 3) << "the run from the picked line, the status line left out";
    // While picking, a plain click toggles its line: row 3 was picked, so it drops out and rows 0
    // and 1 remain.
    overlay.clickRow(3, false, false);
    EXPECT_EQ(overlay.pickedCount(), 2);
    EXPECT_FALSE(overlay.rows()->data(overlay.rows()->index(3), CaptionRows::PickedRole).toBool());

    // New lines while picking neither show nor scroll.
    QSignalSpy scrolls(&overlay, &CaptionOverlay::scrollToNewest);
    commitBy(QStringLiteral("late"), 2);
    // Four lines, not five: the selecting hold keeps "late" out until the copy ends the picking.
    EXPECT_EQ(captions().displayedLines().size(), 4u);
    EXPECT_EQ(scrolls.count(), 0);

    // Copies rows 0 and 1 in list order. Speaker 1 appears under the new name, speaker 2 under the
    // default "S2", and the translation gets an indented line of its own below the words. There is
    // no line feed at the end, and copying also ends the picking.
    overlay.copyPicked();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Ana: hello all\nS2: guten Tag\n  \u2192 good day"));
    EXPECT_FALSE(overlay.picking());
    EXPECT_FALSE(selecting());
    EXPECT_EQ(captions().displayedLines().back().text, "late");

    // Ctrl+A takes every committed line shown; Ctrl+C with nothing picked does nothing.
    overlay.selectAll();
    // Five rows are shown now, with "late" at row 4; without the status line at row 2 that makes
    // four.
    EXPECT_EQ(overlay.pickedCount(), 4);
    overlay.clickRow(0, false, false);
    overlay.clickRow(1, false, false);
    overlay.clickRow(3, false, false);
    overlay.clickRow(4, false, false);
    ASSERT_TRUE(overlay.picking());
    // Taking out the last line does not end picking. Picking with an empty set is a state of its
    // own, and the copy key has to respect it.
    ASSERT_EQ(overlay.pickedCount(), 0);
    // A known text on the clipboard makes an unwanted copy visible, even a copy of an empty
    // string.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    overlay.copyKey();
    EXPECT_TRUE(overlay.picking());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    overlay.cancelPicking();
    EXPECT_FALSE(overlay.picking());
    EXPECT_FALSE(selecting());
    // The picking changed ten times above: three clicks, the copy, Ctrl+A, four clicks and the
    // cancel. The bound is looser, so the test does not demand one signal for each.
    EXPECT_GE(changes.count(), 8);
}

TEST_F(CaptionOverlayTest, ADragAddsARunToWhatWasPickedBeforeIt) {
    for (int i = 0; i < 7; ++i) {
        // Makes "line A" to "line G" at rows 0 to 6, all by one speaker and all pickable.
        commitBy(QStringLiteral("line %1").arg(QChar(u'A' + i)), 1);
    }
    const auto id = [&](int row) { return captions().displayedLines()[row].id; };
    overlay.dragRows(0, 0);
    ASSERT_TRUE(overlay.picking()) << "a drag over a pickable row starts picking";
    overlay.endDrag();
    overlay.cancelPicking();

    overlay.clickRow(0, false, true);
    overlay.clickRow(2, false, false);
    ASSERT_EQ(picked(), (std::set<int>{id(0), id(2)}));
    // A drag yields the set picked before it plus the run it covers now: rows 0 and 2 from the
    // clicks, 4 to 6 from the drag.
    overlay.dragRows(4, 6);
    EXPECT_EQ(picked(), (std::set<int>{id(0), id(2), id(4), id(5), id(6)}));
    // The run is worked out afresh from the set before the drag, so shrinking it to row 4 drops 5
    // and 6 and keeps 0 and 2. Adding to the current set instead would leave them picked.
    overlay.dragRows(4, 4);
    EXPECT_EQ(picked(), (std::set<int>{id(0), id(2), id(4)})) << "back within the same drag";
    overlay.endDrag();
    // endDrag() made rows 0, 2 and 4 the starting set, so this separate drag keeps row 4 although
    // its own run is only row 6.
    overlay.dragRows(6, 6);
    EXPECT_EQ(picked(), (std::set<int>{id(0), id(2), id(4), id(6)})) << "a new drag adds";
    overlay.endDrag();

    // A session starting ends picking and its hold.
    engine().session().setEventActive(true);
    EXPECT_FALSE(overlay.picking());
    EXPECT_FALSE(selecting());
}

TEST_F(CaptionOverlayTest, ADragOverStatusLinesOnlyOrCtrlAWithoutLinesStartsNoPicking) {
    overlay.selectAll();
    EXPECT_FALSE(overlay.picking());
    captions().statusLine(QStringLiteral("状态 / One"));
    captions().statusLine(QStringLiteral("状态 / Two"));
    overlay.dragRows(0, 1);
    overlay.endDrag();
    EXPECT_FALSE(overlay.picking());
    overlay.selectAll();
    EXPECT_FALSE(overlay.picking());

    struct Case {
        int count;
        bool longForm;
        const char* text;
    };
    // Only the long form treats 0 specially and gives a hint in place of a count; the short form
    // counts from 0 up.
    for (const Case& c :
         {Case{0, true, "Tap the lines to copy"}, Case{0, false, "0 selected"},
          Case{3, true, "3 selected, Shift-click for a run"}, Case{3, false, "3 selected"}}) {
        EXPECT_EQ(CaptionOverlay::pickCountText(c.count, c.longForm), c.text) << c.count;
    }
}

TEST_F(CaptionOverlayTest, TheLineMenuCopiesALineTheTranscriptOrStartsPickingAtTheLine) {
    commitBy(QStringLiteral("thanks"), 1);
    commitBy(QStringLiteral("guten Tag"), 2);
    captions().statusLine(QStringLiteral("状态 / A status"));
    const int translated = captions().displayedLines()[1].id;
    captions().editCaptions(
        [&](CaptionModel& model) { model.setTranslation(translated, QStringLiteral("good day")); });
    engine().renameSpeaker(1, QStringLiteral("Ana"));

    overlay.copyLine(1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "good day\nguten Tag")
        << "the translation, then the recognized words, no speaker";
    overlay.copyLine(0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "thanks") << "no trailing line feed";

    overlay.copyTranscript();
    const QString transcript = QGuiApplication::clipboard()->text();
    // The transcript puts the speaker and the recognized words first and the translation below,
    // the reverse of copyLine(). Only parts are matched, so other text around the lines does not
    // matter.
    EXPECT_TRUE(transcript.contains(QStringLiteral("S2: guten Tag\n  → good day\n")))
        << transcript.toStdString();
    EXPECT_TRUE(transcript.contains(QStringLiteral("Ana: thanks\n"))) << transcript.toStdString();

    overlay.pickFrom(2);
    EXPECT_FALSE(overlay.picking()) << "a status line is never picked";
    overlay.pickFrom(1);
    ASSERT_TRUE(overlay.picking());
    // Picking starts with just the chosen line, not with a run from the top or to the end.
    EXPECT_EQ(picked(), std::set<int>{captions().displayedLines()[1].id});
    EXPECT_TRUE(selecting());
    overlay.cancelPicking();
}

TEST_F(CaptionOverlayTest, TheRecognizerSwitchStaysWhereThePreciseModelIsRefused) {
    // Without this the test would prove nothing: the switch below has to fail to reach the precise
    // model, not start on it.
    ASSERT_NE(engine().recognizerEngine(), RecognizerEngine::precise);
    EXPECT_FALSE(overlay.precise());
    EXPECT_EQ(overlay.recognizerLetter(), "A");
    EXPECT_EQ(overlay.recognizerValue(), "Whisper");
    EXPECT_EQ(overlay.recognizerLabel(), "Speech engine");
    overlay.switchRecognizer();
    EXPECT_NE(engine().recognizerEngine(), RecognizerEngine::precise)
        << "this machine is below the precise model's line";
    EXPECT_EQ(overlay.recognizerLetter(), "A");
}

// A machine that runs the precise model, with its files in place.
class CaptionOverlayPreciseTest : public CaptionOverlayTest {
protected:
    void SetUp() override {
        // The device flag and the model files come before the base SetUp, which takes the home's
        // services and builds the engine from them.
        home.device.preciseAllowed = true;
        const auto model = ModelStore::preciseModel(QStringLiteral("0.6B"));
        for (const QString& name : {model.model, model.mmproj}) {
            const QString file = ModelStore::modelFolder(QStringLiteral("0.6B")) + u'/' + name;
            // Opening a file for writing does not create its folders, so they are made first. The
            // files stay empty; being present is enough for this test.
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile out(file);
            // A failure returns before the base SetUp has built the engine; googletest then skips
            // the test body, which would otherwise use a null one.
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
        CaptionOverlayTest::SetUp();
    }
};

TEST_F(CaptionOverlayPreciseTest, TheSwitchMidMeetingHandsTheCaptionsToThePreciseModel) {
    ASSERT_TRUE(QCoro::waitFor(engine().startSession(QStringLiteral("Weekly"), false)));
    ASSERT_FALSE(recognizers->made.empty());
    const auto first = recognizers->made.back();
    first->open();
    RecognizerControl& control = engine().recognizer();
    // The recognizer may become the current one some time after open(), so the test waits for it
    // before switching.
    ASSERT_TRUE(waitUntil([&] { return control.box().current() == first; }));
    commit(QStringLiteral("before the switch"));

    QSignalSpy changed(&overlay, &CaptionOverlay::recognizerChanged);
    overlay.switchRecognizer();
    // The choice, letter and label change at once, before the new recognizer is opened; which one
    // is running is checked only after the handover below.
    EXPECT_EQ(engine().recognizerEngine(), RecognizerEngine::precise);
    EXPECT_TRUE(overlay.precise());
    EXPECT_EQ(overlay.recognizerLetter(), "P");
    EXPECT_EQ(overlay.recognizerValue(), "Precise model");
    EXPECT_GE(changed.count(), 1);

    ASSERT_EQ(recognizers->made.back()->kind, "precise");
    const auto precise = recognizers->made.back();
    precise->open();
    // Waits for both halves of the handover: the precise recognizer has become current and the
    // first one has been stopped.
    ASSERT_TRUE(waitUntil([&] { return control.box().current() == precise && first->stopped; }));
    EXPECT_EQ(control.runningEngine(), RecognizerEngine::precise);
    // The line goes directly to the caption control, so this shows that captions still take lines
    // after the switch, not that the recognizer produced them.
    commit(QStringLiteral("after the switch"));
    EXPECT_EQ(captions().displayedLines().back().text, "after the switch");

    // And back: the speech analyzer again.
    overlay.switchRecognizer();
    EXPECT_EQ(engine().recognizerEngine(), RecognizerEngine::whisper);
    EXPECT_EQ(overlay.recognizerLetter(), "A");
}

TEST(CaptionOverlayRecognizer, ThePreciseLetterFollowsTheInterfaceLanguage) {
    struct Case {
        bool precise;
        const char* lang;
        const char* letter;
    };
    // With the precise model, plain "zh" and its tagged forms such as "zh-HK" give the Chinese
    // letter and the others "P". Without it the letter is "A" in either language.
    for (const Case c : {Case{true, "en", "P"}, Case{true, "ja", "P"}, Case{true, "zh", "精"},
                         Case{true, "zh-Hant", "精"}, Case{true, "zh-HK", "精"},
                         Case{false, "zh", "A"}, Case{false, "en", "A"}}) {
        // The letter is read as UTF-8 because "精" lies outside Latin-1, where its three bytes
        // would become three characters; the language codes are plain ASCII.
        EXPECT_EQ(CaptionOverlay::recognizerLetterFor(c.precise, QString::fromLatin1(c.lang)),
                  QString::fromUtf8(c.letter))
            << c.precise << c.lang;
    }
}

} // namespace
} // namespace corvela
