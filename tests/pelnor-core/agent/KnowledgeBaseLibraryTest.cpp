/*
 * Runs the knowledge base's view for the agent against real files in a temporary folder: what the
 * catalog lists, what a read returns, and which paths are refused. The fixture writes two projects
 * and a folder outside them, creates the knowledge base over these, and activates only Alpha.
 * Tests then change the active projects or the files on disk and ask the library again. The
 * expected texts follow from the file contents written in the constructor, so the two have to be
 * changed together.
 */
#include "../llm/LlmTestSupport.h"

#include "TestFiles.h"
#include "agent/KnowledgeBaseLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace pelnor {
namespace {

namespace fs = std::filesystem;
using test::await;

using test::writeFile;

class KnowledgeBaseLibraryTest : public ::testing::Test {
protected:
    KnowledgeBaseLibraryTest() {
        std::string pattern = (fs::temp_directory_path() / "pelnor-agent-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so the path may be taken from pattern
        // only after this call.
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        tmp = pattern;
        alpha = tmp / "kb" / "Alpha";
        writeFile(alpha / "词表.md", "Ann\n");
        // "Intro" appears twice as a heading so that the catalog can be seen to list it once.
        writeFile(alpha / "2026-03-01 Kickoff.md",
                  "# Intro\nHello team.\n\n# Plan\nShip it in May.\n\n# Intro\nAgain.\n");
        writeFile(alpha / "2026-03-02 Review.md",
                  "\n  \nLine one\r\nLine two\n\nLine three\nLine four\n"
                  "Line five\n\n## 问答 / Q&A\nQ: why?\nA: because.\n");
        writeFile(alpha / "Handbook" / "guide.md",
                  "Guide.\n## 问答 / Q&A\nQ: x\n## 笔记 / Notes\nKept.\n");
        // A transcript belongs to a record through its name: the same stem with a suffix, in the
        // transcripts folder. The odd length shows how the catalog's estimate rounds.
        writeFile(alpha / "transcripts" / "2026-03-01 Kickoff 转写.md", std::string(30001, 't'));
        // The same file name as in Alpha, so a result depends on which project is asked first.
        writeFile(tmp / "kb" / "Beta" / "2026-03-02 Review.md", "Beta's review.\n");
        writeFile(tmp / "outside" / "secret.md", "secret\n");
        kb = KnowledgeBase::create((tmp / "kb").string(), (tmp / "index").string());
        kb->set_active_projects({"Alpha"});
        library = std::make_shared<agent::KnowledgeBaseLibrary>(kb);
    }

    ~KnowledgeBaseLibraryTest() override {
        // The overload with an error code does not throw, which matters in a destructor, where an
        // escaping exception would end the program.
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    fs::path tmp;
    fs::path alpha;
    std::shared_ptr<KnowledgeBase> kb;
    std::shared_ptr<agent::KnowledgeBaseLibrary> library;
};

TEST_F(KnowledgeBaseLibraryTest, TheCatalogListsTheActiveProjectsNewestFirst) {
    const auto entries = library->catalog();
    ASSERT_EQ(entries.size(), 3U) << "the vocabulary file is left out";
    // Expected in descending order of name, where "H" compares above the digits; for names that
    // begin with a date this puts the newest first.
    EXPECT_EQ(entries[0].name, "Handbook/guide.md");
    EXPECT_EQ(entries[1].name, "2026-03-02 Review.md");
    EXPECT_EQ(entries[2].name, "2026-03-01 Kickoff.md");
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.project, "Alpha");
        EXPECT_EQ(entry.chars, fs::file_size(alpha / entry.name)) << entry.name;
    }
    // The catalog gives half the size in bytes, rounded down: 30001 / 2 = 15000. A read still
    // returns all 30001.
    EXPECT_EQ(entries[2].transcript_chars, 15000U);
    EXPECT_EQ(entries[1].transcript_chars, 0U);
    EXPECT_TRUE(entries[2].outline.ends_with("\nsections: Intro | Plan")) << entries[2].outline;
    // The outline takes the first four lines that are not blank, so "Line five" is missing, and
    // the questions heading is not listed as a section.
    EXPECT_EQ(entries[1].outline, "Line one\nLine two\nLine three\nLine four");

    kb->set_active_projects({"Beta", "Alpha"});
    const auto both = library->catalog();
    ASSERT_EQ(both.size(), 4U);
    EXPECT_EQ(both[1].project, "Beta") << "equal names keep the active order";
    EXPECT_EQ(both[2].project, "Alpha");
}

TEST_F(KnowledgeBaseLibraryTest, ReadsComeFromTheFirstActiveProjectWithoutQuestions) {
    const auto review = library->read("2026-03-02 Review.md", false);
    ASSERT_TRUE(review);
    EXPECT_EQ(review->project, "Alpha");
    // The text is otherwise untouched, down to the leading blank lines and the carriage return.
    // The questions section is cut from its heading to the next heading or the end, which is why
    // the guide keeps its notes.
    EXPECT_EQ(review->text, "\n  \nLine one\r\nLine two\n\nLine three\nLine four\nLine five\n\n");
    const auto guide = library->read("Handbook/guide.md", false);
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->text, "Guide.\n## 笔记 / Notes\nKept.\n");

    const auto transcript = library->read("2026-03-01 Kickoff.md", true);
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->text.size(), 30001U);
    EXPECT_FALSE(library->read("2026-03-02 Review.md", true)) << "no transcript kept";
    EXPECT_FALSE(library->read("Handbook/guide.md", true));
    EXPECT_FALSE(library->read("2026-03-01 kickoff.md", false)) << "names are exact";
    EXPECT_FALSE(library->read("词表", false));

    kb->set_active_projects({"Beta", "Alpha"});
    const auto beta = library->read("2026-03-02 Review.md", false);
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->project, "Beta");
    EXPECT_EQ(beta->text, "Beta's review.\n");
}

TEST_F(KnowledgeBaseLibraryTest, NothingOutsideTheProjectFolderIsRead) {
    // Indexed files that became links out of the project, and a transcripts folder that is one.
    fs::remove(alpha / "2026-03-02 Review.md");
    fs::create_symlink(tmp / "outside" / "secret.md", alpha / "2026-03-02 Review.md");
    fs::remove_all(alpha / "transcripts");
    // The target is given a file of the expected name, so the refusal below comes from where the
    // link leads and not from a file that does not exist.
    writeFile(tmp / "outside" / "2026-03-01 Kickoff 转写.md", "secret transcript");
    fs::create_directory_symlink(tmp / "outside", alpha / "transcripts");
    fs::remove_all(alpha / "Handbook");
    fs::create_directory_symlink(tmp / "outside", alpha / "Handbook");
    writeFile(tmp / "outside" / "guide.md", "secret guide");

    EXPECT_FALSE(library->read("2026-03-02 Review.md", false));
    EXPECT_FALSE(library->read("2026-03-01 Kickoff.md", true));
    EXPECT_FALSE(library->read("Handbook/guide.md", false));
    EXPECT_FALSE(library->read("../outside/secret.md", false));
    for (const auto& entry : library->catalog()) {
        EXPECT_EQ(entry.transcript_chars, 0U) << entry.name;
    }

    // A link that stays inside the project is an ordinary file.
    fs::remove(alpha / "2026-03-02 Review.md");
    // Removing the old link left its target alone. The new one points at another record of Alpha,
    // so reading "Review" returns the text of "Kickoff".
    fs::create_symlink(alpha / "2026-03-01 Kickoff.md", alpha / "2026-03-02 Review.md");
    const auto inside = library->read("2026-03-02 Review.md", false);
    ASSERT_TRUE(inside);
    EXPECT_TRUE(inside->text.starts_with("# Intro"));
}

TEST_F(KnowledgeBaseLibraryTest, LiveTextAndSearch) {
    EXPECT_EQ(library->live_text(), "");
    kb->set_live_text("Ann: the budget is approved.");
    EXPECT_EQ(library->live_text(), "Ann: the budget is approved.");

    const auto found = await(library->search("May", 6));
    // Only the kickoff record contains "May", so it has to come first.
    ASSERT_TRUE(found);
    ASSERT_FALSE(found->empty());
    EXPECT_EQ(found->front().file, "2026-03-01 Kickoff.md");
}

} // namespace
} // namespace pelnor
