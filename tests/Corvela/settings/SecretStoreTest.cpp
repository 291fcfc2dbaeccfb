/*
 * Tests SecretStore, which keeps named secrets in a credential backend and moves an older JSON
 * file into it on first use. Most tests run on a backend in memory that can be told to fail; the
 * others use one that blocks like an unlock prompt, to check time limits, launch and shutdown. The
 * store is driven through its public calls, and the outcome is then compared with the backend's
 * own entries, the file on disk and the log. Upload requests arrive through the event loop, so
 * they can be counted only after processEvents.
 */
#include "settings/SecretStore.h"

#include "TestHome.h"
#include "WaitUntil.h"
#include "platform/secrets/MemorySecretBackend.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvela {
namespace {

struct Fixture {
    std::shared_ptr<MemorySecretBackend> backend = std::make_shared<MemorySecretBackend>();
    QString legacyPath = test::freshFolder("secrets") + QStringLiteral("/secrets.json");
    int uploads = 0;
    // The callback captures this, so a Fixture must stay where it was built. The store does its
    // move on first use, which is why tests can still write the legacy file after this line.
    SecretStore store{backend, legacyPath, [this] { ++uploads; }};

    void writeLegacy(const QByteArray& json) const {
        QFile file(legacyPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
};

// A credential store behind an unlock prompt: every operation waits until the prompt is
// answered (then it runs on the entries in memory, or fails when the user refused) or
// dismissed through cancel().
class PromptedBackend final : public SecretBackend {
public:
    std::optional<std::string> read(const std::string& name) override {
        return prompt() ? entries.read(name) : std::nullopt;
    }
    bool write(const std::string& name, const std::string& value) override {
        // When the prompt is refused or dismissed, the && stops here and the entries stay
        // untouched.
        return prompt() && entries.write(name, value);
    }
    bool erase(const std::string& name) override { return prompt() && entries.erase(name); }
    std::optional<std::map<std::string, std::string>> list() override {
        return prompt() ? entries.list() : std::nullopt;
    }
    void cancel() override {
        std::lock_guard lock(mutex_);
        // A cancel with no prompt up is ignored; otherwise the flag would linger and dismiss the
        // next prompt at once.
        if (waiting_) {
            dismiss_ = true;
            ++dismissed_;
            changed_.notify_all();
        }
    }

    void answer(bool unlock) {
        std::lock_guard lock(mutex_);
        // The answer is kept, so later operations pass without a new prompt and shown() no longer
        // grows.
        answer_ = unlock;
        changed_.notify_all();
    }
    // How many operations met the prompt, and how many of them it dismissed.
    int shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    int dismissed() const {
        std::lock_guard lock(mutex_);
        return dismissed_;
    }
    bool waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

    // Open to the tests, which seed and inspect it directly without meeting the prompt.
    MemorySecretBackend entries;

private:
    // Returns whether the operation may run. It blocks the calling thread until answer() or
    // cancel() is called from another one.
    bool prompt() {
        std::unique_lock lock(mutex_);
        if (!answer_) {
            ++shown_;
            waiting_ = true;
            // Waiting releases the mutex, so that answer() and cancel() can get in; the condition
            // also guards against spurious wake-ups.
            changed_.wait(lock, [this] { return answer_.has_value() || dismiss_; });
            waiting_ = false;
            // Clears the flag so that it counts for one operation. Returning here matters, because
            // after a dismissal answer_ may still be empty and must not be dereferenced below.
            if (std::exchange(dismiss_, false)) {
                return false;
            }
        }
        return *answer_;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Empty until the user answers, then true for unlocked and false for refused.
    std::optional<bool> answer_;
    bool waiting_ = false;
    bool dismiss_ = false;
    int shown_ = 0;
    int dismissed_ = 0;
};

// Short enough that calls from the main thread and from a second thread both give up quickly.
constexpr SecretStore::TimeLimits kShortLimits{std::chrono::milliseconds(50),
                                               std::chrono::milliseconds(50)};

TEST(SecretStore, AnUnansweredPromptFailsTheCallInTimeAndLeavesTheEntryAsItWas) {
    auto backend = std::make_shared<PromptedBackend>();
    backend->entries.write("openai_api_key", "sk-old");
    SecretStore store{backend, {}, {}, kShortLimits};
    EXPECT_FALSE(store.setValue("openai_api_key", "sk-new"));
    EXPECT_EQ(store.value("openai_api_key"), "");
    // The same failure is checked away from the main thread; the join ends this call before the
    // counts are read.
    std::thread([&] { EXPECT_TRUE(store.allEntries().isEmpty()); }).join();
    // A call given up either never ran or had its prompt dismissed.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !backend->waiting(); }));
    // The failed calls returned while the backend was still blocked on another thread. Equal
    // counts show that each prompt raised was also taken down.
    EXPECT_EQ(backend->dismissed(), backend->shown());
    EXPECT_EQ(backend->entries.entries().at("openai_api_key"), "sk-old");
    EXPECT_TRUE(
        test::loggedText().contains("W [secrets] the credential store did not answer in time\n"));

    backend->answer(true);
    // Tried repeatedly, since one try could still run out of its 50 ms; writing the same value
    // again changes nothing.
    ASSERT_TRUE(
        pelnor::test::waitUntil([&] { return store.setValue("openai_api_key", "sk-new"); }));
    EXPECT_EQ(backend->entries.entries().at("openai_api_key"), "sk-new");
}

TEST(SecretStore, APromptComesUpAtLaunchWithNoCallerWaitingAndItsAnswerCounts) {
    for (const bool unlock : {true, false}) {
        SCOPED_TRACE(unlock ? "unlocked" : "refused");
        auto backend = std::make_shared<PromptedBackend>();
        backend->entries.write("local_api_key", "sk-local");
        SecretStore store{
            backend, {}, {}, {std::chrono::milliseconds(50), std::chrono::minutes(2)}};
        // Brings up the prompt before anyone has asked for a secret.
        store.prepare();
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return backend->shown() == 1; }));
        // The main thread does not wait for the user: the call fails and never runs.
        EXPECT_EQ(store.value("local_api_key"), "");
        backend->answer(unlock);
        // After a refusal there is nothing to wait for, so the condition holds at once.
        ASSERT_TRUE(pelnor::test::waitUntil(
            [&] { return !unlock || store.value("local_api_key") == "sk-local"; }));
        // The one answer decides this later call too: it succeeds after an unlock and fails after
        // a refusal.
        std::thread([&] { EXPECT_EQ(store.setValue("api_key_kimi", "sk-2"), unlock); }).join();
        // The call that gave up above neither raised a second prompt nor dismissed the one from
        // launch.
        EXPECT_EQ(backend->shown(), 1);
        EXPECT_EQ(backend->dismissed(), 0);
    }
}

TEST(SecretStore, GoingAwayWhileAPromptIsUpDismissesIt) {
    auto backend = std::make_shared<PromptedBackend>();
    auto store =
        std::make_unique<SecretStore>(backend, QString(), nullptr, SecretStore::TimeLimits{});
    store->prepare();
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return backend->shown() == 1; }));
    // Destroying the store has to cancel the blocked operation. The test's own pointer keeps the
    // backend alive, so the count can still be read.
    store.reset();
    EXPECT_EQ(backend->dismissed(), 1);
}

TEST(SecretStore, TrimsValuesAndABlankValueRemovesTheEntry) {
    Fixture f;
    EXPECT_EQ(f.store.value("openai_api_key"), "");
    EXPECT_TRUE(f.store.allEntries().isEmpty());

    EXPECT_TRUE(f.store.setValue("openai_api_key", " sk-abc\n"));
    EXPECT_EQ(f.store.value("openai_api_key"), "sk-abc");
    // Read from the backend itself, this shows that trimming happens before storing and not on
    // reading.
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
    // An unreachable store and a missing entry both read as an empty value; available() and the
    // result of setValue tell them apart.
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
    // This first read triggers the move, and the value from the file replaces the one already
    // stored.
    EXPECT_EQ(f.store.value("openai_api_key"), "sk-from-file");
    EXPECT_EQ(f.store.value("teams_account"), "wei@example.org");
    EXPECT_FALSE(f.backend->entries().contains("local_api_key"));
    EXPECT_FALSE(QFile::exists(f.legacyPath));

    QCoreApplication::processEvents(); // the upload request is queued to the main thread
    EXPECT_EQ(f.uploads, 1);

    const QString log = test::loggedText();
    EXPECT_TRUE(log.contains("I [secrets] migrated openai_api_key\n"));
    EXPECT_TRUE(log.contains("I [secrets] migrated teams_account\n"));
    // The log names the moved entries but must not contain their values.
    EXPECT_FALSE(log.contains("sk-from-file"));
}

TEST(SecretStore, ALegacyFileWithANonTextMemberContributesNothingAndStays) {
    Fixture f;
    f.writeLegacy(R"({"openai_api_key": "sk-1", "teams_token_issued": 1700000000})");
    // The number makes the whole file count for nothing, so even the well-formed openai_api_key is
    // not taken.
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
    // One entry did move, so the upload is requested although the file stays.
    EXPECT_EQ(f.uploads, 1);
}

TEST(SecretStore, ConcurrentFirstUsesWaitForOneMove) {
    Fixture f;
    f.writeLegacy(R"({"api_key_glm": "k-glm"})");
    std::vector<std::jthread> readers;
    std::atomic<int> sawKey = 0;
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back([&] {
            // A reader that did not wait for the move to finish would get an empty value and be
            // missing from the count.
            if (f.store.value("api_key_glm") == "k-glm") {
                ++sawKey;
            }
        });
    }
    // Destroying a jthread joins it, so the count is final afterwards. It must happen here, since
    // sawKey is declared after the readers and would be destroyed before them.
    readers.clear();
    EXPECT_EQ(sawKey, 8);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.uploads, 1);
}

TEST(SecretStore, WithoutALegacyFileTheFirstUseRequestsNoUpload) {
    Fixture f;
    EXPECT_EQ(f.store.value("openai_api_key"), "");
    // Delivers a request that might be queued; without this the count would be 0 in either case.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.uploads, 0);
}

} // namespace
} // namespace corvela
