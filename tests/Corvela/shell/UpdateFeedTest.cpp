/*
 * Follows an app update from the feed's two JSON documents to a file handed to the user. The
 * static readers of UpdateChecker are first tried on literal input. Then a checker that stands for
 * a running 3.1 build 56 fetches the documents from a fake HTTP server and decides whether to
 * offer a release. The last test passes the checker's download URL to a DirectUpdater, which hands
 * a file over once its SHA-256 matches. The fixture shares one server, network manager and clock,
 * and handlers have to be registered before a check starts.
 */
#include "shell/DirectUpdater.h"
#include "shell/update/UpdateChecker.h"

#include "FakeClock.h"
#include "FakeHttpServer.h"
#include "TestHome.h"
#include "WaitUntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::FakeHttpServer;

// Joins the values into the JSON text without escaping them, so a caller must not pass quotes or
// backslashes unless it wants a broken document.
std::string descriptor(const std::string& version, const std::string& build,
                       const std::string& sha256, const std::string& file = "pelnor.deb") {
    return R"({"version":")" + version + R"(","build":")" + build + R"(","file":")" + file +
           R"(","sha256":")" + sha256 + R"(","notes":{"en-US":"Faster captions."}})";
}

// 64 hex digits, the length of a SHA-256 digest, so the descriptors that carry it are not rejected
// for their checksum.
const std::string kDigest(64, 'a');

TEST(UpdateFeed, DocumentsAreReadByTheirRules) {
    // Enforcement is the fallback: a missing document, broken JSON, a missing key and the string
    // "no" all leave it on. Just the JSON boolean false turns it off.
    EXPECT_TRUE(UpdateChecker::parseVersionsFeed(std::nullopt).enforce);
    EXPECT_TRUE(UpdateChecker::parseVersionsFeed(QByteArray("not json")).enforce);
    EXPECT_TRUE(UpdateChecker::parseVersionsFeed(QByteArray(R"({"enforce":"no"})")).enforce);
    EXPECT_TRUE(UpdateChecker::parseVersionsFeed(QByteArray(R"({})")).enforce);
    EXPECT_FALSE(UpdateChecker::parseVersionsFeed(QByteArray(R"({"enforce":false})")).enforce);

    // The file name must be a plain name with a known extension. These try a parent folder, a
    // subfolder, an upper-case extension, an unlisted one, a double dot and an empty name, each
    // with otherwise valid fields, so the name alone causes the rejection.
    for (const char* file : {"../x.deb", "a/x.deb", "x.DEB", "x.zip", "x..deb", ""}) {
        EXPECT_FALSE(UpdateChecker::parseDirectRelease(
            QByteArray::fromStdString(descriptor("2.0", "1", kDigest, file))))
            << file;
    }
    // One digit short of a full digest.
    EXPECT_FALSE(UpdateChecker::parseDirectRelease(
        QByteArray::fromStdString(descriptor("2.0", "1", std::string(63, 'a')))));
    EXPECT_FALSE(
        UpdateChecker::parseDirectRelease(QByteArray::fromStdString(descriptor("", "1", kDigest))));
    // Leaves the build key out altogether. The next descriptor has it as an empty string and is
    // accepted, so the key must be present but may be blank.
    EXPECT_FALSE(UpdateChecker::parseDirectRelease(
        QByteArray(R"({"version":"2.0","file":"p.deb","sha256":")" + QByteArray(64, 'a') + "\"}")))
        << "build is required";
    const auto read = UpdateChecker::parseDirectRelease(
        QByteArray::fromStdString(descriptor("2.0", "", std::string(64, 'A'), "Pelnor.AppImage")));
    ASSERT_TRUE(read);
    // The digest went in as upper-case A and comes out in lower case, the form that toHex gives
    // for a computed hash.
    EXPECT_EQ(read->sha256, QString(64, u'a'));
    EXPECT_EQ(read->notes.value("en-US"), "Faster captions.");
    const auto mixedNotes = UpdateChecker::parseDirectRelease(
        QByteArray(R"({"version":"2","build":"","file":"p.tar.xz","sha256":")" +
                   QByteArray(64, 'b') + R"(","notes":{"en-US":"x","de-DE":3}})"));
    ASSERT_TRUE(mixedNotes);
    // The German note is a number, which drops the whole set of notes, the valid English one
    // included, but not the release itself.
    EXPECT_TRUE(mixedNotes->notes.isEmpty());
}

TEST(UpdateFeed, VersionsCompareByTheirParts) {
    // A missing part counts as zero, so 1.2 and 1.2.0 are level.
    EXPECT_FALSE(UpdateChecker::isNewer("1.2", "1.2.0"));
    // Parts compare as numbers: 10 beats 9, though as text "1.10" sorts before "1.9".
    EXPECT_TRUE(UpdateChecker::isNewer("1.10", "1.9"));
    EXPECT_EQ(UpdateChecker::versionParts(" 2.0 "), (std::vector<long long>{2, 0}));
    // A part that is not wholly a number becomes 0, so "2b" does not count as 2. In the next case
    // the empty part between two dots is skipped instead of becoming 0.
    EXPECT_EQ(UpdateChecker::versionParts("1.2b"), (std::vector<long long>{1, 0}));
    EXPECT_EQ(UpdateChecker::versionParts("1..3"), (std::vector<long long>{1, 3}));
    // The build decides when the versions are level, and both builds must then be numbers: 57
    // beats 56, but neither an empty build nor a comparison with "56a" counts as newer. An older
    // version loses whatever its build, as 3.0 build 99 does to 3.1 build 1.
    EXPECT_TRUE(UpdateChecker::isNewerRelease("3.1", "57", "3.1", "56"));
    EXPECT_FALSE(UpdateChecker::isNewerRelease("3.1", "", "3.1", "56"));
    EXPECT_FALSE(UpdateChecker::isNewerRelease("3.1", "57", "3.1", "56a"));
    EXPECT_FALSE(UpdateChecker::isNewerRelease("3.0", "99", "3.1", "1"));

    const QHash<QString, QString> notes{
        {"zh-Hans", "更快"}, {"de-DE", "  \n"}, {"en-US", "Faster"}};
    // There is no zh-HK entry, so another Chinese one is used before English is considered.
    EXPECT_EQ(UpdateChecker::localizedNotes(notes, "zh-HK"), "更快");
    EXPECT_EQ(UpdateChecker::localizedNotes(notes, "de"), "Faster") << "blank notes fall through";
    EXPECT_FALSE(UpdateChecker::localizedNotes({}, "en"));
}

TEST(UpdateFeed, OnlyHttpsOrLoopbackFeedsAreRead) {
    // Plain http is accepted for the loopback address, which is what lets the fake server below
    // act as a feed. The ftp case shows that a loopback host does not excuse another scheme.
    EXPECT_TRUE(UpdateChecker::isSafeFeed(QUrl("https://updates.example.org")));
    EXPECT_TRUE(UpdateChecker::isSafeFeed(QUrl("http://127.0.0.1:8080")));
    EXPECT_FALSE(UpdateChecker::isSafeFeed(QUrl("http://updates.example.org")));
    EXPECT_FALSE(UpdateChecker::isSafeFeed(QUrl("ftp://127.0.0.1")));
    EXPECT_FALSE(UpdateChecker::isSafeFeed(QUrl()));
}

class UpdateCheck : public ::testing::Test {
protected:
    // The handlers capture the texts by value because they run later, during a check, when the
    // arguments of this call are gone. Tests call this again to change what the feed says, and the
    // status applies to the descriptor alone.
    void serve(const std::string& versions, const std::string& latest, int status = 200) {
        server.on("GET", "/corvela/versions.json", [versions](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply{.body = versions};
        });
        server.on("GET", "/corvela/downloads/latest.json",
                  [latest, status](const FakeHttpServer::Request&) {
                      return FakeHttpServer::Reply{.status = status, .body = latest};
                  });
    }
    std::optional<AppUpdate> check(UpdateChecker& checker) {
        // Runs the event loop until the coroutine is done, so the update read next is the outcome
        // of this check.
        QCoro::waitFor(checker.check());
        return checker.update();
    }

    FakeHttpServer server;
    std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    // Declared last because its initializer uses the server, the network manager and the clock,
    // and members are built in declaration order.
    UpdateChecker checker{QUrl(QString::fromStdString(server.url())), "3.1", "56", network, clock};
};

TEST_F(UpdateCheck, NewerRequiredSameAndMalformedFeeds) {
    // Build 1 is lower than the running 56, but 3.2 is a newer version than 3.1, so the build does
    // not matter.
    serve(R"({"enforce":false})", descriptor("3.2", "1", kDigest));
    auto update = check(checker);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->label(), "3.2 (1)");
    EXPECT_FALSE(update->required);
    EXPECT_EQ(update->notes, "Faster captions.");
    EXPECT_EQ(checker.downloadUrl(update->file).path(), "/corvela/downloads/pelnor.deb");

    serve("{}", descriptor("3.1", "57", kDigest));
    update = check(checker);
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->required) << "no enforce key: required";

    serve("{}", descriptor("3.1", "56", kDigest));
    EXPECT_FALSE(check(checker)) << "the running release is not offered";

    // Puts an update in place first, so that the malformed descriptor has something to withdraw.
    serve("{}", descriptor("3.2", "1", kDigest));
    ASSERT_TRUE(check(checker));
    serve("{}", R"({"version": "3.2", "build": )");
    EXPECT_FALSE(check(checker)) << "a malformed descriptor withdraws the update";
    // The body is a valid, newer release; the 500 status alone keeps it from being offered.
    serve("{}", descriptor("3.2", "1", kDigest), 500);
    EXPECT_FALSE(check(checker));
}

TEST_F(UpdateCheck, ChecksRunEverySixHoursAtMost) {
    serve("{}", descriptor("3.2", "1", kDigest));
    checker.checkIfDue();
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !checker.checking(); }));
    ASSERT_TRUE(checker.update());
    // Drops the requests of the first check, so an empty list below means that the second call
    // sent nothing.
    server.clear_requests();
    // Exactly one cadence later a check is not yet due; one second more makes it due.
    clock->advance(UpdateChecker::kCadence);
    checker.checkIfDue();
    EXPECT_FALSE(checker.checking());
    EXPECT_TRUE(server.requests().empty());
    clock->advance(std::chrono::seconds(1));
    checker.checkIfDue();
    // Read right after the call, without running the event loop: checkIfDue must raise this flag
    // before it returns.
    EXPECT_TRUE(checker.checking());
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !checker.checking(); }));
    EXPECT_FALSE(server.requests().empty());
}

TEST_F(UpdateCheck, AFeedElsewhereIsNeverReadAndDemoModeNeverChecks) {
    serve("{}", descriptor("3.2", "1", kDigest));
    UpdateChecker plain(QUrl("http://updates.example.org"), "3.1", "56", network, clock);
    EXPECT_FALSE(check(plain));
    checker.setDisabled(true);
    EXPECT_FALSE(check(checker));
    // The disabled checker points at this server and would have left requests here if it had
    // tried.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateCheck, OnlyADownloadWithTheNamedDigestIsHandedToTheUser) {
    const std::string release = "the release's bytes";
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(release), QCryptographicHash::Sha256)
            .toHex());
    server.on("GET", "/corvela/downloads/pelnor.deb", [release](const FakeHttpServer::Request&) {
        return FakeHttpServer::Reply{.body = release, .contentType = "application/octet-stream"};
    });
    const QString folder = test::freshFolder(QStringLiteral("downloads"));
    QStringList revealed;
    // The callback stands in for showing the file to the user. It writes to a local list by
    // reference, so the list is declared before the updater and outlives it.
    DirectUpdater updater(network, folder, [&](const QString& path) { revealed << path; });
    const QUrl url = checker.downloadUrl(QStringLiteral("pelnor.deb"));

    AppUpdate wrong{
        .version = "3.2", .build = "1", .file = "pelnor.deb", .sha256 = QString(64, u'0')};
    // The server delivers the file, and the failure comes from the comparison afterwards. It must
    // leave neither a file in the folder nor a call to the callback.
    QCoro::waitFor(updater.start(wrong, url));
    EXPECT_EQ(updater.phase(), DirectUpdater::Phase::failed);
    EXPECT_EQ(updater.message(), "The download did not match its checksum and was deleted");
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "nothing of it is kept";

    AppUpdate right = wrong;
    right.sha256 = digest;
    // Reuses the updater that has just failed: a failed download does not block the next, and
    // success returns the phase to idle.
    QCoro::waitFor(updater.start(right, url));
    EXPECT_EQ(updater.phase(), DirectUpdater::Phase::idle);
    ASSERT_EQ(revealed, QStringList{folder + "/pelnor.deb"});
    QFile kept(revealed.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll().toStdString(), release);

    // No handler is registered for this name, so the download itself fails, before the checksum
    // can matter.
    QCoro::waitFor(updater.start(right, checker.downloadUrl(QStringLiteral("gone.deb"))));
    EXPECT_EQ(updater.phase(), DirectUpdater::Phase::failed);
}

} // namespace
} // namespace corvela
