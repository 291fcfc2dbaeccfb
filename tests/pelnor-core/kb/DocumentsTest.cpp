// Adding, removing and moving single documents.
#include "KbTestSupport.h"

#include "kb/IndexJson.h"
#include "kb/KnowledgeBase.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace pelnor {
namespace {

namespace fs = std::filesystem;
using kbtest::readFile;
using kbtest::write;

// Each test starts with two empty projects, A and B, and an index folder beside them. The order of
// the members matters: root and index are built from tmp, so tmp has to be declared before them.
class Documents : public ::testing::Test {
protected:
    kbtest::TempDir tmp;
    fs::path root = tmp / "docs";
    fs::path index = tmp / "index";
    std::shared_ptr<KnowledgeBase> kb;

    void SetUp() override {
        fs::create_directories(root / "A");
        fs::create_directories(root / "B");
        kb = KnowledgeBase::create(root, index);
    }
    // Reads the index from disk rather than from kb, so tests see what was really saved. The
    // result is dereferenced unchecked: the project must already have a valid index file.
    Index stored(const std::string& project) {
        return *kb::parse_index(readFile(index / project / "index.json"));
    }
};

TEST_F(Documents, AddDocumentCleansTheName) {
    struct Case {
        std::string given;
        std::string stored;
    };
    // A slash or colon becomes a space, so this call cannot make subfolders. A name without a
    // known extension gets ".md", while "Plan.TXT" keeps its own, as the case of the extension
    // does not matter.
    for (const Case& c : std::vector<Case>{{"Weekly notes", "Weekly notes.md"},
                                           {"a/b:c", "a b c.md"},
                                           {"Plan.TXT", "Plan.TXT"}}) {
        auto name = kb->add_document("A", c.given, "words");
        ASSERT_TRUE(name) << c.given;
        EXPECT_EQ(*name, c.stored);
        EXPECT_EQ(readFile(root / "A" / c.stored), "words");
    }
    EXPECT_EQ(kb->files().size(), 3u);
    EXPECT_EQ(stored("A").files.size(), 3u);
}

TEST_F(Documents, AddDocumentAsMakesSubfoldersAndReplacesAnExistingName) {
    // Slashes at either end are dropped and the inner ones become folders, unlike in
    // add_document(), which turns them into spaces.
    ASSERT_EQ(kb->add_document_as("A", "/q3/plans/road.md/", "one\n\ntwo").value(),
              "q3/plans/road.md");
    EXPECT_EQ(readFile(root / "A/q3/plans/road.md"), "one\n\ntwo");
    // The size is in bytes, 3 + 2 + 3 = 8 for "one\n\ntwo", and the two short paragraphs share one
    // chunk.
    EXPECT_EQ(kb->files().at(0), (KbFile{"q3/plans/road.md", "A", 8, 1, 0}));

    ASSERT_TRUE(kb->add_document_as("A", "q3/plans/road.md", "replaced"));
    Index index = stored("A");
    // The new text has 8 bytes as well, so the size cannot tell the versions apart. The single
    // chunk and its text below show that the old content is gone.
    EXPECT_EQ(index.files.at("q3/plans/road.md").size, 8u);
    ASSERT_EQ(index.chunks.size(), 1u);
    EXPECT_EQ(index.chunks[0].text, "replaced");
    struct stat st{};
    ASSERT_EQ(::stat((root / "A/q3/plans/road.md").c_str(), &st), 0);
    // The index must hold the file's own time in whole seconds. With any other value the next load
    // would take the document for changed and read it again.
    EXPECT_EQ(index.files.at("q3/plans/road.md").mtime, static_cast<uint64_t>(st.st_mtim.tv_sec));
    EXPECT_EQ(kb->search("replaced", 1).at(0).file, "q3/plans/road.md");

    // The path is formed like the accepted one above. It is the folder name "transcripts" at its
    // start that is refused.
    auto bad = kb->add_document_as("A", "transcripts/x.md", "t");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "invalid file name / 文件名无效: transcripts/x.md");
}

TEST_F(Documents, AddingIntoAMissingProjectWritesNothing) {
    auto missing = kb->add_document("Nope", "n", "text");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), CoreError::unavailable("no such project / 项目不存在: Nope"));
    // The project is checked before any folder is made, so a mistyped name does not create a
    // project.
    EXPECT_FALSE(fs::exists(root / "Nope"));
}

TEST_F(Documents, AddFile) {
    write(tmp / "picked/report.md", "# Report\nnumbers");
    write(tmp / "picked/report.pdf", "%PDF");
    // A lone 0xE9 byte is not valid UTF-8. Adding such a file fails, whereas load_project() keeps
    // a document like it that already lies in the folder.
    write(tmp / "picked/latin1.txt", "caf\xe9");
    ASSERT_EQ(kb->add_file(tmp / "picked/report.md", "B").value(), "report.md");
    EXPECT_EQ(readFile(root / "B/report.md"), "# Report\nnumbers");
    // The "# Report" line becomes the heading of the chunk below it.
    EXPECT_EQ(kb->search("numbers", 1).at(0).heading, "Report");

    EXPECT_EQ(kb->add_file(tmp / "picked/report.pdf", "B").error(),
              CoreError::unavailable("unsupported file type: report.pdf (use .md or .txt)"));
    auto latin = kb->add_file(tmp / "picked/latin1.txt", "B");
    ASSERT_FALSE(latin);
    EXPECT_EQ(latin.error().kind(), CoreError::Kind::Internal);
    EXPECT_TRUE(latin.error().message().starts_with("read latin1.txt: "))
        << latin.error().message();
    auto gone = kb->add_file(tmp / "picked/none.md", "B");
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().message().starts_with("read none.md: "));

    ASSERT_EQ(kb->add_file_as(tmp / "picked/report.md", "B", "archive/r.md").value(),
              "archive/r.md");
    // The target name is checked as well as the source: report.md is a fine source, but it cannot
    // be stored as a PDF.
    EXPECT_EQ(kb->add_file_as(tmp / "picked/report.md", "B", "x.pdf").error().message(),
              "invalid file name / 文件名无效: x.pdf");
}

TEST_F(Documents, AFailedWriteLeavesTheIndexUnchanged) {
    ASSERT_TRUE(kb->add_document("A", "keep", "kept"));
    // A plain file at "sub" makes creating the folder fail. The folder named "dir.md" further down
    // lets that step pass and makes the write itself fail, so each step shows its own message.
    write(root / "A/sub", "a file where a folder is needed");
    auto folder = kb->add_document_as("A", "sub/x.md", "x");
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().message().starts_with("folder for sub/x.md: "));
    fs::create_directories(root / "A/dir.md");
    auto write = kb->add_document_as("A", "dir.md", "x");
    ASSERT_FALSE(write);
    EXPECT_TRUE(write.error().message().starts_with("write dir.md: ")) << write.error().message();
    // Only keep.md is listed. A document must not enter the index before its file is written.
    EXPECT_EQ(stored("A").files.size(), 1u);
}

TEST_F(Documents, RemoveFilePrunesEmptyFolders) {
    ASSERT_TRUE(kb->add_document_as("A", "q3/plans/p.md", "plan"));
    ASSERT_TRUE(kb->add_document_as("A", "q4/other.md", "other"));
    // A folder that holds nothing but .DS_Store counts as empty. Otherwise q3/plans, and with it
    // q3, would stay behind.
    write(root / "A/q3/plans/.DS_Store", "junk");
    kb->remove_file("A", "q3/plans/p.md");
    EXPECT_FALSE(fs::exists(root / "A/q3"));
    EXPECT_TRUE(fs::exists(root / "A/q4/other.md"));
    // Pruning stops at the project folder, even when no document is left in it.
    EXPECT_TRUE(fs::is_directory(root / "A"));
    EXPECT_EQ(stored("A").files.size(), 1u);
    EXPECT_TRUE(kb->search("plan", 1).empty());

    // Unknown projects and names are no error.
    kb->remove_file("Nope", "x.md");
    kb->remove_file("A", "never.md");
    EXPECT_EQ(kb->files().size(), 1u);
}

TEST_F(Documents, RemoveFileNeverDeletesOutsideTheProject) {
    write(tmp / "outside.md", "precious");
    write(root / "B/b.md", "precious too");
    // From docs/A the first path leads to the real file outside.md and the second to a real
    // document of project B. The third starts with two slashes, so it is still absolute after one
    // is stripped.
    kb->remove_file("A", "../../outside.md");
    kb->remove_file("A", "../B/b.md");
    kb->remove_file("A", "/" + (tmp / "outside.md").string());
    EXPECT_EQ(readFile(tmp / "outside.md"), "precious");
    EXPECT_EQ(readFile(root / "B/b.md"), "precious too");
}

TEST_F(Documents, MoveFileCarriesVectorsAndMeta) {
    ASSERT_TRUE(kb->add_document_as("A", "d/doc.md", "moving words"));
    // Give the chunk a vector through the stored index, as an embedding pass would.
    Index withVector = stored("A");
    withVector.chunks[0].vec = {1.0f, 0.0f};
    write(index / "A/index.json", kb::index_to_json(withVector));
    // Opens the knowledge base again from the stored index, so that the vector written above is in
    // memory. The assertion on embedded below makes sure that it was taken up.
    kb = KnowledgeBase::cached(root, index);
    auto before = kb->files().at(0);
    ASSERT_EQ(before.embedded, 1u);

    // A move within the same project succeeds and changes nothing: the next line still finds the
    // document in A.
    ASSERT_TRUE(kb->move_file("d/doc.md", "A", "A"));
    ASSERT_TRUE(kb->move_file("d/doc.md", "A", "B"));
    EXPECT_FALSE(fs::exists(root / "A/d"));
    EXPECT_EQ(readFile(root / "B/d/doc.md"), "moving words");
    auto after = kb->files().at(0);
    EXPECT_EQ(after.project, "B");
    EXPECT_EQ(after.embedded, 1u);
    EXPECT_EQ(after.size, before.size);
    EXPECT_TRUE(stored("A").files.empty());
    // The chunk carries its project's name too, and search results report it, so it has to change
    // along with the file.
    EXPECT_EQ(stored("B").chunks.at(0).project, "B");
    EXPECT_EQ(kb->search("moving", 1).at(0).project, "B");
}

TEST_F(Documents, MoveFileErrors) {
    EXPECT_EQ(kb->move_file("x.md", "A", "Z").error(),
              CoreError::unavailable("no such project / 项目不存在: Z"));
    // With both projects missing, the destination is the one reported. The order of the checks is
    // destination, source project, then file.
    EXPECT_EQ(kb->move_file("x.md", "Y", "Z").error(),
              CoreError::unavailable("no such project / 项目不存在: Z"));
    EXPECT_EQ(kb->move_file("x.md", "Y", "A").error(),
              CoreError::unavailable("no such project: Y"));
    EXPECT_EQ(kb->move_file("x.md", "A", "B").error(),
              CoreError::unavailable("no such file: x.md"));
}

// A document of the same name at the destination, indexed or only on disk, is never replaced.
TEST_F(Documents, MoveFileRefusesAnExistingName) {
    ASSERT_TRUE(kb->add_document("A", "doc", "from A"));
    ASSERT_TRUE(kb->add_document("A", "loose", "from A too"));
    ASSERT_TRUE(kb->add_document("B", "doc", "from B"));
    // Written without the knowledge base knowing. The index of B has no such name, so only a look
    // at the disk can prevent the overwrite.
    write(root / "B/loose.md", "not indexed yet");
    for (const std::string name : {"doc.md", "loose.md"}) {
        EXPECT_EQ(kb->move_file(name, "A", "B").error(),
                  CoreError::unavailable("file exists / 文件已存在: " + name));
        EXPECT_EQ(stored("A").files.count(name), 1u) << name;
    }
    EXPECT_EQ(readFile(root / "B/doc.md"), "from B");
    EXPECT_EQ(readFile(root / "B/loose.md"), "not indexed yet");
    EXPECT_EQ(readFile(root / "A/doc.md"), "from A");
    EXPECT_EQ(stored("B").chunks.size(), 1u);
    // Both documents are still listed under A, so a refused move takes nothing out of memory
    // either.
    EXPECT_EQ(std::ranges::count(kb->files(), std::string("A"), &KbFile::project), 2);
}

TEST_F(Documents, AFailedMoveKeepsTheDocumentInItsProject) {
    ASSERT_TRUE(kb->add_document("A", "doc", "stays here"));
    fs::remove(root / "A/doc.md"); // the rename will find nothing to move
    auto failed = kb->move_file("doc.md", "A", "B");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message().starts_with("move doc.md: "));
    // The entry stays although the file itself is gone: a failed rename must not change the index
    // of either project.
    EXPECT_EQ(stored("A").files.count("doc.md"), 1u);
    EXPECT_EQ(stored("A").chunks.size(), 1u);
    EXPECT_EQ(kb->files().at(0).project, "A");
    EXPECT_EQ(kb->search("stays", 1).at(0).project, "A");
}

} // namespace
} // namespace pelnor
