/*
 * Tests SyncFolderSettings, which shares a chosen set of settings between devices through one
 * settings.json in a sync folder. A test prepares local settings and perhaps a file from another
 * device called desk, then calls start(), which applies that file, rewrites it or leaves it alone
 * depending on its time and content. Later local changes travel as queued signals to a timer on
 * the fake clock, so a test must run the event loop and advance the clock before an upload can be
 * seen. Keys and provider checks must stay out of the file in both directions.
 */
#include "settings/SyncFolderSettings.h"

#include "FakeClock.h"
#include "QtTestFiles.h"
#include "TestHome.h"
#include "platform/secrets/MemorySecretBackend.h"
#include "settings/ApiClient.h"
#include "settings/VerificationSecret.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;

class CountingHost : public SyncFolderSettings::Host {
public:
    void applyAiSettings() override { calls.append("apply"); }
    void askAiConsentIfNeeded() override { calls.append("consent"); }
    void reloadTeamsFromSettings() override { calls.append("teams"); }
    void settingsChanged() override { calls.append("changed"); }
    // Kept as a list and not as a number, so that tests can check the order of the calls too.
    QStringList calls;
};

struct Fixture {
    QString folder = test::freshFolder("sync");
    Settings settings{test::freshFolder("settings") + QStringLiteral("/Pelnor.json")};
    std::shared_ptr<MemorySecretBackend> backend = std::make_shared<MemorySecretBackend>();
    // No file exists at this path, so the first use of the secrets moves nothing in.
    SecretStore secrets{backend, folder + "/no-legacy.json", {}};
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    CountingHost host;
    // Built last from the members above and destroyed first, so what it refers to outlives it.
    SyncFolderSettings cloud{settings, secrets, clock};

    // Sync needs a folder; a test that wants none removes this setting again before start().
    Fixture() { settings.setValue("syncFolder", folder); }
    QString file() const { return folder + "/settings.json"; }
    void writeFile(const QByteArray& bytes) const { pelnor::test::writeBytes(file(), bytes); }
    QByteArray readFile() const { return pelnor::test::readBytes(file()); }
    // Cut to whole seconds, the precision of the time in the file, so that both can be compared
    // exactly.
    qint64 now() const { return static_cast<qint64>(clock->now()); }
    // Builds the file another device would have left at the given time. Secrets can be put in, to
    // check that they are ignored.
    QByteArray fileFrom(qint64 updatedAt, SyncFolderSettings::Values defaults,
                        QMap<QString, QString> secrets = {}) const {
        return SyncFolderSettings::encode(
            {QDateTime::fromSecsSinceEpoch(updatedAt, QTimeZone::UTC), "desk", defaults, secrets});
    }
    // Lets queued change notifications and timers run.
    void settle() const { QCoreApplication::processEvents(); }
    // Counts lines in the log, which does not belong to one fixture, so tests that use it keep to
    // a single Fixture.
    int uploads() const { return test::loggedText().count("[cloud-settings] uploaded ("); }
};

TEST(SyncFolderSettings, TheFileIsCompactSortedAndRoundTrips) {
    const SyncFolderSettings::Payload payload{
        QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::UTC),
        "desk",
        {{"keepRecording", true},
         {"apiModel", QString("gpt-5.5")},
         {"apiModels_glm", QStringList{"glm-4", "glm-5"}}},
        {}};
    // The values go in with keepRecording first and come out in alphabetical order. Comparing the
    // exact bytes pins the order, the missing spaces and the UTC form of the time.
    const QByteArray bytes = SyncFolderSettings::encode(payload);
    EXPECT_EQ(bytes, R"({"defaults":{"apiModel":"gpt-5.5","apiModels_glm":["glm-4","glm-5"],)"
                     R"("keepRecording":true},"device":"desk","secrets":{},)"
                     R"("updatedAt":"2023-11-14T22:13:20Z"})");
    const auto decoded = SyncFolderSettings::decode(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->updatedAt, payload.updatedAt);
    EXPECT_EQ(decoded->defaults, payload.defaults);
}

TEST(SyncFolderSettings, AFileThatIsNotCompleteOrHoldsOtherValuesIsNotDecoded) {
    // In order: no time, a number as a value, a number inside a list, a time that cannot be
    // parsed, an array in place of the object, and a text cut off in the middle.
    const char* broken[] = {
        R"({"defaults":{},"device":"d","secrets":{}})",
        R"({"defaults":{"x":5},"device":"d","secrets":{},"updatedAt":"2023-11-14T22:13:20Z"})",
        R"({"defaults":{"x":["a",1]},"device":"d","secrets":{},"updatedAt":"2023-11-14T22:13:20Z"})",
        R"({"defaults":{},"device":"d","secrets":{},"updatedAt":"yesterday"})",
        R"([1,2])",
        R"({"defaults":{},"device":"d","secre)",
    };
    for (const char* bytes : broken) {
        EXPECT_FALSE(SyncFolderSettings::decode(bytes).has_value()) << bytes;
    }
    // A complete file with an additional member, here format, is still accepted.
    EXPECT_TRUE(SyncFolderSettings::decode(R"({"defaults":{},"device":"d","secrets":{},"format":2,)"
                                           R"("updatedAt":"2023-11-14T22:13:20Z"})")
                    .has_value());
}

TEST(SyncFolderSettings, OnlyTheNamedSettingsOfTextSwitchOrListTypeAreSynced) {
    Fixture f;
    // A registered default is part of the synced set even though the user stored nothing for it.
    f.settings.registerDefaults({{"apiBaseUrl", QString("https://api.openai.com/v1")}});
    f.settings.setValue("apiModels_glm", QStringList{"glm-4"});
    // Without the underscore the name does not match the apiModels_ pattern, so it is left out.
    f.settings.setValue("apiModelsglm", QStringList{"x"});
    // The name is one that is synced, but a number is not an accepted type.
    f.settings.setValue("userName", 5);
    // A switch that is off is still a value and has to be in the result.
    f.settings.setValue("keepRecording", false);
    f.settings.setValue("aiConsent_kimi", QString("api.moonshot.cn"));
    f.settings.setValue("apiVerifiedSig_kimi", QString("abc"));
    const auto synced = f.cloud.syncedDefaults();
    EXPECT_EQ(synced.keys(), (QStringList{"apiBaseUrl", "apiModels_glm", "keepRecording"}));
    EXPECT_EQ(std::get<QStringList>(synced["apiModels_glm"]), QStringList{"glm-4"});
}

TEST(SyncFolderSettings, WithoutASyncFolderOrWithSyncOffNothingStarts) {
    Fixture off;
    off.settings.setValue("icloudSync", false);
    // With a key present, start() would write a file if sync were on, so the missing file below is
    // due to the switch.
    off.secrets.setValue("openai_api_key", "sk-1");
    off.cloud.start(&off.host);
    EXPECT_FALSE(off.cloud.filePath().has_value());
    EXPECT_FALSE(QFile::exists(off.file()));

    Fixture none;
    // Undoes what the Fixture constructor set.
    none.settings.remove("syncFolder");
    none.cloud.start(&none.host);
    EXPECT_FALSE(none.cloud.filePath().has_value());
    EXPECT_FALSE(none.cloud.syncKbFolder().has_value());
}

TEST(SyncFolderSettings, AtLaunchWithoutAFileOnlyADeviceWithKeysWritesOne) {
    Fixture empty;
    empty.cloud.start(&empty.host);
    EXPECT_FALSE(QFile::exists(empty.file()));

    Fixture keyed;
    ASSERT_TRUE(keyed.secrets.setValue("openai_api_key", "sk-secret"));
    keyed.settings.setValue("apiModel", QString("gpt-5.5"));
    keyed.cloud.start(&keyed.host);
    const auto written = SyncFolderSettings::decode(keyed.readFile());
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(written->secrets.isEmpty());
    // The raw bytes are searched as well, in case the key landed somewhere the decoder does not
    // look.
    EXPECT_FALSE(keyed.readFile().contains("sk-secret"));
    // In Qt's permission flags these bits cover group and others, so none of their read, write or
    // execute rights may be set.
    EXPECT_EQ(QFileInfo(keyed.file()).permissions() & 0x0077, 0); // user only
    // An upload records its own time as applied, so the device does not later take its own file
    // for a newer one.
    EXPECT_EQ(keyed.settings.number("cloudSettingsAppliedAt"), keyed.now());
    // The one setting is apiModel; the syncFolder setting from the Fixture is not shared and not
    // counted.
    EXPECT_TRUE(test::loggedText().contains("I [cloud-settings] uploaded (1 settings, 0 keys)\n"));
}

TEST(SyncFolderSettings, AProviderCheckStaysOnTheDeviceThatMadeIt) {
    Fixture f;
    ASSERT_TRUE(f.secrets.setValue("openai_api_key", "sk-weak"));
    const QString signature =
        apiVerificationSignature("https://proxy.example/v1", "sk-weak", f.settings);
    f.settings.setValue("apiVerifiedSig_openai", signature);
    f.settings.setValue("apiModel", QString("gpt-5.5"));
    f.cloud.start(&f.host);
    const QByteArray uploaded = f.readFile();
    // Makes sure that a real upload took place; without one the checks for missing content below
    // would prove nothing.
    ASSERT_TRUE(uploaded.contains("gpt-5.5"));
    EXPECT_FALSE(uploaded.contains("apiVerifiedSig_"));
    const QByteArray secret = f.settings.verificationSecret().value();
    ASSERT_EQ(secret.size(), VerificationSecret::kSize);
    // Looks for the raw bytes and for both usual text forms, since JSON could only hold the secret
    // in encoded form.
    for (const QByteArray& form : {secret, secret.toHex(), secret.toBase64()}) {
        EXPECT_FALSE(uploaded.contains(form));
    }
    // Nothing else may be left in the shared folder, where other devices would see it.
    EXPECT_EQ(QDir(f.folder).entryList(QDir::Files), QStringList{"settings.json"});

    // A file of an earlier version, or of another device, holds its own signatures: this
    // device's check is kept, and settings outside the shared set are not taken either.
    Fixture g;
    g.settings.setValue("apiVerifiedSig_openai", QString("mine"));
    g.writeFile(g.fileFrom(g.now() + 10, {{"apiVerifiedSig_openai", QString("theirs")},
                                          {"kbFolderLinks", QString("[]")},
                                          {"apiModel", QString("from-desk")}}));
    g.cloud.start(&g.host);
    // Shows that the file was applied, so the two values checked next were left out by choice and
    // not because the file was skipped.
    EXPECT_EQ(g.settings.string("apiModel"), "from-desk");
    EXPECT_EQ(g.settings.string("apiVerifiedSig_openai"), "mine");
    EXPECT_FALSE(g.settings.isStored("kbFolderLinks"));
}

TEST(SyncFolderSettings, AFileIsAppliedOnlyWhenMoreThanASecondNewer) {
    Fixture f;
    const qint64 t = f.now();
    // The file at t is exactly one second newer than t - 1, which is not enough.
    f.settings.setValue("cloudSettingsAppliedAt", double(t - 1));
    f.writeFile(f.fileFrom(t, {{"apiModel", QString("from-desk")}}));
    f.cloud.start(&f.host);
    EXPECT_FALSE(f.settings.isStored("apiModel"));
    EXPECT_TRUE(f.host.calls.isEmpty());

    Fixture g;
    // Here the difference is 1.5 seconds, just over the limit, so the same kind of file is
    // applied.
    g.settings.setValue("cloudSettingsAppliedAt", double(t) - 1.5);
    g.writeFile(g.fileFrom(t, {{"apiModel", QString("from-desk")},
                               {"pinnedRecords", QStringList{"a.md"}},
                               {"keepRecording", true}}));
    g.cloud.start(&g.host);
    EXPECT_EQ(g.settings.string("apiModel"), "from-desk");
    EXPECT_EQ(g.settings.strings("pinnedRecords"), QStringList{"a.md"});
    EXPECT_TRUE(g.settings.boolean("keepRecording"));
    // The time of the applied file becomes the new mark, so the next start does not apply it
    // again.
    EXPECT_EQ(g.settings.number("cloudSettingsAppliedAt"), double(t));
    // The order is part of the check: teams are reloaded first, and the general change notice
    // comes last.
    EXPECT_EQ(g.host.calls, (QStringList{"teams", "apply", "consent", "changed"}));
    EXPECT_TRUE(test::loggedText().contains(
        "I [cloud-settings] applied settings from desk (2023-11-14 22:13:20 +0000)\n"));
}

TEST(SyncFolderSettings, KeysInTheSharedFileAreNotTakenAndTheFileIsRewrittenWithout) {
    Fixture f;
    f.writeFile(
        f.fileFrom(f.now(), {{"apiModel", QString("m")}}, {{"openai_api_key", "sk-planted"}}));
    f.cloud.start(&f.host);
    // The key is dropped while the setting in the same file is taken; the file is then written
    // again without the key.
    EXPECT_EQ(f.secrets.value("openai_api_key"), "");
    EXPECT_EQ(f.settings.string("apiModel"), "m");
    const auto rewritten = SyncFolderSettings::decode(f.readFile());
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_TRUE(rewritten->secrets.isEmpty());
    EXPECT_FALSE(f.readFile().contains("sk-planted"));
}

TEST(SyncFolderSettings, AtLaunchASharedFileMissingALocalSettingIsRewritten) {
    Fixture f;
    f.settings.setValue("userName", QString("Wei"));
    f.settings.setValue("apiModel", QString("local"));
    // Marks the device as newer than the file, which is 60 seconds old, so the file is not
    // applied.
    f.settings.setValue("cloudSettingsAppliedAt", double(f.now()));
    f.writeFile(f.fileFrom(f.now() - 60, {{"apiModel", QString("other")}}));
    f.cloud.start(&f.host);
    EXPECT_TRUE(test::loggedText().contains(
        "I [cloud-settings] this device has settings the shared file lacks\n"));
    // Only the missing userName leads to the rewrite; the differing apiModel alone would not, as
    // the second half shows.
    EXPECT_TRUE(SyncFolderSettings::decode(f.readFile())->defaults.contains("userName"));
    EXPECT_EQ(f.settings.string("apiModel"), "local"); // the older file was not applied

    Fixture same;
    same.settings.setValue("apiModel", QString("mine"));
    same.settings.setValue("cloudSettingsAppliedAt", double(same.now()));
    const QByteArray file = same.fileFrom(same.now() - 60, {{"apiModel", QString("theirs")}});
    same.writeFile(file);
    same.cloud.start(&same.host);
    // Both sides have the same keys and differ in one value, so the file must stay the same byte
    // for byte.
    EXPECT_EQ(same.readFile(), file);
}

TEST(SyncFolderSettings, ChangesAreUploadedOnceThreeSecondsAfterTheLastAndNotWhenUndone) {
    Fixture f;
    f.settings.setValue("apiModel", QString("a"));
    // The file holds the same value as the device, so start() has nothing to upload and the count
    // begins at 0.
    f.writeFile(f.fileFrom(f.now() - 60, {{"apiModel", QString("a")}}));
    f.settings.setValue("cloudSettingsAppliedAt", double(f.now()));
    f.cloud.start(&f.host);
    ASSERT_EQ(f.uploads(), 0);

    f.settings.setValue("apiModel", QString("b"));
    // The change notice is queued. It must be delivered before the clock moves, or the three
    // seconds would start too late.
    f.settle();
    f.clock->advance(2s);
    f.settings.setValue("apiModel", QString("c"));
    f.settle();
    // Three seconds have passed since b but one since c: the second change restarted the wait.
    f.clock->advance(1s);
    f.settle();
    EXPECT_EQ(f.uploads(), 0);
    // Now it is three seconds after c, so one upload goes out, and it carries c and not b.
    f.clock->advance(2s);
    f.settle();
    EXPECT_EQ(f.uploads(), 1);
    EXPECT_EQ(std::get<QString>(SyncFolderSettings::decode(f.readFile())->defaults["apiModel"]),
              "c");

    f.settings.setValue("apiModel", QString("d"));
    f.settle();
    // Back to the uploaded value before the wait is over, so when the timer fires there is no
    // difference to upload.
    f.settings.setValue("apiModel", QString("c"));
    f.settle();
    f.clock->advance(3s);
    f.settle();
    EXPECT_EQ(f.uploads(), 1);
}

TEST(SyncFolderSettings, ValuesWrittenByAnApplyAreNotUploadedBack) {
    Fixture f;
    f.writeFile(f.fileFrom(f.now(), {{"apiModel", QString("theirs")}}));
    f.cloud.start(&f.host);
    f.settle();
    // Applying the file changes the local settings like any edit would. Waiting out the full three
    // seconds shows that these changes do not send the file back.
    f.clock->advance(3s);
    f.settle();
    EXPECT_EQ(f.uploads(), 0);
}

TEST(SyncFolderSettings, ADamagedFileChangesNothing) {
    Fixture f;
    f.settings.setValue("apiModel", QString("mine"));
    // The time lies far in the future, so age cannot be why the file is ignored. The number in
    // userName spoils the whole file, including the valid apiModel.
    f.writeFile(R"({"defaults":{"apiModel":"x","userName":7},"device":"d","secrets":{},)"
                R"("updatedAt":"2099-01-01T00:00:00Z"})");
    f.cloud.start(&f.host);
    EXPECT_EQ(f.settings.string("apiModel"), "mine");
    EXPECT_TRUE(f.host.calls.isEmpty());
}

TEST(SyncFolderSettings, TheKnowledgeBaseFolderLiesInTheSyncFolder) {
    Fixture f;
    // Works without start() and creates the folder if needed, as the last check shows.
    const auto kb = f.cloud.syncKbFolder();
    ASSERT_TRUE(kb.has_value());
    EXPECT_EQ(*kb, f.folder + "/Documents/kb");
    EXPECT_TRUE(QFileInfo(*kb).isDir());
}

} // namespace
} // namespace corvela
