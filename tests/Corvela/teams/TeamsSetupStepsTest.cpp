/*
 * Checks the rules behind the guide that registers the app: moving between its steps, judging the
 * two IDs, warning of a switch to another app, and splitting a pasted block over both fields. The
 * functions take plain values and return plain values, so no window, account or network is
 * involved. Pasted text goes through idsChanged first, and the fields it returns can then be
 * judged by validIDs; the last test runs the two in that order.
 */
#include "teams/TeamsSetupSteps.h"
#include "languages/L10n.h"

#include <gtest/gtest.h>

using namespace corvela;

namespace {

using Step = TeamsSetupSteps::Step;
using Fields = TeamsSetupSteps::Fields;

// The two IDs differ, so a mix-up of the fields shows, and both contain letters, so the upper-case
// cases really change them.
const QString kClient = QStringLiteral("1a2b3c4d-0000-1111-2222-333344445555");
const QString kTenant = QStringLiteral("9f8e7d6c-aaaa-bbbb-cccc-ddddeeeeffff");

} // namespace

TEST(TeamsSetupSteps, StepsMoveWithinTheFiveAndHeaderTheFourAfterIntro) {
    // The raw values 0 to 4 are steps. The two values just outside that range must give nothing,
    // not the nearest step.
    EXPECT_EQ(TeamsSetupSteps::stepFromRaw(-1), std::nullopt);
    EXPECT_EQ(TeamsSetupSteps::stepFromRaw(5), std::nullopt);
    EXPECT_EQ(TeamsSetupSteps::stepFromRaw(3), Step::ids);

    struct Case {
        Step step;
        Step back;
        Step next;
        const char* header;
    };
    // At either end the move stays where it is: back from intro is intro, next from signIn is
    // signIn. The intro has no header and is not counted, so ids, with raw value 3, is "Step 3 of
    // 4".
    const std::vector<Case> cases{
        {Step::intro, Step::intro, Step::registerApp, ""},
        {Step::registerApp, Step::intro, Step::permissions, "Step 1 of 4"},
        {Step::permissions, Step::registerApp, Step::ids, "Step 2 of 4"},
        {Step::ids, Step::permissions, Step::signIn, "Step 3 of 4"},
        {Step::signIn, Step::ids, Step::signIn, "Step 4 of 4"},
    };
    L10n::setLang(QStringLiteral("en"));
    for (const Case& c : cases) {
        EXPECT_EQ(TeamsSetupSteps::back(c.step), c.back) << static_cast<int>(c.step);
        EXPECT_EQ(TeamsSetupSteps::next(c.step), c.next) << static_cast<int>(c.step);
        EXPECT_EQ(TeamsSetupSteps::stepHeader(c.step), QString::fromUtf8(c.header));
    }
    L10n::setLang(QStringLiteral("zh"));
    EXPECT_EQ(TeamsSetupSteps::stepHeader(Step::permissions),
              QString::fromUtf8("第 2 步，共 4 步"));
    L10n::setLang(QStringLiteral("en"));
}

TEST(TeamsSetupSteps, ValidIdsAreTrimmedLowerCasedGuidsOrATenantDomain) {
    struct Case {
        const char* name;
        Fields fields;
        // The pair as it would be used, trimmed and in lower case, or nothing when either field is
        // not acceptable.
        std::optional<TeamsConfig> valid;
        // Not simply the opposite of `valid`: while a field is empty there is neither a valid pair
        // nor a hint.
        bool hint;
    };
    // The client must be a GUID, while the tenant may also be a domain with a dot in it. The
    // malformed client ID is one digit short, with 11 instead of 12 in its last group. A field of
    // spaces holds no ID after trimming, yet it counts as filled in, so the hint shows.
    const std::vector<Case> cases{
        {"two GUIDs", {kClient, kTenant}, TeamsConfig{kClient, kTenant}, false},
        {"upper case with spaces and a line break",
         {"  " + kClient.toUpper() + "\n", "\t" + kTenant.toUpper() + " "},
         TeamsConfig{kClient, kTenant},
         false},
        {"tenant domain",
         {kClient, "contoso.example.com"},
         TeamsConfig{kClient, "contoso.example.com"},
         false},
        {"tenant domain in capitals",
         {kClient, "Contoso.Example"},
         TeamsConfig{kClient, "contoso.example"},
         false},
        {"tenant without a dot", {kClient, "contoso"}, std::nullopt, true},
        {"client not a GUID", {"1a2b3c4d-0000-1111-2222-33334444555", kTenant}, std::nullopt, true},
        {"client a domain", {"contoso.example", kTenant}, std::nullopt, true},
        {"only spaces count as text", {"  ", kTenant}, std::nullopt, true},
        {"an empty field shows no hint", {"", "nonsense"}, std::nullopt, false},
        {"both empty", {"", ""}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TeamsSetupSteps::validIDs(c.fields), c.valid) << c.name;
        EXPECT_EQ(TeamsSetupSteps::showsIdHint(c.fields), c.hint) << c.name;
    }
}

TEST(TeamsSetupSteps, SwitchWarningOnlyForAnotherAppWhileSignedIn) {
    const Fields typed{kClient, kTenant};
    const TeamsConfig same{kClient, kTenant};
    // Each of these two differs from the typed pair in one ID only, so both IDs have to be
    // compared.
    const TeamsConfig otherTenant{kClient, QStringLiteral("contoso.example")};
    const TeamsConfig otherClient{kTenant, kTenant};
    EXPECT_TRUE(TeamsSetupSteps::warnsOfSwitch(typed, otherTenant, true));
    EXPECT_TRUE(TeamsSetupSteps::warnsOfSwitch(typed, otherClient, true));
    // No warning without a sign-in, with the same pair, or with no earlier registration to switch
    // from.
    EXPECT_FALSE(TeamsSetupSteps::warnsOfSwitch(typed, otherTenant, false));
    EXPECT_FALSE(TeamsSetupSteps::warnsOfSwitch(typed, same, true));
    EXPECT_FALSE(TeamsSetupSteps::warnsOfSwitch(typed, std::nullopt, true));
    // The same IDs typed in capitals are no other app.
    EXPECT_FALSE(TeamsSetupSteps::warnsOfSwitch({kClient.toUpper(), kTenant}, same, true));
    // "nonsense" is neither a GUID nor a domain, so there is no valid pair to switch to and no
    // warning.
    EXPECT_FALSE(TeamsSetupSteps::warnsOfSwitch({kClient, "nonsense"}, otherTenant, true));
}

TEST(TeamsSetupSteps, APastedBlockIsSplitOverBothFields) {
    const QString share = TeamsSetupSteps::shareText({kClient, kTenant});
    EXPECT_EQ(share, "Corvela Teams\nClient ID " + kClient + "\nTenant ID " + kTenant);
    // The object ID is a third GUID standing between the two wanted ones. Taking the first two
    // GUIDs would make it the tenant, so the labels have to decide. The client ID is in capitals
    // here and must come out in lower case.
    const QString overviewEn =
        "Display name : Corvela\nApplication (client) ID : " + kClient.toUpper() +
        "\nObject ID : 00000000-1234-1234-1234-123412341234\n"
        "Directory (tenant) ID : " +
        kTenant;
    // The same block with Chinese labels and full-width colons.
    const QString overviewZh = QString::fromUtf8("显示名称：Corvela\n应用程序(客户端) ID：") +
                               kClient +
                               QString::fromUtf8("\n对象 ID：00000000-1234-1234-1234-123412341234\n"
                                                 "目录(租户) ID：") +
                               kTenant;
    const QString onlyClient = "Application (client) ID: " + kClient;
    const QString onlyTenant = "Directory (tenant) ID: " + kTenant;
    // Without labels the order decides: the client first, then the tenant.
    const QString unlabelled = kClient + "\n" + kTenant;
    // Neither value can come from a pasted block, so finding one in the result shows that the
    // field was left alone.
    const Fields before{QStringLiteral("old-client"), QStringLiteral("old-tenant")};

    struct Case {
        const char* name;
        QString text;
        // True when the text was pasted into the client field, false for the tenant field.
        bool client;
        Fields after;
    };
    // When a block is split, the field it was pasted into must not keep the block itself. It gets
    // its own ID or is emptied: a lone client ID pasted into the tenant field gives {kClient, ""}.
    // The other field changes only if the block has an ID for it. When the text is not split, the
    // fields come back as they were passed in.
    const std::vector<Case> cases{
        {"share text, client field", share, true, {kClient, kTenant}},
        {"share text, tenant field", share, false, {kClient, kTenant}},
        {"English overview", overviewEn, true, {kClient, kTenant}},
        {"Chinese overview, tenant field", overviewZh, false, {kClient, kTenant}},
        {"two unlabelled GUIDs", unlabelled, false, {kClient, kTenant}},
        {"only a client ID into the tenant field empties it", onlyClient, false, {kClient, ""}},
        {"only a client ID into the client field keeps the tenant",
         onlyClient,
         true,
         {kClient, before.tenantID}},
        {"only a tenant ID into the client field empties it", onlyTenant, true, {"", kTenant}},
        {"only a tenant ID into the tenant field", onlyTenant, false, {before.clientID, kTenant}},
        // Not split: one GUID (also with spaces), a long domain in the tenant field, a
        // block without any ID.
        {"one GUID with spaces", "   " + kClient + "   ", true, before},
        {"one GUID in the tenant field", kTenant, false, before},
        {"a long domain", "a-very-long-organization-name-indeed.onmicrosoft.com", false, before},
        {"no ID in the block", "this is not an ID at all, just some text", true, before},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TeamsSetupSteps::idsChanged(before, c.text, c.client), c.after) << c.name;
    }
    // The share text reads back as the same pair.
    EXPECT_EQ(TeamsSetupSteps::validIDs(TeamsSetupSteps::idsChanged({}, share, true)),
              (TeamsConfig{kClient, kTenant}));
}
