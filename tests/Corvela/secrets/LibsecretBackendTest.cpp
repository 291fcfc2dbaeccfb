/*
 * Exercises LibsecretBackend first against a bus address where nothing listens, then against a
 * real keyring on a private session bus. The WithKeyring suite redirects the environment to a
 * scratch folder, starts the bus and then the keyring as child processes, and stops them in
 * reverse order at the end. Its tests share that one keyring, so whatever one test stores stays
 * visible to the next unless it is erased.
 */
#include "platform/secrets/LibsecretBackend.h"

#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace corvela {
namespace {

namespace fs = std::filesystem;

// Starts `argv` with its standard input from `input` (when not empty); returns its pid.
pid_t start(std::vector<std::string> argv, const std::string& input = {}) {
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty() && ::pipe(pipeFds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
        // The child must not hold the write end itself, or its standard input would never reach
        // end of file after the parent closes its own copy.
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    }
    // These pointers refer to the strings in the by-value argv, which outlives the spawn call; the
    // list must end with a null pointer.
    std::vector<char*> args;
    for (auto& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH and returns an error number rather than setting pid to a failure
    // value, so -1 is stored by hand. Passing environ hands the child the variables set earlier
    // with setenv.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFds[0] >= 0) {
        ::close(pipeFds[0]);
        [[maybe_unused]] auto wrote = ::write(pipeFds[1], input.data(), input.size());
        ::close(pipeFds[1]);
    }
    return pid;
}

void stop(pid_t pid) {
    // A pid of -1 means the start failed, and kill would take it as every process it may signal.
    // Waiting after the signal reaps the child and ensures it has exited before the caller goes
    // on.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

TEST(LibsecretBackend, WithoutASecretServiceEveryOperationFails) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pelnor-bus", 1);
    LibsecretBackend backend;
    // A failed lookup gives nullopt, while an entry that does not exist gives an empty string, as
    // the keyring test below expects.
    EXPECT_EQ(backend.read("openai_api_key"), std::nullopt);
    EXPECT_FALSE(backend.write("openai_api_key", "sk-1"));
    EXPECT_FALSE(backend.erase("openai_api_key"));
    EXPECT_EQ(backend.list(), std::nullopt);
}

// A private session bus with GNOME Keyring on it, for this test program alone.
class WithKeyring : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps test programs that run at the same time in separate
        // folders.
        home_ = fs::temp_directory_path() / ("pelnor-keyring-" + std::to_string(::getpid()));
        fs::create_directories(home_ / "runtime");
        // The XDG base directory rules require the runtime folder to be accessible to its owner
        // alone.
        fs::permissions(home_ / "runtime", fs::perms::owner_all);
        // These variables must be set before the daemons start, because start passes on the
        // environment as it is at that moment.
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        const std::string socket = (home_ / "bus").string();
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        // No service activation: only the keyring started below answers on this bus.
        const fs::path config = home_ / "bus.conf";
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the bus daemon reads it.
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << socket
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow user=\"*\"/><allow send_destination=\"*\" "
                                 "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>\n";
        // Staying in the foreground keeps each daemon under the pid that start returned, which is
        // the one stop signals. The keyring reads its unlock password from standard input.
        bus_ = start({"dbus-daemon", "--nofork", "--config-file=" + config.string()});
        keyring_ =
            start({"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"},
                  "pelnor-test");
    }
    static void TearDownTestSuite() {
        stop(keyring_);
        stop(bus_);
        // With an error code argument, a failed removal does not throw out of the teardown.
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }
    void SetUp() override {
        if (bus_ < 0 || keyring_ < 0) {
            GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
        }
        // The keyring takes its name on the bus a moment after it starts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // An empty keyring still yields a list, so only a missing value means that the service
        // does not answer yet.
        while (!backend_.list() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_TRUE(backend_.list().has_value()) << "the keyring did not come up";
    }

    static inline fs::path home_;
    static inline pid_t bus_ = -1;
    static inline pid_t keyring_ = -1;
    LibsecretBackend backend_;
};

TEST_F(WithKeyring, StoresReplacesListsAndRemovesEntries) {
    EXPECT_EQ(backend_.read("api_key_kimi"), std::string());
    ASSERT_TRUE(backend_.write("api_key_kimi", "sk-one"));
    ASSERT_TRUE(backend_.write("api_key_kimi", "sk-two"));
    ASSERT_TRUE(backend_.write("teams_account", "wei@example.org"));
    EXPECT_EQ(backend_.read("api_key_kimi"), std::string("sk-two"));
    const auto entries = backend_.list();
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->at("api_key_kimi"), "sk-two");
    EXPECT_EQ(entries->at("teams_account"), "wei@example.org");
    // Three writes leave two entries, because the second write to api_key_kimi replaced the first.
    EXPECT_EQ(entries->size(), 2u);

    EXPECT_TRUE(backend_.erase("api_key_kimi"));
    EXPECT_TRUE(backend_.erase("api_key_kimi")); // already gone: still fine
    EXPECT_EQ(backend_.read("api_key_kimi"), std::string());
    EXPECT_EQ(backend_.list()->size(), 1u);
}

TEST_F(WithKeyring, ItemsAreTheApplicationsAndLabelledWithTheProductName) {
    ASSERT_TRUE(backend_.write("api_key_kimi", "sk-one"));
    // Read as any other program of the desktop does, by attributes alone.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    // The table has no destroy functions and never frees its keys or values, so string literals
    // can be passed once their const is cast away.
    g_hash_table_insert(attributes, const_cast<char*>("service"),
                        const_cast<char*>("org.pelnor.Corvela"));
    g_hash_table_insert(attributes, const_cast<char*>("account"),
                        const_cast<char*>("api_key_kimi"));
    GError* error = nullptr;
    // SECRET_SEARCH_ALL asks for all matches instead of the first, so the count below would reveal
    // a duplicate item.
    GList* items = secret_service_search_sync(
        nullptr, nullptr, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &error);
    g_hash_table_unref(attributes);
    ASSERT_EQ(error, nullptr) << error->message;
    ASSERT_EQ(g_list_length(items), 1u);
    auto* item = static_cast<SecretItem*>(items->data);
    gchar* label = secret_item_get_label(item);
    EXPECT_STREQ(label, "Corvela: api_key_kimi");
    g_free(label);
    GHashTable* stored = secret_item_get_attributes(item);
    // libsecret stores the schema's name under the attribute xdg:schema.
    EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(stored, "xdg:schema")),
                 "org.pelnor.Corvela.Secret");
    EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(stored, "account")), "api_key_kimi");
    g_hash_table_unref(stored);
    // This frees the list and drops the reference held on each item, so item must not be used
    // afterwards.
    g_list_free_full(items, g_object_unref);
    // The keyring outlives this test, and the other test expects exactly two entries after its own
    // writes.
    EXPECT_TRUE(backend_.erase("api_key_kimi"));
}

} // namespace
} // namespace corvela
