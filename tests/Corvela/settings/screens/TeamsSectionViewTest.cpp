/*
 * Drives the Teams settings section as a user does, by clicking the controls of the loaded screen,
 * with a real Engine behind it and a fake browser for the sign-in. SetUp() starts the engine and
 * waits for its Teams object; a test then gives that object a registration, an account or both,
 * and only then calls load(), which the helpers that read the screen depend on. Outcomes are
 * checked in the shown texts, in the wizard's step and in the Teams object itself. The fake
 * browser holds a sign-in open until the test finishes it, so the state in between can be
 * examined.
 */
#include "settings/screens/TeamsSection.h"

#include "session/Engine.h"
#include "settings/Settings.h"
#include "teams/Teams.h"
#include "teams/TeamsSetupSteps.h"

#include "platform/websignin/FakeWebSignIn.h"

#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;
using Step = TeamsSetupSteps::Step;

const QString kClient = QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
const QString kTenant = QStringLiteral("contoso.onmicrosoft.com");

// The Teams section on the whole controller, started so that its Teams connection exists,
// the browser of the sign-in a fake.
class TeamsSectionView : public ::testing::Test {
protected:
    // Both handles are taken before the services are moved into the engine. The cast is unchecked
    // and relies on the temporary home supplying a FakeWebSignIn.
    void SetUp() override {
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        settings = services.settings;
        browser = std::static_pointer_cast<FakeWebSignIn>(services.webSignIn);
        engine = std::make_unique<Engine>(std::move(services));
        engine->start();
        ASSERT_TRUE(waitUntil([this] { return engine->teams() != nullptr; }));
        teams = engine->teams();
    }
    // The screen holds a raw pointer to the engine, so it goes first.
    void TearDown() override {
        screen.reset();
        engine.reset();
        home.runOutSleeps();
    }
    void load() {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Settings"), QStringLiteral("TeamsSectionView"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())}},
            QSize(540, 0));
        ASSERT_TRUE(screen->ready());
    }
    TeamsSection* section() const {
        return screen->root()->property("section").value<TeamsSection*>();
    }
    QQuickItem* item(const char* name) const { return screen->find(QString::fromLatin1(name)); }
    // A hidden control is still found by its name, so false means hidden, not absent; the name
    // must be one the screen has.
    bool shows(const char* name) const { return item(name)->isVisible(); }
    QString textOf(const char* name) const { return item(name)->property("text").toString(); }
    void grab(const char* name) {
        screen->settle();
        screen->grab(QStringLiteral("settings"), QString::fromLatin1(name),
                     [this](const QString& lang) {
                         settings->setValue("defaultLanguage", lang);
                         engine->applyAiSettings();
                     });
    }
    // The setup wizard the section opens, and its step.
    QQuickWindow* wizard() const {
        return screen->root()->findChild<QQuickWindow*>(QStringLiteral("teams-setup-dialog"));
    }
    // The setup object is read through its QObject properties, so the step arrives as an int and
    // is compared with a cast Step. The wizard must exist by then.
    int wizardStep() const {
        return wizard()->property("setup").value<QObject*>()->property("step").toInt();
    }
    // Signed in as `account` without a browser.
    void storeAccount(const QString& account) {
        // Only the account name varies between callers; it is what the status line shows after
        // "Connected as".
        ASSERT_TRUE(teams->storeSignIn(
            Teams::Stored{QStringLiteral("refresh"), account, QStringLiteral("user-1")}));
    }

    test::TempHome home;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<FakeWebSignIn> browser;
    std::unique_ptr<Engine> engine;
    // Borrowed from the engine, so it must not be used after engine.reset().
    Teams* teams = nullptr;
    std::unique_ptr<Screen> screen;
};

TEST_F(TeamsSectionView, WithoutARegistrationOnlyTheConnectButtonShowsAndOpensTheWizardAtItsStart) {
    // A stored account without a registration counts as not connected.
    storeAccount(QStringLiteral("Ada Lovelace"));
    load();
    EXPECT_EQ(textOf("teams-status"), "Not connected");
    EXPECT_EQ(textOf("teams-setup"), "Connect Teams…");
    EXPECT_EQ(Screen::accessibleName(item("teams-setup")), "teams-setup");
    EXPECT_FALSE(shows("teams-sign-in"));
    EXPECT_FALSE(shows("teams-disconnect"));
    EXPECT_FALSE(shows("teams-connection-setup"));
    EXPECT_FALSE(shows("teams-busy"));
    grab("teams-not-set-up");
    // -1 stands for no open wizard; the click below turns it into the number of Step::intro.
    EXPECT_EQ(section()->setupStep(), -1);
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup")));
    EXPECT_EQ(section()->setupStep(), static_cast<int>(Step::intro));
    QQuickWindow* shown = wizard();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(wizardStep(), static_cast<int>(Step::intro));
    // Closing the wizard lets the button open it again.
    shown->close();
    EXPECT_EQ(section()->setupStep(), -1);
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup")));
    // The pointer is the one found at the first opening, so the same window is shown again.
    EXPECT_TRUE(shown->isVisible());
    shown->close();
}

TEST_F(TeamsSectionView, SigningInShowsItsProgressAndItsFailure) {
    teams->setApp(kClient, kTenant);
    ASSERT_TRUE(teams->config());
    load();
    EXPECT_EQ(textOf("teams-status"), "Not connected");
    EXPECT_EQ(textOf("teams-sign-in"), "Sign in to Microsoft");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-connection-setup")));
    // The button used without a registration opens the wizard at Step::intro; this one, shown once
    // there is a registration, goes to Step::ids.
    EXPECT_EQ(section()->setupStep(), static_cast<int>(Step::ids));
    ASSERT_TRUE(wizard());
    EXPECT_TRUE(wizard()->isVisible());
    EXPECT_EQ(wizardStep(), static_cast<int>(Step::ids)) << "the wizard opens at the IDs";
    wizard()->close();
    EXPECT_EQ(section()->setupStep(), -1);

    ASSERT_TRUE(screen->click(QStringLiteral("teams-sign-in")));
    // The sign-in is now held in the fake browser, so the busy state lasts until finish() is
    // called.
    ASSERT_TRUE(waitUntil([this] { return browser->waiting(); }));
    EXPECT_TRUE(shows("teams-busy"));
    EXPECT_FALSE(item("teams-sign-in")->isEnabled()) << "no second sign-in";
    grab("teams-signing-in");
    browser->finish(std::unexpected(WebSignInError::CouldNotStart));
    ASSERT_TRUE(waitUntil([this] { return !section()->signInTask().running(); }));
    EXPECT_FALSE(shows("teams-busy"));
    EXPECT_TRUE(item("teams-sign-in")->isEnabled());
    EXPECT_TRUE(shows("teams-error"));
    EXPECT_EQ(textOf("teams-error"), teams->lastErrorText());
    // Two empty strings would be equal too, so the text is also checked to be there.
    EXPECT_FALSE(textOf("teams-error").isEmpty());
    grab("teams-sign-in-failed");

    // Trying again takes the old failure away while the new sign-in runs.
    ASSERT_TRUE(screen->click(QStringLiteral("teams-sign-in")));
    ASSERT_TRUE(waitUntil([this] { return browser->waiting(); }));
    EXPECT_FALSE(shows("teams-error"));
    // Cancelling ends the task just as the failure above did, but only CouldNotStart leaves a text
    // to show.
    browser->finish(std::unexpected(WebSignInError::Cancelled));
    ASSERT_TRUE(waitUntil([this] { return !section()->signInTask().running(); }));
    EXPECT_FALSE(shows("teams-error")) << "a cancelled sign-in leaves no text";
}

TEST_F(TeamsSectionView, DisconnectForgetsTheSignInAndKeepsTheRegistration) {
    teams->setApp(kClient, kTenant);
    storeAccount(QStringLiteral("Ada Lovelace"));
    load();
    EXPECT_EQ(textOf("teams-status"), "Connected as Ada Lovelace");
    EXPECT_EQ(textOf("teams-disconnect"), "Disconnect");
    EXPECT_TRUE(shows("teams-connection-setup"));
    grab("teams-connected");

    // The checks follow the click without waiting, so the disconnect has to be complete when
    // click() returns.
    ASSERT_TRUE(screen->click(QStringLiteral("teams-disconnect")));
    EXPECT_EQ(textOf("teams-status"), "Not connected");
    EXPECT_TRUE(shows("teams-sign-in"));
    EXPECT_TRUE(shows("teams-connection-setup"));
    EXPECT_FALSE(teams->account());
    EXPECT_TRUE(teams->config());
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[teams] disconnected")));
    EXPECT_FALSE(teams->loadStoredSignIn()) << "nothing left to sign in with at the next start";
}

} // namespace
} // namespace corvela
