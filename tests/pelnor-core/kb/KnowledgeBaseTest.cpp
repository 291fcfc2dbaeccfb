// Opening a knowledge base, its listings, the active list and the project operations.
#include "KbTestSupport.h"

#include "kb/IndexJson.h"
#include "kb/KnowledgeBase.h"

#include <gtest/gtest.h>

#include <regex>

#include <sys/stat.h>

namespace pelnor {
namespace {

namespace fs = std::filesystem;
using kbtest::readFile;
using kbtest::TempDir;
using kbtest::write;
using Names = std::vector<std::string>;

// `root` and `index` are built from `tmp`, so `tmp` has to stay declared first. Neither folder is
// made here, and calling open() again on the same paths stands for a restart.
class KnowledgeBaseTest : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path root = tmp / "docs";
    fs::path index = tmp / "index";

    std::shared_ptr<KnowledgeBase> open() { return KnowledgeBase::create(root, index); }
    Names project_names(const KnowledgeBase& kb) {
        Names names;
        for (const KbProject& project : kb.projects()) {
            names.push_back(project.name);
        }
        return names;
    }
};

TEST_F(KnowledgeBaseTest, NewOnAnEmptyRootMakesTheDefaultProject) {
    auto kb = open();
    EXPECT_EQ(kb->projects(), (std::vector<KbProject>{{"默认", 0, 0, true}}));
    EXPECT_TRUE(fs::is_directory(root / "默认"));
    EXPECT_TRUE(fs::is_directory(index / "默认"));
    EXPECT_EQ(readFile(index / "kb.json"), "{\n  \"active\": [\n    \"默认\"\n  ]\n}");
    EXPECT_EQ(readFile(index / "默认/index.json"), kb::index_to_json(Index{}));
    EXPECT_TRUE(kb->is_empty());
}

TEST_F(KnowledgeBaseTest, NewIndexesFoldersAndMovesLooseDocuments) {
    write(root / "Work/plan.md", "# Plan\nship it");
    write(root / "Work/q3/notes.txt", "numbers");
    write(root / ".trash/old.md", "gone");
    write(root / "a.md", "loose");
    auto kb = open();
    // The default project appears because a.md lay loose in the root; with project folders only,
    // as in ActiveListComesFromKbJson, none is made.
    EXPECT_EQ(project_names(*kb), (Names{"Work", "默认"}));
    EXPECT_EQ(readFile(root / "默认/a.md"), "loose");
    EXPECT_EQ(kb->active_projects(), (Names{"Work", "默认"}));
    auto files = kb->files();
    ASSERT_EQ(files.size(), 3u);
    // The numbers are the size in bytes, the chunks, and the chunks with a vector: "# Plan" is 6,
    // the newline 1 and "ship it" 7, so 14 bytes in one chunk, not embedded yet.
    EXPECT_EQ(files[0], (KbFile{"plan.md", "Work", 14, 1, 0}));
    EXPECT_EQ(files[1].name, "q3/notes.txt");
    EXPECT_EQ(files[2], (KbFile{"a.md", "默认", 5, 1, 0}));
    EXPECT_FALSE(kb->is_empty());
    auto stored = kb::parse_index(readFile(index / "Work/index.json"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->chunks.size(), 2u);
}

// Each write replaces the file by a new one (a renamed temporary file), so an unchanged inode
// shows that nothing was written.
TEST_F(KnowledgeBaseTest, NewWritesOnlyTheFilesThatWouldChange) {
    write(root / "A/a.md", "alpha");
    write(root / "B/b.md", "beta");
    open();
    const auto inode = [](const fs::path& path) {
        struct stat info{};
        // 0 stands for a missing file. Two missing files would compare equal, so the ASSERT_NE
        // below makes sure that A's index was really there.
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    const auto a = inode(index / "A/index.json");
    const auto b = inode(index / "B/index.json");
    const auto active = inode(index / "kb.json");
    ASSERT_NE(a, 0u);

    auto kb = open();
    EXPECT_EQ(inode(index / "A/index.json"), a);
    EXPECT_EQ(inode(index / "B/index.json"), b);
    EXPECT_EQ(inode(index / "kb.json"), active);
    EXPECT_EQ(kb->files().size(), 2u);

    // A document added while nobody watched, and an active list naming a project that is gone.
    write(root / "B/c.md", "gamma");
    write(index / "kb.json", R"({"active":["B","gone"]})");
    // Only B's documents differ from their index, so A's file keeps its inode. The list loses
    // "gone" and is written again, while A, which it does not name, stays inactive.
    kb = open();
    EXPECT_EQ(inode(index / "A/index.json"), a);
    EXPECT_NE(inode(index / "B/index.json"), b);
    EXPECT_EQ(kb::parse_index(readFile(index / "B/index.json"))->files.size(), 2u);
    EXPECT_EQ(readFile(index / "kb.json"), "{\n  \"active\": [\n    \"B\"\n  ]\n}");
}

TEST_F(KnowledgeBaseTest, BlankIndexRootKeepsIndexesBesideTheDocuments) {
    write(root / "P/a.md", "alpha");
    auto kb = KnowledgeBase::create(root, " \t");
    EXPECT_EQ(kb->index_root(), root);
    EXPECT_TRUE(fs::exists(root / "P/index.json"));
    EXPECT_TRUE(fs::exists(root / "kb.json"));
    EXPECT_EQ(kb->files().size(), 1u); // index.json is no document
}

TEST_F(KnowledgeBaseTest, ActiveListComesFromKbJson) {
    write(root / "A/a.md", "a");
    write(root / "B/b.md", "b");
    write(root / "C/c.md", "c");
    // Names of missing projects and repeats drop out and the file's order stays, so C comes before
    // A. B is not named and is inactive.
    write(index / "kb.json", R"({"active":["C","gone","A","C"]})");
    EXPECT_EQ(open()->active_projects(), (Names{"C", "A"}));
    // When no name in the list survives, all projects become active, rather than none.
    write(index / "kb.json", R"({"active":["gone"]})");
    EXPECT_EQ(open()->active_projects(), (Names{"A", "B", "C"}));
    // Text after the closing brace makes the whole file unreadable; the valid part is not used, or
    // only B would be active.
    write(index / "kb.json", R"({"active":["B"]} trailing)");
    EXPECT_EQ(open()->active_projects(), (Names{"A", "B", "C"}));
}

// The opening writes the list again: one it cannot read is kept beside first, each damaged
// copy under a name of its own; an empty file holds nothing to keep.
TEST_F(KnowledgeBaseTest, AnUnreadableKbJsonIsKeptBesideBeforeItIsWrittenAgain) {
    write(root / "A/a.md", "a");
    write(root / "B/b.md", "b");
    // A list cut off in the middle, bytes that are no JSON, and valid JSON of the wrong shape. The
    // length 3 is given because the string starts with a zero byte, where a plain C string would
    // end.
    const std::string damages[] = {R"({"active":["B")", std::string("\x00\xff\x8e", 3), R"(["B"])"};
    const fs::path file = index / "kb.json";
    for (std::size_t i = 0; i < std::size(damages); ++i) {
        SCOPED_TRACE(i);
        write(file, damages[i]);
        EXPECT_EQ(open()->active_projects(), (Names{"A", "B"}));
        // The first copy has the plain name and later ones count from 2: for i = 1 the name ends
        // in -2, for i = 2 in -3.
        const fs::path aside = i == 0 ? index / "kb.json.unreadable"
                                      : index / ("kb.json.unreadable-" + std::to_string(i + 1));
        EXPECT_EQ(readFile(aside), damages[i]);
        EXPECT_EQ(readFile(file), "{\n  \"active\": [\n    \"A\",\n    \"B\"\n  ]\n}");
    }
    write(file, "");
    (void)open();
    EXPECT_FALSE(fs::exists(index / "kb.json.unreadable-4"));
    EXPECT_TRUE(fs::exists(index / "kb.json.unreadable"));
}

TEST_F(KnowledgeBaseTest, SetActiveProjectsDropsUnknownNamesAndRepeats) {
    write(root / "A/a.md", "alpha");
    write(root / "B/b.md", "beta");
    auto kb = open();
    kb->set_active_projects({"B", "nope", "B", "A"});
    EXPECT_EQ(kb->active_projects(), (Names{"B", "A"}));
    EXPECT_EQ(readFile(index / "kb.json"), "{\n  \"active\": [\n    \"B\",\n    \"A\"\n  ]\n}");
    EXPECT_EQ(kb->search("beta", 10).size(), 1u); // once, not once per repeat
    // Here a list without a known name leaves nothing active, unlike a kb.json of the same kind at
    // opening. is_empty() then holds although both projects still have documents.
    kb->set_active_projects({"nope"});
    EXPECT_TRUE(kb->active_projects().empty());
    EXPECT_EQ(readFile(index / "kb.json"), "{\n  \"active\": []\n}");
    for (const KbProject& project : kb->projects()) {
        EXPECT_FALSE(project.active);
    }
    EXPECT_TRUE(kb->is_empty());
}

TEST_F(KnowledgeBaseTest, CachedOpensStoredIndexesAndWritesNothing) {
    write(root / "A/a.md", "alpha");
    open();
    // cached() passes over an index it cannot parse and a folder with a leading dot, but takes one
    // of version 2 as it is.
    write(index / "Broken/index.json", "{");
    write(index / ".hidden/index.json", kb::index_to_json(Index{}));
    Index old;
    old.version = 2;
    old.files["x.md"] = {1, 1, 1};
    // The chunk names another project than the folder its index lies in; the search below must
    // report the folder's name.
    old.chunks.push_back({"x.md", "Elsewhere", 0, "", "old text", {}});
    write(index / "Old/index.json", kb::index_to_json(old));
    fs::remove(index / "kb.json");
    auto kb = KnowledgeBase::cached(root, index);
    // Old has no folder under root: cached() builds its list from the stored indexes, not from the
    // documents.
    EXPECT_EQ(project_names(*kb), (Names{"A", "Old"}));
    EXPECT_EQ(kb->search("old", 1).at(0).project, "Old");
    EXPECT_FALSE(fs::exists(index / "kb.json"));
    EXPECT_FALSE(fs::exists(root / "Old"));

    // Where create() would make folders and a default project, cached() gives an empty knowledge
    // base and leaves the disk alone.
    auto none = KnowledgeBase::cached(tmp / "nothing", tmp / "nothing-either");
    EXPECT_TRUE(none->projects().empty());
    EXPECT_FALSE(fs::exists(tmp / "nothing"));
}

TEST_F(KnowledgeBaseTest, CreateProject) {
    auto kb = open();
    write(root / "Alpha/existing.md", "not indexed by create");
    ASSERT_TRUE(kb->create_project("  Alpha "));
    // The count is 0 although existing.md lies in the folder, and no index.json is written:
    // creating a project only makes its folders and activates it.
    EXPECT_EQ(kb->projects().at(0), (KbProject{"Alpha", 0, 0, true}));
    EXPECT_TRUE(fs::is_directory(index / "Alpha"));
    EXPECT_FALSE(fs::exists(index / "Alpha/index.json"));
    EXPECT_EQ(kb->active_projects(), (Names{"默认", "Alpha"}));

    kb->set_active_projects({"默认"});
    ASSERT_TRUE(kb->create_project("Alpha"));
    EXPECT_EQ(kb->active_projects(), (Names{"默认", "Alpha"}));

    // A leading dot, either kind of slash, a blank name and 本次会议, which renaming refuses too. The
    // message repeats the name untrimmed, so the blank one ends in its three spaces.
    for (const char* name : {".x", "a/b", "a\\b", "   ", "本次会议"}) {
        auto result = kb->create_project(name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().display(),
                  std::string("unavailable: invalid name / 名称无效: ") + name);
    }
    write(root / "File", "a file where the folder would go");
    auto blocked = kb->create_project("File");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind(), CoreError::Kind::Internal);
    EXPECT_TRUE(blocked.error().message().starts_with("create project: "));
}

TEST_F(KnowledgeBaseTest, DeleteProject) {
    auto kb = open();
    // With a single project left, the check for the last one comes before the check that the name
    // exists; with two, the unknown name C below gets its own message.
    auto last = kb->delete_project("does not exist");
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error(), CoreError::unavailable("keep at least one project / 至少保留一个项目"));
    ASSERT_TRUE(kb->create_project("B"));
    ASSERT_TRUE(kb->add_document("B", "b", "beta"));
    EXPECT_EQ(kb->delete_project("C").error(), CoreError::unavailable("no such project: C"));
    ASSERT_TRUE(kb->delete_project("B"));
    EXPECT_FALSE(fs::exists(root / "B"));
    EXPECT_FALSE(fs::exists(index / "B"));
    EXPECT_EQ(kb->active_projects(), (Names{"默认"}));
    EXPECT_TRUE(kb->search("beta", 5).empty());

    // The document went to Recently deleted, in an entry of its own, at its place in the
    // project.
    std::vector<fs::path> entries(fs::directory_iterator(root / ".trash"), {});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(std::regex_match(entries[0].filename().string(), std::regex("\\d+-[0-9A-F]{6}")))
        << entries[0];
    EXPECT_EQ(readFile(entries[0] / "B/b.md"), "beta");

    // A project folder with no file left in it is not kept.
    ASSERT_TRUE(kb->create_project("Empty"));
    // Empty subfolders do not count as content, so no second entry appears in .trash.
    fs::create_directories(root / "Empty/transcripts");
    ASSERT_TRUE(kb->delete_project("Empty"));
    EXPECT_FALSE(fs::exists(root / "Empty"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root / ".trash"), {}), 1);
}

// With the index kept beside the documents, the index is not among the deleted files.
TEST_F(KnowledgeBaseTest, DeleteProjectLeavesTheIndexOutOfRecentlyDeleted) {
    write(root / "A/a.md", "alpha");
    write(root / "B/b.md", "beta");
    auto kb = KnowledgeBase::create(root, "");
    ASSERT_TRUE(fs::exists(root / "B/index.json"));
    ASSERT_TRUE(kb->delete_project("B"));
    std::vector<fs::path> entries(fs::directory_iterator(root / ".trash"), {});
    ASSERT_EQ(entries.size(), 1u);
    std::vector<fs::path> kept(fs::directory_iterator(entries[0] / "B"), {});
    EXPECT_EQ(kept, std::vector<fs::path>{entries[0] / "B/b.md"});
}

TEST_F(KnowledgeBaseTest, DeleteProjectStopsWhenItCannotMoveTheFiles) {
    write(root / "A/a.md", "alpha");
    write(root / "B/b.md", "beta");
    write(root / ".trash", "a file where the folder should be");
    auto kb = open();
    auto failed = kb->delete_project("B");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), CoreError::Kind::Internal);
    EXPECT_TRUE(failed.error().message().starts_with("move B to Recently deleted: "))
        << failed.error().message();
    // A failed move must leave the documents, the listing, the search and the stored index as they
    // were, so nothing may be dropped before the move has succeeded.
    EXPECT_EQ(readFile(root / "B/b.md"), "beta");
    EXPECT_EQ(project_names(*kb), (Names{"A", "B"}));
    EXPECT_EQ(kb->search("beta", 5).size(), 1u);
    EXPECT_TRUE(fs::exists(index / "B/index.json"));
}

TEST_F(KnowledgeBaseTest, RenameProject) {
    write(root / "A/a.md", "alpha");
    write(root / "B/b.md", "beta");
    auto kb = open();
    // Trimming makes this the present name, which counts as a success and not as a clash with an
    // existing project.
    ASSERT_TRUE(kb->rename_project("A", " A "));
    EXPECT_EQ(kb->rename_project("A", "B").error(),
              CoreError::unavailable("project exists / 项目已存在: B"));
    EXPECT_EQ(kb->rename_project("Z", "Y").error(), CoreError::unavailable("no such project: Z"));
    EXPECT_FALSE(kb->rename_project("A", "本次会议"));

    ASSERT_TRUE(kb->rename_project("A", "  Renamed"));
    EXPECT_EQ(project_names(*kb), (Names{"B", "Renamed"}));
    // The new name takes A's place at the front of the active list, although the sorted listing
    // puts it behind B.
    EXPECT_EQ(kb->active_projects(), (Names{"Renamed", "B"}));
    EXPECT_TRUE(fs::exists(root / "Renamed/a.md"));
    EXPECT_FALSE(fs::exists(index / "A"));
    auto stored = kb::parse_index(readFile(index / "Renamed/index.json"));
    ASSERT_TRUE(stored);
    // Each chunk stores its project's name, so moving the index folder is not enough: the contents
    // have to be written again.
    EXPECT_EQ(stored->chunks.at(0).project, "Renamed");
    EXPECT_EQ(kb->search("alpha", 1).at(0).project, "Renamed");
}

TEST_F(KnowledgeBaseTest, FailedRenameLeavesTheProjectAsItWas) {
    write(root / "A/a.md", "alpha");
    auto kb = open();
    fs::remove_all(root / "A"); // gone behind the knowledge base's back
    auto failed = kb->rename_project("A", "B");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message().starts_with("rename: "));
    // The listing keeps A and its file even though the folder is gone: a failed rename does not
    // bring the listing up to date with the disk.
    EXPECT_EQ(project_names(*kb), (Names{"A"}));
    EXPECT_EQ(kb->files().at(0).project, "A");
}

TEST_F(KnowledgeBaseTest, FilesCountEmbeddedChunks) {
    Index stored;
    // Of the 3 chunks, those at 0 and 2 have a vector; an empty one means not embedded, and the
    // differing lengths 1 and 2 do not matter to the count. cached() takes these numbers although
    // there is no a.md under root.
    stored.files["a.md"] = {0, 3, 0};
    stored.chunks.push_back({"a.md", "P", 0, "", "one", {1.0f}});
    stored.chunks.push_back({"a.md", "P", 1, "", "two", {}});
    stored.chunks.push_back({"a.md", "P", 2, "", "three", {0.0f, 1.0f}});
    write(index / "P/index.json", kb::index_to_json(stored));
    auto kb = KnowledgeBase::cached(root, index);
    EXPECT_EQ(kb->files(), (std::vector<KbFile>{{"a.md", "P", 0, 3, 2}}));
}

} // namespace
} // namespace pelnor
