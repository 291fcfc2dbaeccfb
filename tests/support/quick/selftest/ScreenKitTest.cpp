#include "Screen.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace corvela::test {
namespace {

const QString kFixtures = QStringLiteral("Pelnor.KitFixtures");

// The failures that `work` reports, kept from the running test.
template <typename Work> std::vector<std::string> failuresOf(Work&& work) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        work();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) {
        messages.push_back(results.GetTestPartResult(i).message());
    }
    return messages;
}

bool anyContains(const std::vector<std::string>& messages, const std::string& part) {
    return std::ranges::any_of(messages,
                               [&](const std::string& m) { return m.find(part) != m.npos; });
}

TEST(ScreenKitTest, LoadsOffscreenInTheProgramsStyle) {
    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    ASSERT_TRUE(screen.ready());
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_EQ(QQuickStyle::name(), "Fusion");
    EXPECT_EQ(screen.window()->size(), QSize(320, 240));
}

TEST(ScreenKitTest, ClicksOnlyWhatAUserCouldClick) {
    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    ASSERT_TRUE(screen.ready());
    const struct {
        const char* name;
        const char* refusal;
    } refused[] = {
        {"hidden", "is hidden"},
        {"disabled", "is disabled"},
        {"covered", "is covered by QQuickMouseArea"},
        {"outside", "lies outside the window"},
        {"nothing", "0 items are named"},
        {"twin", "2 items are named"},
    };
    for (const auto& c : refused) {
        const ::testing::AssertionResult result = screen.click(QString::fromLatin1(c.name));
        EXPECT_FALSE(result) << c.name;
        EXPECT_NE(std::string(result.message()).find(c.refusal), std::string::npos)
            << c.name << ": " << result.message();
    }
    EXPECT_EQ(screen.root()->property("clicks").toInt(), 0);

    EXPECT_TRUE(screen.click(QStringLiteral("open")));
    EXPECT_EQ(screen.root()->property("clicks").toInt(), 1);
    screen.root()->setProperty("coverShown", false);
    EXPECT_TRUE(screen.click(QStringLiteral("covered")));
    EXPECT_EQ(screen.root()->property("clicks").toInt(), 2);
}

TEST(ScreenKitTest, ClicksAMenuItemWhereTheMenuHasLaidItOut) {
    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    ASSERT_TRUE(screen.ready());
    // Clicked at once: the menu places its items only at the window's next layout.
    ASSERT_TRUE(QMetaObject::invokeMethod(screen.root(), "openMenu"));
    ASSERT_TRUE(screen.click(QStringLiteral("menu-last")));
    EXPECT_EQ(screen.root()->property("chosen"), "last");
}

TEST(ScreenKitTest, SettlesAWindowThatClosedWithItsLayoutPending) {
    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    ASSERT_TRUE(screen.ready());
    // A dialog that closes on a click while a timer has just changed its text.
    screen.window()->hide();
    screen.root()->polish();
    EXPECT_EQ(failuresOf([&] { screen.settle(); }), std::vector<std::string>());
}

TEST(ScreenKitTest, FailsTheTestOnAQmlWarning) {
    Screen screen(kFixtures, QStringLiteral("WarningFixture"));
    ASSERT_TRUE(screen.ready());
    EXPECT_TRUE(failuresOf([&] { screen.settle(); }).empty());
    const auto failures = failuresOf([&] { screen.root()->setProperty("broken", true); });
    EXPECT_TRUE(anyContains(failures, "QML warning")) << failures.size();
    EXPECT_TRUE(anyContains(failures, "TypeError")) << failures.size();
}

TEST(ScreenKitTest, FailsOnAScreenThatCannotBeMadeOrAMissingItem) {
    std::unique_ptr<Screen> missing;
    auto failures = failuresOf(
        [&] { missing = std::make_unique<Screen>(kFixtures, QStringLiteral("NoSuchScreen")); });
    EXPECT_TRUE(anyContains(failures, "could not be made"));
    EXPECT_FALSE(missing->ready());

    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    EXPECT_EQ(screen.findAll(QStringLiteral("twin")).size(), 2);
    failures = failuresOf([&] { EXPECT_EQ(screen.find(QStringLiteral("twin")), nullptr); });
    EXPECT_TRUE(anyContains(failures, "2 items are named \"twin\""));
}

TEST(ScreenKitTest, TypesIntoTheFocusedItemAndReadsAccessibility) {
    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    ASSERT_TRUE(screen.ready());
    ASSERT_TRUE(screen.click(QStringLiteral("field")));
    screen.type(QStringLiteral("abc"));
    screen.key(Qt::Key_Backspace);
    EXPECT_EQ(screen.find(QStringLiteral("field"))->property("text").toString(), "ab");

    QQuickItem* open = screen.find(QStringLiteral("open"));
    EXPECT_EQ(Screen::accessibleName(open), "Open the list");
    EXPECT_EQ(Screen::accessibleRole(open), QAccessible::Button);
}

TEST(ScreenKitTest, GrabsBothLanguagesInBothPalettes) {
    Screen screen(kFixtures, QStringLiteral("ClickFixture"));
    ASSERT_TRUE(screen.ready());
    QStringList languages;
    const QStringList files = screen.grab(QStringLiteral("kit"), QStringLiteral("click"),
                                          [&](const QString& lang) { languages.append(lang); });
    EXPECT_EQ(languages, (QStringList{"zh", "en"}));
    ASSERT_EQ(files.size(), 4);
    for (const char* suffix : {"zh-light", "zh-dark", "en-light", "en-dark"}) {
        EXPECT_TRUE(std::ranges::any_of(files, [&](const QString& file) {
            return file.endsWith(QStringLiteral("/screens/kit/click-") +
                                 QString::fromLatin1(suffix) + QStringLiteral(".png"));
        })) << suffix;
    }
    const QImage light(files[0]);
    const QImage dark(files[1]);
    ASSERT_EQ(light.size(), QSize(320, 240));
    // The window's own background, away from every item.
    EXPECT_GT(qGray(light.pixel(300, 230)), 200);
    EXPECT_LT(qGray(dark.pixel(300, 230)), 80);
}

} // namespace
} // namespace corvela::test
