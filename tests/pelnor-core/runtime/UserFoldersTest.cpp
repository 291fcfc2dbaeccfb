/*
 * Checks where the user's data, configuration and documents folders are found, from environment
 * variables, the user-dirs.dirs file and the home folder, in a fresh temporary home for each test.
 * The environment belongs to the whole process, so the fixture sets HOME and clears the other
 * variables before each test body runs.
 */
#include "runtime/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pelnor {
namespace {

namespace fs = std::filesystem;

// A scratch home with every variable the folders read cleared; each case sets its own.
class UserFoldersTest : public ::testing::Test {
protected:
    UserFoldersTest() {
        // mkdtemp writes the generated name over the X characters, so it needs a mutable buffer
        // and not a temporary string.
        std::string pattern = (fs::path(::testing::TempDir()) / "folders.XXXXXX").string();
        home_ = mkdtemp(pattern.data());
        setenv("HOME", home_.c_str(), 1);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) {
            unsetenv(name);
        }
    }
    ~UserFoldersTest() override {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    void writeUserDirs(const std::string& text) {
        fs::create_directories(home_ / ".config");
        std::ofstream(home_ / ".config/user-dirs.dirs") << text;
    }

    fs::path home_;
};

TEST_F(UserFoldersTest, BaseFoldersTakeAbsoluteVariablesOnly) {
    EXPECT_EQ(UserFolders::dataHome(), home_ / ".local/share");
    EXPECT_EQ(UserFolders::configHome(), home_ / ".config");
    // A relative or empty value counts as unset, and the folder falls back to its place below the
    // home.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(UserFolders::dataHome(), home_ / ".local/share");
    EXPECT_EQ(UserFolders::configHome(), home_ / ".config");
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    setenv("XDG_CONFIG_HOME", "/srv/config", 1);
    EXPECT_EQ(UserFolders::dataHome(), fs::path("/srv/data"));
    EXPECT_EQ(UserFolders::configHome(), fs::path("/srv/config"));
}

TEST_F(UserFoldersTest, TheDocumentsFolderFollowsTheUserDirectories) {
    // An entry counts only if its name matches in full, its quotes are closed and its path is
    // absolute once $HOME is replaced. Otherwise the answer is Documents below the home.
    const struct {
        const char* userDirs; // nullptr: no file
        fs::path expected;    // relative: below the home folder
    } cases[] = {
        {nullptr, "Documents"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         "Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"/mnt/papers\"\n", "/mnt/papers"},
        {"XDG_DOCUMENTS_DIRECTORY=\"$HOME/Other\"\n", "Documents"},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", "Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", "Documents"},
    };
    for (const auto& c : cases) {
        std::error_code ignored;
        // Removes the file of the case before, so that a case without one really sees none.
        fs::remove(home_ / ".config/user-dirs.dirs", ignored);
        if (c.userDirs) {
            writeUserDirs(c.userDirs);
        }
        // Joining an absolute path replaces the left side, so /mnt/papers stays as it is while
        // Dokumente lands below the home.
        EXPECT_EQ(UserFolders::documents(), home_ / c.expected) << (c.userDirs ? c.userDirs : "");
    }
    // The variable comes before the file.
    setenv("XDG_DOCUMENTS_DIR", "/srv/documents", 1);
    EXPECT_EQ(UserFolders::documents(), fs::path("/srv/documents"));
}

TEST_F(UserFoldersTest, WithoutHomeThePasswordDatabaseAnswers) {
    unsetenv("HOME");
    EXPECT_TRUE(UserFolders::home().is_absolute());
    // The fallback home also serves the folders derived from it.
    EXPECT_EQ(UserFolders::dataHome(), UserFolders::home() / ".local/share");
}

} // namespace
} // namespace pelnor
