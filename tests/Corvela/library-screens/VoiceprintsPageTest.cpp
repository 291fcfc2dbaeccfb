/*
 * Checks the voiceprints page against a real engine whose library holds two voices, Ana and Ben.
 * Changes made through the page, such as renaming, forgetting and switching the offer off, are
 * followed into its voice list, the engine's total or the settings. Renaming and forgetting every
 * voice take two steps: a begin call opens the dialog, and only the commit or forget call changes
 * the library.
 */
#include "library/screens/VoiceprintsPage.h"

#include "LibraryHome.h"
#include "session/Engine.h"
#include "settings/Settings.h"
#include "speakers/voices/VoiceprintStore.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using test::column;
using Role = VoiceListModel::Role;

// Cut off, not rounded: 0.129 reads 12% and 0.999 stays at 99%, so 100% appears only once the
// download is complete.
TEST(VoiceprintsPageRules, TheDownloadPercentDropsItsFraction) {
    const struct {
        double share;
        const char* text;
    } cases[] = {{0.0, "0%"}, {0.129, "12%"}, {0.999, "99%"}, {1.0, "100%"}};
    for (const auto& c : cases) {
        EXPECT_EQ(VoiceprintsPage::percent(c.share), c.text) << c.share;
    }
}

// The page on the whole controller, over a voiceprint library of two remembered voices.
class VoiceprintsPageTest : public test::LibraryHome {
protected:
    void SetUp() override {
        LibraryHome::SetUp();
        // The voices are stored before the page gets its engine, so the list must be filled from
        // what the library already holds.
        ASSERT_TRUE(engine.voices().updateVoiceprintLibrary(
            QStringLiteral("test voices"), [](VoiceprintStore& store) {
                // The fractions of a second show up later as whole seconds: 42.7 reads "42 s" and
                // 9.2 reads "9 s". Only Ana is given a project.
                EXPECT_FALSE(store.recordTake("Ana", {1.0F, 0.0F, 0.0F, 0.0F}, 42.7,
                                              QStringLiteral("Apollo"), std::nullopt));
                EXPECT_FALSE(store.recordTake("Ben", {0.0F, 1.0F, 0.0F, 0.0F}, 9.2, std::nullopt,
                                              std::nullopt));
            }));
        page.setEngine(&engine);
    }

    // Declared in the derived class, so it is destroyed before the engine it points to.
    VoiceprintsPage page;
};

TEST_F(VoiceprintsPageTest, TheRememberedVoicesAreListedWithTheirDetails) {
    VoiceListModel& voices = *page.voices();
    QAbstractItemModelTester tester{&voices, QAbstractItemModelTester::FailureReportingMode::Fatal};
    EXPECT_EQ(column(voices, Role::NameRole), (QStringList{"Ana", "Ben"}));
    EXPECT_EQ(column(voices, Role::ObjectNameRole), (QStringList{"voice-Ana", "voice-Ben"}));
    const QStringList details = column(voices, Role::DetailsRole);
    // One take in the singular, whole seconds, this computer's device and the project it was
    // learned in; no project for Ben.
    EXPECT_TRUE(
        details[0].startsWith(u"1 take, 42 s of speech · from Linux · learned in Apollo · "))
        << details[0].toStdString();
    // Only the beginning is compared; the details go on after the last separator.
    EXPECT_TRUE(details[1].startsWith(u"1 take, 9 s of speech · from Linux · "))
        << details[1].toStdString();
    EXPECT_FALSE(details[1].contains(u"learned in"));
    EXPECT_EQ(voices.data(voices.index(0), Role::MenuLabelRole), "Actions for Ana");
    EXPECT_EQ(page.countText(), "2 voice(s) remembered, for every project");

    // Renamed through its dialog; a cancelled rename changes nothing.
    page.beginRename(1);
    EXPECT_EQ(page.renamingVoice(), "Ben");
    // The text field starts with the current name, so committing without typing would keep it.
    EXPECT_EQ(page.renameVoiceText(), "Ben");
    page.setRenameVoiceText("Benedikt");
    page.cancelRename();
    EXPECT_EQ(column(voices, Role::NameRole), (QStringList{"Ana", "Ben"}));
    page.beginRename(1);
    page.setRenameVoiceText("Benedikt");
    page.commitRename();
    // An empty name means that no rename is open any more.
    EXPECT_EQ(page.renamingVoice(), "");
    EXPECT_EQ(column(voices, Role::NameRole), (QStringList{"Ana", "Benedikt"}));

    page.forget(0);
    EXPECT_EQ(column(voices, Role::NameRole), QStringList{"Benedikt"});
    // Forgetting reaches the library itself, not just the page's rows.
    EXPECT_EQ(engine.voiceprintTotal(), 1);
    EXPECT_EQ(page.countText(), "1 voice remembered, for every project");
}

TEST_F(VoiceprintsPageTest, ForgettingEveryVoiceWaitsForItsConfirmation) {
    ASSERT_TRUE(page.canForgetAll());
    page.beginForgetAll();
    ASSERT_TRUE(page.confirmForgetAll());
    page.cancelForgetAll();
    // Opening the confirmation and cancelling it leaves both voices in place.
    EXPECT_EQ(page.voices()->count(), 2);

    page.beginForgetAll();
    page.forgetAll();
    // forgetAll() closes its own confirmation, with no cancel needed.
    EXPECT_FALSE(page.confirmForgetAll());
    EXPECT_EQ(page.voices()->count(), 0);
    EXPECT_EQ(engine.voiceprintTotal(), 0);
    EXPECT_FALSE(page.canForgetAll());
    // With no voices left the request is ignored, so an empty library never shows the
    // confirmation.
    page.beginForgetAll();
    EXPECT_FALSE(page.confirmForgetAll()) << "nothing to forget";
}

TEST_F(VoiceprintsPageTest, TheOfferSwitchIsTheSettingAndTheModelIsNotInstalled) {
    EXPECT_TRUE(page.offerVoices()) << "on by default";
    QSignalSpy offer(&page, &VoiceprintsPage::offerVoicesChanged);
    page.setOfferVoices(false);
    // The switch writes straight through to the stored setting.
    EXPECT_FALSE(engine.services().settings->value("voiceprints").toBool());
    // At least one signal is required; a repeated notification does no harm.
    EXPECT_GE(offer.count(), 1);
    EXPECT_EQ(page.modelState(), "missing");
    EXPECT_TRUE(page.canDownload());
    EXPECT_EQ(page.missingText(), "Voiceprint model not downloaded (~28 MB, once; fetched the "
                                  "first time you remember a voice)");
}

} // namespace
} // namespace corvela
