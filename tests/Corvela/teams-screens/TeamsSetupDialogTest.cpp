// The Teams setup wizard on the whole controller, through the screen test kit: its steps, the
// two IDs with a pasted block split over them, what it copies, and the sign-in through the
// browser stand-in against the identity platform on loopback.

#include "teams/screens/TeamsSetupView.h"

#include "platform/desktop/FakeUrlOpener.h"
#include "settings/Settings.h"

#include "TeamsScreenRig.h"
#include "WaitUntil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickWindow>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::FakeMicrosoft;
using test::Screen;

// Both differ from the registration of the fake service, so typing one counts as a change of app.
// The hex letters matter too: upper-casing the client ID later really alters it.
const QString kClient = QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
const QString kTenant = QStringLiteral("9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d");

class TeamsSetupDialog : public test::TeamsScreenRig {
protected:
    // Needs start() first, because the screen is loaded with the running engine. The window gets
    // its first step as a property, begin() is then invoked on it, and settle() runs before the
    // view is read. Returns null if the screen did not load, so callers assert the result before
    // they use it.
    TeamsSetupView* open(int step) {
        load(QStringLiteral("TeamsSetupDialog"), {{QStringLiteral("startStep"), step}});
        if (!screen || !screen->ready()) {
            return nullptr;
        }
        QMetaObject::invokeMethod(screen->window(), "begin");
        screen->settle();
        return screen->window()->property("setup").value<TeamsSetupView*>();
    }
    // A failed ASSERT leaves only this helper, not the test that called it. The helper returns
    // void because ASSERT needs that.
    void typeInto(const char* name, const QString& text) {
        ASSERT_TRUE(screen->click(QString::fromLatin1(name)));
        screen->retype(text);
    }
    // Pastes `text` over the whole text of the field `name`, as the user does with a block
    // copied elsewhere.
    void pasteInto(const char* name, const QString& text) {
        // Ctrl+A comes before Ctrl+V so that the block replaces the old text. Without it,
        // "contoso" in the field would be mixed into the pasted lines.
        QGuiApplication::clipboard()->setText(text);
        ASSERT_TRUE(screen->click(QString::fromLatin1(name)));
        screen->key(Qt::Key_A, Qt::ControlModifier);
        screen->key(Qt::Key_V, Qt::ControlModifier);
    }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
};

// The stored registration makes the IDs appear and the stored sign-in makes the account connected,
// so the test can tell whether saving the same pair again disturbs either.
TEST_F(TeamsSetupDialog, OpenedAtTheIdsWithAStoredRegistrationShowsItAndSavesItUnchanged) {
    start(true);
    storeSignIn();
    TeamsSetupView* setup = open(3);
    ASSERT_TRUE(setup);
    EXPECT_EQ(textOf("teams-setup-step"), "Step 3 of 4");
    EXPECT_EQ(textOf("teams-client-id"), FakeMicrosoft::kClientID);
    EXPECT_EQ(textOf("teams-tenant-id"), FakeMicrosoft::kTenantID);
    EXPECT_TRUE(item("teams-setup-next")->isEnabled()) << "valid at once";
    EXPECT_TRUE(shows("teams-setup-share"));
    EXPECT_FALSE(shows("teams-setup-hint"));
    EXPECT_FALSE(shows("teams-setup-switch-warning")) << "the same registration";
    grab("setup-ids");

    // Another app would disconnect the account: the step says so before it is saved.
    typeInto("teams-client-id", kClient);
    // The warning follows the typed text against the stored registration, with nothing saved in
    // between. Typing the stored ID again therefore clears it.
    EXPECT_TRUE(shows("teams-setup-switch-warning"));
    typeInto("teams-client-id", FakeMicrosoft::kClientID);
    EXPECT_FALSE(shows("teams-setup-switch-warning"));

    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-next")));
    EXPECT_EQ(setup->step(), 4);
    EXPECT_TRUE(teams->connected()) << "an unchanged registration keeps the sign-in";
    EXPECT_TRUE(shows("teams-setup-connected"));
    EXPECT_EQ(textOf("teams-setup-connected-text"), "Connected as Ada Example");
    EXPECT_EQ(textOf("teams-setup-done"), "Done");
    EXPECT_FALSE(shows("teams-connect"));
    grab("setup-connected");

    // Back returns to the IDs as they were; Done closes.
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-back")));
    EXPECT_EQ(setup->step(), 3);
    EXPECT_EQ(textOf("teams-client-id"), FakeMicrosoft::kClientID);
    // This Next saves the unchanged pair a second time, and the last step must still offer Done.
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-next")));
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-done")));
    EXPECT_FALSE(screen->window()->isVisible());
}

// Step 0 is the intro and stands outside the count, so the header runs from "Step 1 of 4" to "Step
// 4 of 4". Without a stored registration the ID fields start empty.
TEST_F(TeamsSetupDialog, WalksFromTheIntroThroughTheStepsAndCopiesWhatTheRegistrationNeeds) {
    start(false);
    TeamsSetupView* setup = open(0);
    ASSERT_TRUE(setup);
    EXPECT_FALSE(shows("teams-setup-step")) << "no header on the intro";
    EXPECT_FALSE(shows("teams-setup-back")) << "no Back on the intro";
    EXPECT_EQ(textOf("teams-setup-next"), "Start");
    grab("setup-intro");

    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-next")));
    EXPECT_EQ(textOf("teams-setup-step"), "Step 1 of 4");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-entra")));
    // The cast is unchecked, so it holds only while the engine's opener really is a FakeUrlOpener.
    const auto opener = std::static_pointer_cast<FakeUrlOpener>(engine->services().urlOpener);
    // Comparing the whole list also catches a page opened twice or an extra one.
    EXPECT_EQ(opener->opened(), QList<QUrl>{QUrl(TeamsSetupView::kEntraAppRegistrations)});
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-chip-redirect-copy")));
    EXPECT_EQ(clipboard(), Teams::kRegisteredRedirectUri.toString());
    EXPECT_EQ(Screen::accessibleName(item("teams-setup-chip-redirect-copy")), "Copied");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-chip-name-copy")));
    EXPECT_EQ(clipboard(), "Corvela");
    EXPECT_EQ(Screen::accessibleName(item("teams-setup-chip-redirect-copy")), "Copy")
        << "copying one value clears the mark of the other";
    grab("setup-register");

    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-next")));
    EXPECT_EQ(textOf("teams-setup-step"), "Step 2 of 4");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-chip-chat-read-copy")));
    EXPECT_EQ(clipboard(), "Chat.Read");
    grab("setup-permissions");

    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-next")));
    EXPECT_EQ(setup->step(), 3);
    EXPECT_EQ(textOf("teams-client-id"), "");
    // Empty fields disable Next without a hint; the hint is for text that is not an ID, as the
    // test of the pasted block shows.
    EXPECT_FALSE(shows("teams-setup-hint")) << "empty fields show no hint";
    EXPECT_FALSE(item("teams-setup-next")->isEnabled());
    EXPECT_FALSE(shows("teams-setup-share"));
    // Three times Back walks 3, 2, 1, 0. From the intro the button for users who already have
    // their IDs then jumps straight to step 3, past the registration and permission steps.
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-back")));
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-back")));
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-back")));
    EXPECT_EQ(setup->step(), 0);
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-have-ids")));
    EXPECT_EQ(setup->step(), 3);
}

// The waiting browser keeps the sign-in open until the test finishes it. That makes the busy state
// observable and lets the test choose the failure.
TEST_F(TeamsSetupDialog, APastedBlockFillsBothFieldsAndOnlyValidIdsAreSavedTrimmedAndLowerCased) {
    start(false, Browser::Waiting);
    TeamsSetupView* setup = open(3);
    ASSERT_TRUE(setup);

    // A bare word is no valid tenant, whereas the dotted domain typed further down is accepted
    // like a GUID.
    typeInto("teams-client-id", QStringLiteral("1234"));
    typeInto("teams-tenant-id", QStringLiteral("contoso"));
    EXPECT_TRUE(shows("teams-setup-hint")) << "both hold text and neither is an ID";
    EXPECT_FALSE(item("teams-setup-next")->isEnabled());
    grab("setup-ids-invalid");

    // The share text of a colleague, pasted into the tenant field.
    const TeamsConfig colleague{kClient, kTenant};
    // The block goes into one field only, yet both must change: the client ID "1234" is replaced
    // although nothing was pasted there.
    pasteInto("teams-tenant-id", TeamsSetupSteps::shareText(colleague));
    EXPECT_EQ(textOf("teams-client-id"), colleague.clientID);
    EXPECT_EQ(textOf("teams-tenant-id"), colleague.tenantID);
    EXPECT_FALSE(shows("teams-setup-hint"));
    EXPECT_TRUE(item("teams-setup-next")->isEnabled());

    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-share")));
    EXPECT_EQ(clipboard(), TeamsSetupSteps::shareText(colleague));
    EXPECT_EQ(textOf("teams-setup-share"), "Copied");
    // Editing an ID turns the button back.
    typeInto("teams-tenant-id", QStringLiteral("  Fabrikam.Example.COM "));
    EXPECT_EQ(textOf("teams-setup-share"), "Copy for colleagues");
    // The fields may hold spaces and capitals; the cleaned form appears in what is shared and
    // saved. "  Fabrikam.Example.COM " becomes "fabrikam.example.com", and the upper-cased client
    // ID becomes kClient again.
    typeInto("teams-client-id", QStringLiteral(" ") + kClient.toUpper() + QStringLiteral(" "));
    EXPECT_TRUE(item("teams-setup-next")->isEnabled()) << "upper case and spaces are valid";
    // Sharing already uses the cleaned IDs, before Next has saved them.
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-share")));
    EXPECT_EQ(clipboard(),
              "Corvela Teams\nClient ID " + kClient + "\nTenant ID fabrikam.example.com");

    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-next")));
    EXPECT_EQ(setup->step(), 4);
    // Asserted first because the next line dereferences the configuration.
    ASSERT_TRUE(teams->config());
    EXPECT_EQ(*teams->config(), (TeamsConfig{kClient, QStringLiteral("fabrikam.example.com")}));
    // The settings must hold the same cleaned values as the running Teams object, under these two
    // keys.
    Settings& settings = *engine->services().settings;
    EXPECT_EQ(settings.string(QStringLiteral("teamsClientID")), kClient);
    EXPECT_EQ(settings.string(QStringLiteral("teamsTenantID")), "fabrikam.example.com");

    // Signing in: the button waits while the browser is open; a failure shows its text.
    EXPECT_EQ(textOf("teams-setup-done"), "Sign in later");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-connect")));
    // The click only starts the sign-in. The test waits until the fake browser is really waiting,
    // since finish() needs a sign-in to answer.
    ASSERT_TRUE(waitUntil([this] { return waitingBrowser->waiting(); }));
    EXPECT_TRUE(shows("teams-setup-busy"));
    EXPECT_FALSE(item("teams-connect")->isEnabled());
    waitingBrowser->finish(std::unexpected(WebSignInError::CouldNotStart));
    // The result reaches the task through the event loop, so the screen is checked only after the
    // task has stopped.
    ASSERT_TRUE(waitUntil([setup] { return !setup->signInTask().running(); }));
    EXPECT_FALSE(shows("teams-setup-busy"));
    EXPECT_EQ(textOf("teams-setup-error"), teams->lastErrorText());
    EXPECT_EQ(textOf("teams-setup-error"), "The sign-in page could not be opened");
    // The failure follows a switch of the interface language.
    switchLanguage(QStringLiteral("zh"));
    // The view has to look the text up again for the new language; a sentence kept from the moment
    // of failure would stay English.
    EXPECT_EQ(textOf("teams-setup-error"), "无法打开登录页面");
    switchLanguage(QStringLiteral("en"));
    EXPECT_TRUE(item("teams-connect")->isEnabled()) << "the user may try again";
    grab("setup-sign-in-failed");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-setup-done")));
    EXPECT_FALSE(screen->window()->isVisible());
}

TEST_F(TeamsSetupDialog, SigningInThroughTheBrowserTurnsTheStepToConnected) {
    start(true);
    TeamsSetupView* setup = open(4);
    ASSERT_TRUE(setup);
    EXPECT_FALSE(shows("teams-setup-connected"));
    EXPECT_EQ(textOf("teams-setup-done"), "Sign in later");
    grab("setup-sign-in");
    ASSERT_TRUE(screen->click(QStringLiteral("teams-connect")));
    // A stopped task may also mean failure, so the connection is asserted separately and prints
    // the error text if it is missing.
    ASSERT_TRUE(waitUntil([setup] { return !setup->signInTask().running(); }));
    ASSERT_TRUE(teams->connected()) << teams->lastErrorText().toStdString();
    EXPECT_TRUE(shows("teams-setup-connected"));
    EXPECT_EQ(textOf("teams-setup-connected-text"), "Connected as Ada Example");
    EXPECT_EQ(textOf("teams-setup-done"), "Done");
    EXPECT_TRUE(screen->window()->isVisible()) << "the wizard never closes by itself";
}

} // namespace
} // namespace corvela
