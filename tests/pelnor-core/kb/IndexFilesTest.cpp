// index.json, kb.json and the hex vectors: exact bytes, the strict reader, and loading a
// project folder.
#include "KbTestSupport.h"

#include "kb/IndexJson.h"
#include "kb/ProjectFiles.h"
#include "kb/SearchView.h"
#include "kb/VecHex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <format>
#include <memory>
#include <set>

namespace pelnor::kb {
namespace {

namespace fs = std::filesystem;
using kbtest::TempDir;

TEST(VecHex, EncodesGoldenVectors) {
    // Each component becomes one signed byte, scaled so that the largest magnitude is 127. Here
    // 0.5 gives 63.5, rounded to 64 (40), -1 gives -127 (81), and 0.25 gives 31.75, rounded to 32
    // (20).
    EXPECT_EQ(vec_hex::encode({0.5f, -1.0f, 0.25f}), "408120");
    EXPECT_EQ(vec_hex::encode({-0.2f, 0.1f}), "8140");
    EXPECT_EQ(vec_hex::encode({0.0f, 0.0f}), "0000");
    // 3 / 4 × 127 = 95.25, rounded to 95 (5f). The length of the vector is lost and only its
    // direction is kept.
    EXPECT_EQ(vec_hex::encode({3.0f, 4.0f}), "5f7f");
    // NaN counts as 0 and does not spoil the scale, which is taken from the 2.
    EXPECT_EQ(vec_hex::encode({NAN, 2.0f, NAN}), "007f00");
    EXPECT_EQ(vec_hex::encode({NAN}), "00");
    EXPECT_EQ(vec_hex::encode({}), "");
}

TEST(VecHex, DecodesToUnitVectors) {
    using V = std::vector<float>;
    EXPECT_EQ(vec_hex::decode("7f"), (V{1.0f}));
    EXPECT_EQ(vec_hex::decode("7f00"), (V{1.0f, 0.0f}));
    EXPECT_EQ(vec_hex::decode("7F"), (V{1.0f})); // "F" counts 0: the byte 0x70
    // The odd digit at the end is dropped, leaving the byte 40. A single digit, as in "7" below,
    // leaves no byte and so no vector.
    EXPECT_EQ(vec_hex::decode("408"), (V{1.0f}));
    // Capital digits count as 0, so this is a zero vector just like "0000". It has no direction to
    // normalise and is read as no vector.
    EXPECT_TRUE(vec_hex::decode("FF").empty());
    EXPECT_TRUE(vec_hex::decode("0000").empty());
    EXPECT_TRUE(vec_hex::decode("7").empty());
    V diagonal = vec_hex::decode("ff01");
    ASSERT_EQ(diagonal.size(), 2u);
    EXPECT_NEAR(diagonal[0], -1 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(diagonal[1], 1 / std::sqrt(2.0), 1e-6);
    // The bytes 95 and 127 have the length √(95² + 127²) ≈ 158.6, which gives 0.599 and 0.801. The
    // exact values would be 0.6 and 0.8: the difference is the cost of rounding to bytes.
    V back = vec_hex::decode("5f7f");
    EXPECT_NEAR(back[0], 0.599, 0.001);
    EXPECT_NEAR(back[1], 0.801, 0.001);
}

// Made to be awkward: the files are added out of order, the text needs nearly every kind of JSON
// escape, and only the second chunk has a vector.
Index sample_index() {
    Index index;
    index.files["b/笔记.md"] = {12, 2, 1700000000};
    index.files["a.md"] = {3, 0, 0};
    index.chunks.push_back(
        {"b/笔记.md", "P", 0, "H › I", "say \"hi\"\\\n\t\b\f\r\x01\x1f\x7f 会", {}});
    index.chunks.push_back({"b/笔记.md", "P", 1, "", "x", {0.5f, -1.0f, 0.25f}});
    index.embed_model = "api:m";
    return index;
}

TEST(IndexJson, WritesCompactJsonInFieldOrder) {
    // Files come out sorted by name whatever the order of insertion. Control characters below 0x20
    // are escaped, while 0x7F and non-ASCII text stand as they are, and a chunk without a vector
    // has no "vec" key at all.
    EXPECT_EQ(index_to_json(sample_index()),
              R"({"files":{"a.md":{"size":3,"chunks":0,"mtime":0},"b/笔记.md":{"size":12,)"
              R"("chunks":2,"mtime":1700000000}},"chunks":[{"file":"b/笔记.md","project":"P",)"
              R"("idx":0,"heading":"H › I","text":"say \"hi\"\\\n\t\b\f\r\u0001\u001f)"
              "\x7f"
              R"( 会"},{"file":"b/笔记.md","project":"P","idx":1,"heading":"","text":"x",)"
              R"("vec":"408120"}],"version":3,"embed_model":"api:m"})");
    EXPECT_EQ(index_to_json(Index{}), R"({"files":{},"chunks":[],"version":3,"embed_model":""})");
}

TEST(IndexJson, ReadsWhatItWrites) {
    Index index = sample_index();
    auto back = parse_index(index_to_json(index));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->files, index.files);
    EXPECT_EQ(back->chunks[0], index.chunks[0]);
    // The vector does not come back as {0.5, -1, 0.25} but rounded and at unit length, so it is
    // compared with the decoded hex. Only the chunk without a vector can be compared whole.
    EXPECT_EQ(back->chunks[1].vec, vec_hex::decode("408120"));
    EXPECT_EQ(back->version, 3u);
    EXPECT_EQ(back->embed_model, "api:m");
}

TEST(IndexJson, ReadsDefaultsAndTheOlderVectorForm) {
    // The keys may come in any order and unknown ones are skipped. A missing version, model, mtime
    // or project reads as 0 or an empty string, and the older array of numbers is taken over
    // without normalising.
    auto index = parse_index(
        R"( {"chunks":[{"text":"t","heading":"","idx":0,"file":"a.md","vec":[3,4],"extra":null}],)"
        R"("files":{"a.md":{"chunks":1,"size":1}},"unknown":{"x":[1,2]}} )");
    ASSERT_TRUE(index) << index.error();
    EXPECT_EQ(index->version, 0u);
    EXPECT_EQ(index->embed_model, "");
    EXPECT_EQ(index->files.at("a.md").mtime, 0u);
    EXPECT_EQ(index->chunks[0].project, "");
    EXPECT_EQ(index->chunks[0].vec, (std::vector<float>{3.0f, 4.0f}));
    // Written back in the hex form, which reads back normalised.
    EXPECT_NE(index_to_json(*index).find(R"("vec":"5f7f")"), std::string::npos);

    auto noVec = parse_index(R"({"files":{},"chunks":[{"file":"a","idx":0,"heading":"",)"
                             R"("text":"t","vec":[]}]})");
    ASSERT_TRUE(noVec);
    EXPECT_TRUE(noVec->chunks[0].vec.empty());
}

TEST(IndexJson, VectorsOfMixedLengthsReadBackEachToItsChunkAndOutliveTheIndex) {
    auto index = parse_index(
        R"({"files":{},"chunks":[{"file":"a","idx":0,"heading":"","text":"t","vec":[3,4]},)"
        R"({"file":"a","idx":1,"heading":"","text":"u"},)"
        R"({"file":"a","idx":2,"heading":"","text":"v","vec":"007f00"},)"
        R"({"file":"a","idx":3,"heading":"","text":"w","vec":[]},)"
        R"({"file":"a","idx":4,"heading":"","text":"x","vec":[0,2]}]})");
    ASSERT_TRUE(index) << index.error();
    using V = std::vector<float>;
    // The array forms keep their numbers and the hex form is decoded, "007f00" to {0, 1, 0}. The
    // chunks without a vector in between must not shift the later vectors to the wrong chunk.
    const std::vector<V> expected = {{3, 4}, {}, {0, 1, 0}, {}, {0, 2}};
    ASSERT_EQ(index->chunks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(index->chunks[i].vec, expected[i]) << i;
    }
    // The view's copies keep the vectors after the index that read them is gone.
    std::unique_ptr<SearchView> view;
    {
        // Moved into this block so that the index is destroyed before the view is asked anything.
        // A view that merely pointed into it would read freed memory.
        Index parsed = std::move(*index);
        view = std::make_unique<SearchView>(parsed.chunks);
    }
    // Only vectors as long as the query are ranked. {0, 2} points the same way and scores 1, {3,
    // 4} scores 4 / 5 = 0.8, and chunk 2 with its three components is left out, as are the chunks
    // without a vector.
    auto ranking = view->cosine_ranking({0, 1});
    ASSERT_EQ(ranking.size(), 2u);
    EXPECT_EQ(ranking[0], (std::pair<uint32_t, double>{4, 1.0}));
    EXPECT_EQ(ranking[1], (std::pair<uint32_t, double>{0, 0.8}));
    EXPECT_EQ(view->dims(2), 3u);
}

TEST(IndexJson, RefusesInvalidFilesAsAWhole) {
    const std::string chunk = R"({"file":"a.md","idx":0,"heading":"","text":"t"})";
    // Each text has one fault: a missing or repeated key, a value of the wrong type, text after
    // the end, or bad Unicode. Whole numbers must be written plainly, so 3.0 and 3e0 are refused,
    // and must fit their field: 4294967296 is 2^32 and 18446744073709551616 is 2^64, each one too
    // many.
    const std::vector<std::string> invalid = {
        "",
        "[]",
        R"({"chunks":[]})",
        R"({"files":{}})",
        R"({"files":{},"chunks":[],"version":3,"version":3})",
        R"({"files":{"a.md":{"size":1,"chunks":1,"size":2}},"chunks":[]})",
        R"({"files":{},"chunks":[]} x)",
        R"({"files":{},"chunks":[],"version":-1})",
        R"({"files":{},"chunks":[],"version":4294967296})",
        R"({"files":{},"chunks":[],"version":3.0})",
        R"({"files":{},"chunks":[],"version":3e0})",
        R"({"files":{},"chunks":[],"version":"3"})",
        R"({"files":{},"chunks":[],"version":null})",
        R"({"files":{},"chunks":[],"embed_model":1})",
        R"({"files":{"a.md":{"size":1}},"chunks":[]})",
        R"({"files":{"a.md":{"size":18446744073709551616,"chunks":1}},"chunks":[]})",
        R"({"files":[],"chunks":[]})",
        R"({"files":{},"chunks":[{"idx":0,"heading":"","text":"t"}]})",
        R"({"files":{},"chunks":[{"file":"a","idx":0,"heading":"","text":"t","vec":null}]})",
        R"({"files":{},"chunks":[{"file":"a","idx":0,"heading":"","text":"t","vec":{}}]})",
        R"({"files":{},"chunks":[{"file":"a","idx":0,"heading":"","text":"t","vec":[1,"x"]}]})",
        R"({"files":{},"chunks":[{"file":"a","idx":0,"heading":"","text":"t","vec":1}]})",
        "{\"files\":{},\"chunks\":[],\"embed_model\":\"\xff\"}",
        R"({"files":{},"chunks":[],"embed_model":"\ud800"})",
    };
    for (const std::string& text : invalid) {
        EXPECT_FALSE(parse_index(text)) << text;
    }
    // A null vector is an error although a missing one is fine. The wording of the message is
    // fixed too.
    EXPECT_EQ(parse_index(R"({"files":{},"chunks":[{"file":"a","idx":0,"heading":"",)"
                          R"("text":"t","vec":null}]})")
                  .error(),
              "data did not match any variant of untagged enum Stored");
    // The same layout without a fault is accepted, so the refusals above are not caused by the
    // frame around the chunks.
    EXPECT_TRUE(parse_index(R"({"files":{},"chunks":[)" + chunk + "]}"));
}

TEST(IndexJson, AFileReadsBackAsItsText) {
    // Larger than a read block and than a packing of vectors, with chunks with and without
    // vectors of two lengths; then the refusals, which a file gives as its text does.
    Index index = sample_index();
    for (uint32_t i = 0; i < 9000; ++i) {
        std::vector<float> vec;
        // Two chunks in three get three components, with negative, zero and positive values. The
        // next condition then gives nine chunks two components instead, at 1, 1001 and so on up to
        // 8001.
        if (i % 3 != 0) {
            vec = {static_cast<float>(i % 7) - 3, 1, static_cast<float>(i % 5)};
        }
        if (i % 1000 == 1) {
            vec = {1, 2};
        }
        index.files[std::format("d{}.md", i)] = {i, 1, 1700000000u + i};
        index.chunks.push_back(
            {std::format("d{}.md", i), "P", 0, "H", std::format("chunk {} 会议", i), vec});
    }
    TempDir dir;
    const std::string text = index_to_json(index);
    kbtest::write(dir / "index.json", text);
    auto fromText = parse_index(text);
    auto fromFile = read_index_json(dir / "index.json");
    ASSERT_TRUE(fromText) << fromText.error();
    ASSERT_TRUE(fromFile) << fromFile.error();
    // Compared with the index read from the text and not with the one built above, whose vectors
    // have not been through rounding and normalising.
    EXPECT_EQ(*fromFile, *fromText);
    EXPECT_EQ(fromFile->chunks.size(), index.chunks.size());
    // Writing again gives the same bytes: the largest component of a decoded vector is scaled to
    // 127 once more, so the rounding does not drift from save to save.
    EXPECT_EQ(index_to_json(*fromFile), text);

    // The last two take the large text with its final brace cut off and with one letter too many,
    // so the fault shows only at the very end of a long file.
    for (const std::string& bad : {
             std::string(R"({"files":{},"chunks":[{"file":"a","idx":0,"heading":"","text":"t",)"
                         R"("vec":null}]})"),
             std::string(R"({"files":{},"chunks":[{"file":"a","idx":0,"heading":"","text":"t",)"
                         R"("file":"b"}]})"),
             text.substr(0, text.size() - 1),
             text + "x",
         }) {
        kbtest::write(dir / "bad.json", bad);
        auto read = read_index_json(dir / "bad.json");
        auto parsed = parse_index(bad);
        // The message shows just the beginning, since two of these texts hold the whole large
        // index.
        ASSERT_FALSE(read) << bad.substr(0, 80);
        ASSERT_FALSE(parsed);
        // Reading in blocks must not change the error, down to its wording.
        EXPECT_EQ(read.error(), parsed.error());
    }
    EXPECT_FALSE(read_index_json(dir / "missing.json"));
}

TEST(StateJson, WritesTheIndentedLayout) {
    // An empty list stays on one line, while a filled one puts each name on its own line, with two
    // spaces more for each level.
    EXPECT_EQ(active_to_json({}), "{\n  \"active\": []\n}");
    EXPECT_EQ(active_to_json({"默认"}), "{\n  \"active\": [\n    \"默认\"\n  ]\n}");
    EXPECT_EQ(active_to_json({"a\"b", "c"}),
              "{\n  \"active\": [\n    \"a\\\"b\",\n    \"c\"\n  ]\n}");
}

TEST(StateJson, ReadsActiveNamesStrictly) {
    EXPECT_EQ(parse_active(R"({"active":["a","b"],"other":1})"),
              (std::vector<std::string>{"a", "b"}));
    // In turn: no list, a string in its place, a number as a name, the key given twice, and a
    // comma after the end. An unknown key, as above, does no harm.
    for (const char* text : {"{}", R"({"active":"a"})", R"({"active":[1]})",
                             R"({"active":[],"active":[]})", R"({"active":[]},)"}) {
        EXPECT_FALSE(parse_active(text)) << text;
    }
}

// Documents and stored index are written separately, so that a test can make the two disagree
// before load_project() brings them together.
class LoadProject : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path dir = tmp / "docs/New";
    fs::path indexDir = tmp / "index/New";

    void store(const Index& index) { kbtest::write(indexDir / "index.json", index_to_json(index)); }
};

TEST_F(LoadProject, ChunksEveryDocumentWithoutAStoredIndex) {
    // The last argument sets the time of the file, which shows up again as the mtime below. The
    // size counts the whole file, 3 + 1 + 5 = 9 bytes, the heading line included.
    kbtest::write(dir / "a.md", "# A\nalpha", 100);
    kbtest::write(dir / "sub/b.txt", "beta", 200);
    kbtest::write(dir / "bad.md", "\xff\xfe");
    // Lies among the documents but is not one of them: only three files are counted below.
    kbtest::write(dir / "index.json", "{}");
    Index index = load_project("New", dir, indexDir);
    EXPECT_EQ(index.version, 3u);
    ASSERT_EQ(index.files.size(), 3u);
    EXPECT_EQ(index.files.at("a.md"), (FileMeta{9, 1, 100}));
    EXPECT_EQ(index.files.at("sub/b.txt"), (FileMeta{4, 1, 200}));
    EXPECT_EQ(index.files.at("bad.md").chunks, 1u);
    ASSERT_EQ(index.chunks.size(), 3u);
    EXPECT_EQ(index.chunks[0].heading, "A");
    // Not UTF-8: kept, its bytes read as replacement characters.
    EXPECT_EQ(index.chunks[1].file, "bad.md");
    EXPECT_EQ(index.chunks[1].text, "\uFFFD\uFFFD");
    EXPECT_EQ(index.chunks[2].file, "sub/b.txt");
}

TEST_F(LoadProject, KeepsStoredChunksRenamesTheirProjectAndDropsGoneDocuments) {
    kbtest::write(dir / "a.md", "alpha", 100);
    Index stored;
    // A stored time of 0 stands for unknown, not for a change. The size matches, so the chunk and
    // its vector are kept and the real time is filled in.
    stored.files["a.md"] = {5, 1, 0};
    stored.files["gone.md"] = {1, 1, 5};
    stored.chunks.push_back({"a.md", "Old", 0, "", "alpha", {1.0f, 0.0f}});
    stored.chunks.push_back({"gone.md", "Old", 0, "", "g", {}});
    stored.embed_model = "m";
    store(stored);
    Index index = load_project("New", dir, indexDir);
    EXPECT_EQ(index.files.size(), 1u);
    EXPECT_EQ(index.files.at("a.md"), (FileMeta{5, 1, 100})); // mtime 0 filled in
    ASSERT_EQ(index.chunks.size(), 1u);
    // The folder decides the name of the project. Chunks stored under "Old" are renamed on
    // loading.
    EXPECT_EQ(index.chunks[0].project, "New");
    EXPECT_EQ(index.chunks[0].vec, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(index.embed_model, "m");
}

TEST_F(LoadProject, ReadsAgainADocumentChangedWhileTheIndexWasClosed) {
    // Same size, other time, other text: an edit made while the program was not running.
    kbtest::write(dir / "a.md", "one\n\nTWO", 200);
    Index stored;
    stored.files["a.md"] = {8, 2, 100};
    stored.chunks.push_back({"a.md", "New", 0, "", "one\ntwo", {1.0f}});
    store(stored);
    Index index = load_project("New", dir, indexDir);
    EXPECT_EQ(index.files.at("a.md"), (FileMeta{8, 1, 200}));
    ASSERT_EQ(index.chunks.size(), 1u);
    EXPECT_EQ(index.chunks[0].text, "one\nTWO");
    // The vector was made from the old text and goes with it. The new text has to be embedded
    // again.
    EXPECT_TRUE(index.chunks[0].vec.empty());

    // Touched without a change of text: read again, and the vector stays.
    kbtest::write(dir / "b.md", "same", 300);
    // One second of difference is enough for the document to be read again. Its text turns out the
    // same, so the stored vector is still right and costs no new embedding.
    stored.files["b.md"] = {4, 1, 299};
    stored.chunks.push_back({"b.md", "New", 0, "", "same", {0.0f, 1.0f}});
    store(stored);
    index = load_project("New", dir, indexDir);
    EXPECT_EQ(index.files.at("b.md").mtime, 300u);
    EXPECT_EQ(index.chunks.back().vec, (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(LoadProject, StartsAfreshFromAnIndexOfAnotherVersionOrAnInvalidOne) {
    kbtest::write(dir / "a.md", "alpha", 100);
    Index stored;
    // Size and time both match the file, so nothing but the version can cause a new reading. Were
    // the version ignored, the text "stale" would remain.
    stored.files["a.md"] = {5, 1, 100};
    stored.chunks.push_back({"a.md", "New", 0, "", "stale", {1.0f}});
    stored.version = 2;
    store(stored);
    EXPECT_EQ(load_project("New", dir, indexDir).chunks.at(0).text, "alpha");
    // An index that cannot be parsed is treated as if there were none, and the documents are
    // chunked anew.
    kbtest::write(indexDir / "index.json", R"({"files":{},"chunks":[{"vec":null}]})");
    EXPECT_EQ(load_project("New", dir, indexDir).chunks.at(0).text, "alpha");
}

TEST_F(LoadProject, DropsStoredNamesThatWouldLeaveTheProjectFolder) {
    Index stored;
    // Names in the index are later joined to the project folder, so one that climbs out of it or
    // is absolute must not get in.
    stored.files["../../outside.md"] = {1, 1, 1};
    stored.files["/etc/x.md"] = {1, 1, 1};
    stored.chunks.push_back({"../../outside.md", "New", 0, "", "x", {}});
    store(stored);
    auto index = read_index_file(indexDir, "New");
    // The index is still accepted. Only the entries with such names are dropped, and the chunk
    // that belongs to one goes with it.
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->files.empty());
    EXPECT_TRUE(index->chunks.empty());
}

TEST(ProjectFolders, TidiesTheRootAndListsProjectFolders) {
    TempDir root;
    kbtest::write(root / "b.txt", "loose");
    kbtest::write(root / "notes.pdf", "pdf");
    kbtest::write(root / "index.json", "{}");
    // The default project already has a document of this name, so this one cannot be moved there.
    kbtest::write(root / "clash.md", "new one");
    kbtest::write(root / "默认/clash.md", "already there");
    kbtest::write(root / ".trash/x.md", "x");
    kbtest::write(root / "Work/w.md", "w");
    auto folders = project_folders(root.path());
    std::set<std::string> names;
    for (const auto& [name, path] : folders) {
        names.insert(name);
        EXPECT_EQ(path, root / name);
    }
    // Listing the projects also tidies the root: the loose b.txt has moved into the default
    // project, the stray index.json is gone, and the PDF was left alone. The hidden .trash folder
    // is not a project.
    EXPECT_EQ(names, (std::set<std::string>{"Work", "默认"}));
    EXPECT_EQ(kbtest::readFile(root / "默认/b.txt"), "loose");
    EXPECT_TRUE(fs::exists(root / "notes.pdf"));
    EXPECT_FALSE(fs::exists(root / "index.json"));
    // A loose document never overwrites one already in the default project.
    EXPECT_EQ(kbtest::readFile(root / "默认/clash.md"), "already there");
    EXPECT_EQ(kbtest::readFile(root / "clash.md"), "new one");
}

TEST(WriteFile, ReplacesWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    // write_file() returns an error when it fails, so false means success here.
    ASSERT_FALSE(write_file(dir / "kb.json", "first"));
    ASSERT_FALSE(write_file(dir / "kb.json", "second"));
    EXPECT_EQ(kbtest::readFile(dir / "kb.json"), "second");
    // Exactly one entry may be left in the folder. A temporary file forgotten after the
    // replacement would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // The parent folder is not created on the way, so this write gives an error.
    EXPECT_TRUE(write_file(dir / "missing/kb.json", "x"));
}

} // namespace
} // namespace pelnor::kb
