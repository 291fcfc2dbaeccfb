/*
 * Checks the sheet that shows what was said around a moment of the meeting. The moment goes to
 * engine.captions(), which holds the current quote; the sheets watching that engine take their
 * lines from it, so they open and close together. The fixture commits six lines at known times,
 * which makes the row counts and the target row predictable. One test drives QuoteSheet objects
 * directly, and another goes through the workspace view with a link, the Escape key and the close
 * button.
 */
#include "workspace/screens/QuoteSheet.h"

#include "session/Engine.h"
#include "settings/Settings.h"

#include "Screen.h"
#include "TempHome.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::Screen;

// The time is built and shown in local time, so the expected text holds in whatever time zone the
// test runs. Under the United States locale a locale-aware format would give 9:05 PM instead. The
// C locale is set again afterwards because the default is shared by the whole process.
TEST(QuoteLines, TimesAreTwentyFourHourWhateverTheLocale) {
    const QDateTime evening(QDate(2026, 1, 5), QTime(21, 5, 3));
    const auto time = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(evening.toMSecsSinceEpoch()));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(QuoteLinesModel::timeText(time), "21:05:03");
    QLocale::setDefault(QLocale::c());
}

// The quote sheet over the controller's captions: the lines said around a moment.
class QuoteSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.services().settings->setValue("defaultLanguage", QStringLiteral("en"));
        engine.applyAiSettings();
        start = home.clock->wall() - 600s;
        const char* said[] = {"Good morning, everyone.",
                              "Let us start with the budget.",
                              "Mia owns the budget from March on.",
                              "And the venue?",
                              "We keep the hall on Friday.",
                              "Anything else?"};
        int n = 0;
        for (const char* text : said) {
            const auto from = start + std::chrono::seconds(20 * n++);
            engine.captions().commitLine(QString::fromUtf8(text), std::nullopt, std::nullopt, 0,
                                         true, Spoken{from, from + 5s, true});
        }
    }
    double secondsAt(int line) const {
        return std::chrono::duration<double>(
                   (start + std::chrono::seconds(20 * line + 2)).time_since_epoch())
            .count();
    }
    void TearDown() override { home.runOutSleeps(); }

    test::TempHome home;
    // Declared after home, because its initializer takes home's services, and so destroyed before
    // it.
    Engine engine{home.services()};
    std::chrono::system_clock::time_point start;
};

TEST_F(QuoteSheetTest, EachQuoteOpensTheSheetUntilItIsClosed) {
    QuoteSheet sheet;
    QAbstractItemModelTester tester(sheet.lines());
    sheet.setEngine(&engine);
    // The workspace window's sheet beside the dock's.
    QuoteSheet other;
    other.setEngine(&engine);
    EXPECT_FALSE(sheet.shown());
    QSignalSpy changed(&sheet, &QuoteSheet::quoteChanged);

    engine.captions().showTranscriptMoment(secondsAt(0));
    ASSERT_TRUE(sheet.shown());
    EXPECT_EQ(sheet.lines()->count(), 3) << "the first line has none before it";
    EXPECT_EQ(sheet.targetRow(), 0);
    EXPECT_EQ(sheet.lines()->index(0).data(QuoteLinesModel::TextRole).toString(),
              "Good morning, everyone.");

    engine.captions().showTranscriptMoment(secondsAt(3));
    EXPECT_EQ(sheet.lines()->count(), 5);
    EXPECT_EQ(sheet.targetRow(), 2);
    EXPECT_TRUE(sheet.lines()->index(2).data(QuoteLinesModel::TargetRole).toBool());
    EXPECT_EQ(sheet.lines()->index(2).data(QuoteLinesModel::TranslationRole).toString(), "");

    EXPECT_TRUE(other.shown()) << "a quote opens the sheet in every host";
    sheet.dismiss();
    EXPECT_FALSE(sheet.shown());
    EXPECT_FALSE(engine.captions().quote().has_value()) << "closing lets the quote go";
    EXPECT_FALSE(other.shown()) << "so the other sheet closes too";
    EXPECT_EQ(other.lines()->count(), 0);
    EXPECT_EQ(sheet.lines()->count(), 0);
    // Two quotes and one dismissal since the spy was attached.
    EXPECT_EQ(changed.count(), 3);
    other.dismiss();
    EXPECT_EQ(changed.count(), 3) << "closing a closed sheet changes nothing";
    // The same moment again is a new quote.
    engine.captions().showTranscriptMoment(secondsAt(3));
    EXPECT_TRUE(sheet.shown());
    EXPECT_EQ(sheet.lines()->count(), 5);
}

TEST_F(QuoteSheetTest, ATimeLinkOpensTheSheetOverThePanelsAndEscapeClosesIt) {
    Screen screen(QStringLiteral("Pelnor.Workspace"), QStringLiteral("WorkspaceView"),
                  QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(&engine)}},
                  QSize(560, 420));
    ASSERT_TRUE(screen.ready());
    ASSERT_TRUE(engine.openTimeLink(QStringLiteral("pelnor://t/%1").arg(secondsAt(4), 0, 'f', 1)));
    screen.settle();
    ASSERT_TRUE(screen.find(QStringLiteral("quote-close"))->isVisible());
    EXPECT_EQ(screen.find(QStringLiteral("quote-title"))->property("text").toString(),
              "What was said");
    EXPECT_EQ(screen.find(QStringLiteral("quote-text-2"))->property("font").value<QFont>().bold(),
              true);
    EXPECT_EQ(screen.find(QStringLiteral("quote-text-1"))->property("font").value<QFont>().bold(),
              false);
    // The callback changes the interface language for each picture, so the steps after this look
    // items up by object name and no longer compare texts.
    screen.grab(QStringLiteral("workspace"), QStringLiteral("quote-sheet"),
                [this](const QString& lang) {
                    engine.services().settings->setValue("defaultLanguage", lang);
                    engine.applyAiSettings();
                });
    screen.key(Qt::Key_Escape);
    screen.settle();
    // The closed sheet may be unloaded or merely hidden, and both count. findAll() is asked first
    // so that find() runs only when there is an item to find.
    EXPECT_TRUE(screen.findAll(QStringLiteral("quote-close")).isEmpty() ||
                !screen.find(QStringLiteral("quote-close"))->isVisible());
    EXPECT_FALSE(engine.captions().quote().has_value());

    // Opens the sheet afresh, since Escape dropped the first quote, to try the close button as the
    // second way out.
    engine.captions().showTranscriptMoment(secondsAt(1));
    screen.settle();
    ASSERT_TRUE(screen.click(QStringLiteral("quote-close")));
    screen.settle();
    EXPECT_TRUE(screen.findAll(QStringLiteral("quote-close")).isEmpty() ||
                !screen.find(QStringLiteral("quote-close"))->isVisible());
    EXPECT_FALSE(engine.captions().quote().has_value());
}

} // namespace
} // namespace corvela
