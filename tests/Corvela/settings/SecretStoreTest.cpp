#include "settings/SecretStore.h"

#include "TestHome.h"
#include "platform/secrets/MemorySecretBackend.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace corvela {
namespace {

struct Fixture {
    std::shared_ptr<MemorySecretBackend> backend = std::make_shared<MemorySecretBackend>();
    QString legacyPath = test::freshFolder("secrets") + QStringLiteral("/secrets.json");
    int uploads = 0;
    SecretStore store{backend, legacyPath, [this] { ++uploads; }};

    void writeLegacy(const QByteArray& json) const {
        QFile file(legacyPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
};

TEST(SecretStore, TrimsValuesAndABlankValueRemovesTheEntry) {
    Fixture f;
    EXPECT_EQ(f.store.value("openai_api_key"), "");
    EXPECT_TRUE(f.store.allEntries().isEmpty());

    EXPECT_TRUE(f.store.setValue("openai_api_key", " sk-abc\n"));
    EXPECT_EQ(f.store.value("openai_api_key"), "sk-abc");
    EXPECT_EQ(f.backend->entries().at("openai_api_key"), "sk-abc");

    EXPECT_TRUE(f.store.setValue("openai_api_key", "  "));
    EXPECT_EQ(f.store.value("openai_api_key"), "");
    EXPECT_TRUE(f.store.setValue("never_stored", "")); // removing nothing is no error
    EXPECT_TRUE(f.store.allEntries().isEmpty());
}

TEST(SecretStore, AStoreThatCannotBeReachedKeepsNothingAndSaysSo) {
    Fixture f;
    ASSERT_TRUE(f.store.setValue("api_key_kimi", "sk-1"));
    f.backend->setFailing(true);
    EXPECT_FALSE(f.store.available());
    EXPECT_FALSE(f.store.setValue("api_key_kimi", "sk-2"));
    EXPECT_EQ(f.store.value("api_key_kimi"), "");
    EXPECT_TRUE(f.store.allEntries().isEmpty());
    f.backend->setFailing(false);
    EXPECT_EQ(f.store.value("api_key_kimi"), "sk-1"); // the entry is as it was
}

TEST(SecretStore, TheLegacyFileMovesInOnceAndItsValuesWin) {
    Fixture f;
    f.backend->write("openai_api_key", "sk-from-store");
    f.writeLegacy(R"({"openai_api_key": "sk-from-file", "teams_account": " wei@example.org ",
                      "local_api_key": "  "})");
    EXPECT_EQ(f.store.value("openai_api_key"), "sk-from-file");
    EXPECT_EQ(f.store.value("teams_account"), "wei@example.org");
    EXPECT_FALSE(f.backend->entries().contains("local_api_key"));
    EXPECT_FALSE(QFile::exists(f.legacyPath));

    QCoreApplication::processEvents(); // the upload request is queued to the main thread
    EXPECT_EQ(f.uploads, 1);

    const QString log = test::loggedText();
    EXPECT_TRUE(log.contains("I [secrets] migrated openai_api_key\n"));
    EXPECT_TRUE(log.contains("I [secrets] migrated teams_account\n"));
    EXPECT_FALSE(log.contains("sk-from-file"));
}

TEST(SecretStore, ALegacyFileWithANonTextMemberContributesNothingAndStays) {
    Fixture f;
    f.writeLegacy(R"({"openai_api_key": "sk-1", "teams_token_issued": 1700000000})");
    EXPECT_TRUE(f.store.allEntries().isEmpty());
    EXPECT_TRUE(QFile::exists(f.legacyPath));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.uploads, 0);
}

TEST(SecretStore, ALegacyEntryThatCannotBeStoredKeepsTheFileForTheNextLaunch) {
    Fixture f;
    f.backend->failWritesOf("teams_refresh_token");
    f.writeLegacy(R"({"openai_api_key": "sk-1", "teams_refresh_token": "token"})");
    EXPECT_EQ(f.store.value("openai_api_key"), "sk-1");
    EXPECT_TRUE(QFile::exists(f.legacyPath));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.uploads, 1);
}

TEST(SecretStore, ConcurrentFirstUsesWaitForOneMove) {
    Fixture f;
    f.writeLegacy(R"({"api_key_glm": "k-glm"})");
    std::vector<std::jthread> readers;
    std::atomic<int> sawKey = 0;
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back([&] {
            if (f.store.value("api_key_glm") == "k-glm") {
                ++sawKey;
            }
        });
    }
    readers.clear();
    EXPECT_EQ(sawKey, 8);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.uploads, 1);
}

TEST(SecretStore, WithoutALegacyFileTheFirstUseRequestsNoUpload) {
    Fixture f;
    EXPECT_EQ(f.store.value("openai_api_key"), "");
    QCoreApplication::processEvents();
    EXPECT_EQ(f.uploads, 0);
}

} // namespace
} // namespace corvela
