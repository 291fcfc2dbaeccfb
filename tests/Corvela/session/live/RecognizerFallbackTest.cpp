/*
 * Checks how recognition moves from the speech analyzer to the classic recognizer when the
 * analyzer's model cannot be fetched, and back once the model is there. A test asks for a start,
 * and made() then decides for one recognizer after another whether it opens or fails, while
 * settled() waits for the start to end. The results are read from the recognizer box, the status
 * lines and the log.
 */
#include "session/Engine.h"

#include "languages/L10n.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "StatusLines.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <optional>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::GatedRecognizers;
using test::TempHome;

// Has to match the engine's own text word for word. It holds both languages; the tests pass it
// through L10n::text() to get the form that the status lines show.
const QString kFallbackNote = QStringLiteral(
    "[ASR] 语音模型无法下载，先用 PocketSphinx 经典识别，模型就绪后自动切回 / The speech model "
    "cannot be downloaded: captions use PocketSphinx (classic) until it is there");

// The speech analyzer chosen for English, on recognizers the test lets start or fail.
class RecognizerFallback : public ::testing::Test {
protected:
    RecognizerFallback() {
        {
            // Written through a Settings object of its own, which is synced and destroyed before
            // the engine is built, so the engine finds these choices in the file from the
            // beginning.
            Settings settings(home.settingsFilePath());
            settings.setValue(QStringLiteral("engine"), QStringLiteral("apple"));
            settings.setValue(QStringLiteral("language"), QStringLiteral("en-US"));
            settings.sync();
        }
        Services services = home.services();
        services.recognizers = recognizers;
        engine = std::make_unique<Engine>(std::move(services));
    }
    ~RecognizerFallback() override {
        // Recognizers that are still shut are let go first, since a start waiting on one could not
        // end. The last start is then waited for while the engine it belongs to still exists.
        recognizers->releaseAll();
        QCoro::waitFor(engine->recognizer().stopRecognizer());
        EXPECT_TRUE(waitUntil([&] { return !engine->recognizer().lastStart().running(); }));
    }

    // Starts the recognizer and lets its `count`-th made recognizer, of `kind`, start or fail.
    ::testing::AssertionResult made(std::size_t count, const char* kind,
                                    std::optional<QString> error = std::nullopt) {
        // Waits for a recognizer that the engine makes; asking for the start is up to the test.
        if (!waitUntil([&] { return recognizers->made.size() >= count; })) {
            return ::testing::AssertionFailure() << "no recognizer number " << count;
        }
        // The number has to match exactly: one recognizer too many would mean an attempt that the
        // test does not expect.
        if (recognizers->made.size() != count || recognizers->made.back()->kind != kind) {
            return ::testing::AssertionFailure()
                   << "made " << recognizers->made.size() << ", the last a "
                   << recognizers->made.back()->kind.toStdString() << ", not a " << kind;
        }
        // Without an error the recognizer starts; with one, its start fails with that text.
        recognizers->made.back()->open(std::move(error));
        return ::testing::AssertionSuccess();
    }
    // Comes after made() has opened the recognizers of the start, because one left shut keeps it
    // running. False if the start does not end in the time waitUntil() allows.
    bool settled() {
        return waitUntil([&] { return !engine->recognizer().lastStart().running(); });
    }

    TempHome home;
    std::shared_ptr<GatedRecognizers> recognizers = std::make_shared<GatedRecognizers>();
    // Declared last and so destroyed first, before the recognizers and the home it works with.
    std::unique_ptr<Engine> engine;
};

TEST_F(RecognizerFallback, AModelThatCannotBeFetchedGivesWayToTheClassicRecognizerUntilItIsThere) {
    // With no model installed, the analyzer's failure counts as a model that could not be fetched,
    // which is what brings in the classic recognizer.
    recognizers->analyzerInstalled.clear();
    RecognizerControl& recognizer = engine->recognizer();
    recognizer.startRecognizerLater();
    ASSERT_TRUE(made(1, "speechAnalyzer", QStringLiteral("Could not resolve host: hub")));
    ASSERT_TRUE(made(2, "classic"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(recognizer.box().current(), recognizers->made[1]);
    EXPECT_TRUE(recognizer.fellBack());
    EXPECT_EQ(engine->services().settings->string(QStringLiteral("engine")), "apple")
        << "the user's choice stays";
    EXPECT_EQ(test::statusLines(*engine).count(L10n::text(kFallbackNote)), 1);
    // The analyzer's failure goes to the log with its reason, but the user sees the note instead
    // of an error.
    EXPECT_FALSE(test::statusLines(*engine).join(u'\n').contains(L10n::text(
        QStringLiteral("[apple] 启动失败 / failed to start: Could not resolve host: hub"))));
    EXPECT_TRUE(home.hasLogLine("[asr] the speech model could not be had (Could not resolve "
                                "host: hub); the classic recognizer takes over"));

    // A restart while listening goes on waits for no second fetch and says nothing again.
    recognizer.startRecognizerLater();
    // Number 3 is classic straight away: the restart does not try the analyzer first, or number 3
    // would be a speech analyzer.
    ASSERT_TRUE(made(3, "classic"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(test::statusLines(*engine).count(L10n::text(kFallbackNote)), 1);

    // The model arrives: at the next look the speech analyzer takes over.
    recognizers->analyzerInstalled = {QStringLiteral("en-US")};
    // Nobody asks for this start. Moving the clock by one full interval triggers the look, which
    // finds the model and makes number 4.
    home.clock->advance(RecognizerControl::kModelLookInterval);
    ASSERT_TRUE(made(4, "speechAnalyzer"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(recognizer.box().current(), recognizers->made[3]);
    EXPECT_FALSE(recognizer.fellBack());
    // Still the one note from the first fallback; going back to the analyzer adds none.
    EXPECT_EQ(test::statusLines(*engine).count(L10n::text(kFallbackNote)), 1);
}

// Only a model that is not there makes way: a failed start of an installed model, or a
// classic recognizer that fails as well, is the speech analyzer's error as before.
TEST_F(RecognizerFallback, OtherFailuresOfTheSpeechAnalyzerAreReportedAsTheyAre) {
    // `classicFails` matters where the model is missing, as an installed model that fails never
    // gets as far as the classic recognizer.
    struct Row {
        const char* name;
        bool installed;
        bool classicFails;
    };
    for (const Row& row :
         {Row{"installed model", true, false}, Row{"classic fails", false, true}}) {
        SCOPED_TRACE(row.name);
        // A home and an engine of the row's own, so status lines of one row cannot be counted in
        // the other; the fixture's engine is not used here.
        TempHome rowHome;
        {
            Settings settings(rowHome.settingsFilePath());
            settings.setValue(QStringLiteral("engine"), QStringLiteral("apple"));
            settings.setValue(QStringLiteral("language"), QStringLiteral("en-US"));
            settings.sync();
        }
        auto rowRecognizers = std::make_shared<GatedRecognizers>();
        if (!row.installed) {
            rowRecognizers->analyzerInstalled.clear();
        }
        Services services = rowHome.services();
        services.recognizers = rowRecognizers;
        Engine rowEngine(std::move(services));
        rowEngine.recognizer().startRecognizerLater();
        ASSERT_TRUE(waitUntil([&] { return rowRecognizers->made.size() == 1; }));
        rowRecognizers->made[0]->open(QStringLiteral("broken model"));
        if (row.classicFails) {
            ASSERT_TRUE(waitUntil([&] { return rowRecognizers->made.size() == 2; }));
            rowRecognizers->made[1]->open(QStringLiteral("no classic"));
        }
        ASSERT_TRUE(waitUntil([&] { return !rowEngine.recognizer().lastStart().running(); }));
        // One recognizer shows that the classic one was not even tried for an installed model; two
        // show that it was tried and failed.
        EXPECT_EQ(rowRecognizers->made.size(), row.classicFails ? 2U : 1U);
        EXPECT_EQ(rowEngine.recognizer().box().current(), nullptr);
        // An attempt that failed does not count as having fallen back, even though a classic
        // recognizer was made.
        EXPECT_FALSE(rowEngine.recognizer().fellBack());
        const QStringList said = test::statusLines(rowEngine);
        // In both rows the error names the analyzer's reason, "broken model", and not the classic
        // recognizer's "no classic".
        EXPECT_TRUE(said.contains(
            L10n::text(QStringLiteral("[apple] 启动失败 / failed to start: broken model"))))
            << said.join(u'\n').toStdString();
        EXPECT_EQ(said.count(L10n::text(kFallbackNote)), 0);
    }
}

} // namespace
} // namespace corvela
