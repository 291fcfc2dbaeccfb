// Rescan: documents and project folders that changed outside the knowledge base.
#include "CoreLog.h"
#include "KbTestSupport.h"

#include "kb/IndexJson.h"
#include "kb/KnowledgeBase.h"

#include <gtest/gtest.h>

#include <map>
#include <ranges>
#include <set>

namespace pelnor {
namespace {

namespace fs = std::filesystem;
using kbtest::readFile;
using kbtest::write;
using test::CoreLog;
using Lines = std::vector<std::string>;

constexpr std::string_view kRescan = "[kb] rescan: ";

// The tests change files behind an open knowledge base, call rescan(), and then check its log
// lines, its listings and the index read back from disk.
class Rescan : public ::testing::Test {
protected:
    kbtest::TempDir tmp;
    fs::path root = tmp / "docs";
    fs::path index = tmp / "index";

    // Opens a knowledge base whose project P holds the given documents, with a vector on
    // every chunk, as an embedding pass would have left it.
    std::shared_ptr<KnowledgeBase>
    open_embedded(const std::vector<std::pair<std::string, std::string>>& docs) {
        for (const auto& [name, text] : docs) {
            // The fixed time 1000 lets a test decide whether a later write shows: another time is
            // a change, the same time with the same size is not.
            write(root / "P" / name, text, 1000);
        }
        // create() indexes the documents without vectors. They are put in by editing the stored
        // index, and cached() then loads it without writing anything.
        KnowledgeBase::create(root, index);
        Index stored = *kb::parse_index(readFile(index / "P/index.json"));
        for (Chunk& chunk : stored.chunks) {
            chunk.vec = {1.0f, 0.0f};
        }
        write(index / "P/index.json", kb::index_to_json(stored));
        auto kb = KnowledgeBase::cached(root, index);
        CoreLog::clear();
        return kb;
    }

    // Reads from disk and not from the open knowledge base, so it shows what was really written.
    Index stored(const std::string& project = "P") {
        return *kb::parse_index(readFile(index / project / "index.json"));
    }
};

TEST_F(Rescan, NothingChangedWritesNothing) {
    auto kb = open_embedded({{"a.md", "alpha"}, {"b.md", "beta"}});
    auto before = fs::last_write_time(index / "P/index.json");
    auto kbBefore = fs::last_write_time(index / "kb.json");
    // false stands for no change found, and then neither the index nor the active list may be
    // written.
    EXPECT_FALSE(kb->rescan());
    EXPECT_TRUE(CoreLog::matching(kRescan).empty());
    EXPECT_EQ(fs::last_write_time(index / "P/index.json"), before);
    EXPECT_EQ(fs::last_write_time(index / "kb.json"), kbBefore);
}

TEST_F(Rescan, ChangedDocumentsAreReadAgainAndKeepVectorsOfUnchangedText) {
    // The short paragraphs join into one chunk and the 600 characters get one of their own, so
    // with beta there are three chunks. Vectors are carried over by chunk text: only the edited
    // first chunk loses its vector.
    auto kb = open_embedded(
        {{"a.md", "one\n\ntwo two\n\n" + kbtest::paragraph(600, U'x')}, {"b.md", "beta"}});
    // Same size, new content, new time: read again.
    write(root / "P/a.md", "one\n\nTWO TWO\n\n" + kbtest::paragraph(600, U'x'), 2000);
    // Touched only: read again, vectors kept.
    kbtest::set_mtime(root / "P/b.md", 3000);
    EXPECT_TRUE(kb->rescan());
    EXPECT_EQ(CoreLog::matching(kRescan),
              (Lines{"[kb] rescan: 2 file(s) gone or changed, 2 read"}));
    Index index = stored();
    ASSERT_EQ(index.chunks.size(), 3u);
    EXPECT_EQ(index.chunks[0].text, "one\nTWO TWO");
    EXPECT_TRUE(index.chunks[0].vec.empty());
    EXPECT_FALSE(index.chunks[1].vec.empty()); // the long paragraph did not change
    EXPECT_EQ(index.chunks[2].text, "beta");
    EXPECT_FALSE(index.chunks[2].vec.empty());
    EXPECT_EQ(index.files.at("a.md").mtime, 2000u);
    EXPECT_EQ(kb->search("two", 1).at(0).file, "a.md");
}

TEST_F(Rescan, ASameSizeEditWithinTheIndexedSecondIsNotNoticed) {
    auto kb = open_embedded({{"a.md", "alpha"}});
    // Both texts have 5 bytes and the time stays at second 1000. Size and time are what rescan
    // compares, so the new content is not read.
    write(root / "P/a.md", "omega", 1000);
    EXPECT_FALSE(kb->rescan());
    EXPECT_EQ(stored().chunks.at(0).text, "alpha");
}

TEST_F(Rescan, DeletedAndNewDocuments) {
    auto kb = open_embedded({{"a.md", "alpha"}});
    fs::remove(root / "P/a.md");
    EXPECT_TRUE(kb->rescan());
    write(root / "P/b.md", "beta");
    EXPECT_TRUE(kb->rescan());
    EXPECT_EQ(CoreLog::matching(kRescan),
              (Lines{"[kb] rescan: 1 file(s) gone or changed, 0 read",
                     "[kb] rescan: 0 file(s) gone or changed, 1 read"}));
    Index index = stored();
    EXPECT_EQ(index.files.size(), 1u);
    // A new chunk has no vector: rescan reads the text and does not embed it.
    EXPECT_TRUE(index.chunks.at(0).vec.empty());
}

TEST_F(Rescan, ADocumentThatIsNotUtf8IsReadWithReplacementCharactersOnce) {
    auto kb = open_embedded({{"a.md", "alpha"}});
    // Each character takes 3 bytes in UTF-8, so 10 bytes hold three whole ones and the first byte
    // of the fourth, which is read as one U+FFFD.
    const std::string cut = std::string("预算批准").substr(0, 10);
    write(root / "P/latin.md", "caf\xe9 cr\xe8me");
    write(root / "P/cut.md", cut);
    EXPECT_TRUE(kb->rescan());
    // A set leaves the order of the two files open, but it also hides repeats; the count below
    // shows that cut.md was reported once.
    EXPECT_EQ(
        CoreLog::matching("[kb] ") | std::ranges::to<std::set>(),
        (std::set<std::string>{"[kb] cut.md: not valid UTF-8, read with replacement characters",
                               "[kb] latin.md: not valid UTF-8, read with replacement characters",
                               "[kb] rescan: 0 file(s) gone or changed, 2 read"}));
    EXPECT_EQ(CoreLog::count("WARN", "[kb] cut.md: not valid UTF-8, read with replacement "
                                     "characters"),
              1u);
    Index index = stored();
    ASSERT_EQ(index.files.size(), 3u);
    std::map<std::string, std::string> texts;
    for (const Chunk& chunk : index.chunks) {
        texts[chunk.file] += chunk.text;
    }
    EXPECT_EQ(texts["latin.md"], "caf\uFFFD cr\uFFFDme");
    EXPECT_EQ(texts["cut.md"], "预算批\uFFFD");
    // Read once and never written back: the next rescan finds nothing new.
    EXPECT_FALSE(kb->rescan());
    EXPECT_EQ(readFile(root / "P/latin.md"), "caf\xe9 cr\xe8me");
    EXPECT_EQ(readFile(root / "P/cut.md"), cut);
}

TEST_F(Rescan, AStoredTimeOfZeroIsFilledInMemoryOnly) {
    write(root / "P/a.md", "alpha", 1000);
    Index seeded;
    // Size 5 matches the file and a time of 0 counts as not known, so the document is taken as
    // unchanged and only its time is filled in.
    seeded.files["a.md"] = {5, 1, 0};
    seeded.chunks.push_back({"a.md", "P", 0, "", "alpha", {1.0f}});
    write(index / "P/index.json", kb::index_to_json(seeded));
    auto kb = KnowledgeBase::cached(root, index);
    CoreLog::clear();
    EXPECT_FALSE(kb->rescan());
    EXPECT_TRUE(CoreLog::matching(kRescan).empty());
    EXPECT_EQ(stored().files.at("a.md").mtime, 0u);
    // The next write of the index carries the listed time.
    ASSERT_TRUE(kb->add_document("P", "b", "beta"));
    EXPECT_EQ(stored().files.at("a.md").mtime, 1000u);
}

TEST_F(Rescan, ProjectFoldersThatAppearOrVanish) {
    auto kb = open_embedded({{"a.md", "alpha"}});
    write(root / "New/x.md", "x");
    write(root / "New/y.md", "y");
    write(root / "Gone/z.md", "z");
    ASSERT_TRUE(kb->rescan());
    // The first rescan has already made Gone a project; this call only activates it, so that its
    // removal has to clean the active list as well.
    ASSERT_TRUE(kb->create_project("Gone")); // now active
    fs::remove_all(root / "Gone");
    CoreLog::clear();
    EXPECT_TRUE(kb->rescan());
    EXPECT_EQ(CoreLog::matching(kRescan), (Lines{"[kb] rescan: 1 project folder(s) gone"}));
    EXPECT_FALSE(fs::exists(index / "Gone/index.json"));
    EXPECT_TRUE(fs::is_directory(index / "Gone"));
    EXPECT_EQ(kb->active_projects(), (std::vector<std::string>{"P"})); // New is not activated
    EXPECT_EQ(stored("New").files.size(), 2u);
    EXPECT_NE(readFile(index / "kb.json").find("\"P\""), std::string::npos);
}

TEST_F(Rescan, KnownAndNewProjectFoldersSideBySideEachKeepTheirOwnChanges) {
    // Known and new folders alternate in the listing; each project's changes must land on it.
    write(root / "A/a1.md", "alpha one", 1000);
    write(root / "A/a2.md", "alpha two", 1000);
    write(root / "C/c1.md", "gamma one", 1000);
    auto kb = KnowledgeBase::create(root, index);
    // A loses a file, B and D are new, and C gets an edit and a new file. Each project ends with a
    // different set of names, so a mix-up cannot go unseen.
    fs::remove(root / "A/a2.md");
    write(root / "B/b1.md", "beta one");
    write(root / "C/c1.md", "gamma one changed", 2000);
    write(root / "C/c2.md", "gamma two");
    write(root / "D/d1.md", "delta one");
    write(root / "D/d2.md", "delta two");
    ASSERT_TRUE(kb->rescan());
    auto names = [](const Index& index) {
        std::set<std::string> out;
        for (const auto& [name, meta] : index.files) {
            out.insert(name);
        }
        return out;
    };
    EXPECT_EQ(names(stored("A")), (std::set<std::string>{"a1.md"}));
    EXPECT_EQ(names(stored("B")), (std::set<std::string>{"b1.md"}));
    EXPECT_EQ(names(stored("C")), (std::set<std::string>{"c1.md", "c2.md"}));
    EXPECT_EQ(names(stored("D")), (std::set<std::string>{"d1.md", "d2.md"}));
    EXPECT_EQ(stored("C").chunks.front().text, "gamma one changed");
    for (const Chunk& chunk : stored("D").chunks) {
        EXPECT_EQ(chunk.project, "D");
    }
    // A change recorded under the wrong project would still differ from the folders and show up
    // here.
    EXPECT_FALSE(kb->rescan());
}

TEST_F(Rescan, NewProjectFolderLogsItsFileCount) {
    auto kb = open_embedded({{"a.md", "alpha"}});
    write(root / "New/x.md", "x");
    write(root / "New/y.md", "y");
    EXPECT_TRUE(kb->rescan());
    // Files of a new folder are reported by this line alone, and not counted again as read.
    EXPECT_EQ(CoreLog::matching(kRescan), (Lines{"[kb] rescan: a new project folder, 2 file(s)"}));
}

TEST_F(Rescan, EveryFolderGoneMakesTheDefaultProjectAgain) {
    auto kb = open_embedded({{"a.md", "alpha"}});
    // The root itself can still be listed and is empty, so P is really gone. The default project
    // is made but not activated, unlike when opening on an empty root.
    fs::remove_all(root / "P");
    EXPECT_TRUE(kb->rescan());
    EXPECT_EQ(kb->projects(), (std::vector<KbProject>{{"默认", 0, 0, false}}));
    EXPECT_TRUE(fs::is_directory(root / "默认"));
    EXPECT_TRUE(fs::is_directory(index / "默认"));
    EXPECT_EQ(readFile(index / "kb.json"), "{\n  \"active\": []\n}");
}

TEST_F(Rescan, AnEarlierVersionIndexIsMadeAgain) {
    write(root / "P/a.md", "alpha", 1000);
    write(root / "P/b.md", "beta", 1000);
    write(root / "P/c.md", "gamma", 1000);
    Index old;
    old.version = 2;
    // Size and time match the files, so only the version number forces these two to be read; c.md
    // is missing from the old index altogether.
    old.files["a.md"] = {5, 1, 1000};
    old.files["b.md"] = {4, 1, 1000};
    old.chunks.push_back({"a.md", "P", 0, "", "alpha", {1.0f}});
    // The stored text differs from the file, so its vector does not fit the new chunk, while
    // a.md's is carried over by equal text.
    old.chunks.push_back({"b.md", "P", 0, "", "old beta", {1.0f}});
    write(index / "P/index.json", kb::index_to_json(old));
    auto kb = KnowledgeBase::cached(root, index);
    CoreLog::clear();
    EXPECT_TRUE(kb->rescan());
    EXPECT_EQ(CoreLog::matching(kRescan),
              (Lines{"[kb] rescan: an index of an earlier version, made again from 3 file(s)",
                     "[kb] rescan: 0 file(s) gone or changed, 3 read"}));
    Index index = stored();
    EXPECT_EQ(index.version, 3u);
    ASSERT_EQ(index.chunks.size(), 3u);
    EXPECT_FALSE(index.chunks[0].vec.empty()); // alpha unchanged
    EXPECT_TRUE(index.chunks[1].vec.empty());  // beta's text changed
}

TEST_F(Rescan, AMovedDocumentLosesItsVectorsAndOnlyTheFirstTwinGetsOneBack) {
    // The 600 characters keep the two twins of the later text in chunks of their own; side by
    // side, short paragraphs join into one.
    auto kb = open_embedded({{"a.md", "twin\n\n" + kbtest::paragraph(600)}, {"b.md", "beta"}});
    fs::create_directories(root / "P/sub");
    // Documents are known by their path in the project, so a move is one gone and one new. Vectors
    // are not carried from one path to another, and beta gets none.
    fs::rename(root / "P/b.md", root / "P/sub/b.md");
    write(root / "P/a.md", "twin\n\n" + kbtest::paragraph(600, U'b') + "\n\ntwin", 5000);
    EXPECT_TRUE(kb->rescan());
    EXPECT_EQ(CoreLog::matching(kRescan),
              (Lines{"[kb] rescan: 2 file(s) gone or changed, 2 read"}));
    Index index = stored();
    std::vector<std::pair<std::string, bool>> seen;
    for (const Chunk& chunk : index.chunks) {
        seen.emplace_back(chunk.file + ":" + chunk.text.str().substr(0, 4), !chunk.vec.empty());
    }
    // The old a.md had one vector for "twin". The first chunk with that text uses it up, and the
    // second gets none.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"a.md:twin", true},
                                                               {"a.md:bbbb", false},
                                                               {"a.md:twin", false},
                                                               {"sub/b.md:beta", false}}));
}

TEST_F(Rescan, LooseDocumentsMoveIntoTheDefaultProject) {
    auto kb = open_embedded({{"a.md", "alpha"}});
    // Rescan moves loose documents as opening does, and makes the default project for them when
    // there is none.
    write(root / "loose.md", "loose words");
    EXPECT_TRUE(kb->rescan());
    auto files = kb->files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], (KbFile{"loose.md", "默认", 11, 1, 0}));
}

TEST_F(Rescan, AnUnlistableRootChangesNothing) {
    auto kb = open_embedded({{"a.md", "alpha"}});
    // Removing the root is not the same as emptying it: a root that cannot be listed says nothing
    // about its projects, so P stays, whereas an empty one would have dropped it.
    fs::remove_all(root);
    EXPECT_FALSE(kb->rescan());
    EXPECT_EQ(CoreLog::matching(kRescan),
              (Lines{"[kb] rescan: the folder cannot be listed, nothing changed"}));
    EXPECT_EQ(kb->projects().size(), 1u);
    EXPECT_EQ(kb->projects()[0].name, "P");
}

} // namespace
} // namespace pelnor
