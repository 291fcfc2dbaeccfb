// Chunk keys, the shared vector files, and the exchange between devices.
#include "CoreLog.h"
#include "FakeEmbedding.h"
#include "KbTestSupport.h"

#include "kb/ChunkKey.h"
#include "kb/IndexJson.h"
#include "kb/KnowledgeBase.h"
#include "kb/VecFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <format>

namespace pelnor {
namespace {

namespace fs = std::filesystem;
using kb::ChunkKey;
using kbtest::readFile;
using kbtest::write;
using test::CoreLog;

TEST(ChunkKey, GoldenKeyAndFingerprint) {
    ChunkKey key = kb::key_of_bytes("abc");
    EXPECT_EQ(key, (ChunkKey{0x4b, 0x57, 0x41, 0x05, 0x19, 0xa2, 0x1f, 0xe7, 0xf0, 0xd7, 0xc7, 0x15,
                             0x5c, 0xa8, 0x25, 0x1b}));
    EXPECT_EQ(kb::fnv1a64("abc"), 0xe71fa2190541574bULL);
    EXPECT_EQ(kb::key_fingerprint({key}), 0xba5f38fd10c82a0aULL);
    EXPECT_EQ(kb::key_fingerprint({key, key}), 0u);
    EXPECT_EQ(kb::key_fingerprint({}), 0u);
    EXPECT_EQ(kb::chunk_key("ab", "c"), kb::key_of_bytes("ab\nc"));
}

std::string header(uint32_t dims, uint32_t count, std::string_view model) {
    std::string out = "CORVVEC1";
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>(dims >> (8 * i)));
    }
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>(count >> (8 * i)));
    }
    out.push_back(static_cast<char>(model.size()));
    out.push_back(static_cast<char>(model.size() >> 8));
    out += model;
    return out;
}

TEST(VecFile, WritesTheLayoutAndQuantizes) {
    ChunkKey key = kb::key_of_bytes("abc");
    std::string bytes = kb::encode_vec_file("m", 3, {{key, {0.5f, 0.25f, -0.5f}}});
    std::string expected = header(3, 1, "m");
    expected.append(reinterpret_cast<const char*>(key.data()), 16);
    expected += std::string{'\x7f', '\x40', '\x81'}; // 0.25 of 0.5 is 63.5, away from zero
    EXPECT_EQ(bytes, expected);

    auto content = kb::parse_vec_file(bytes, "m");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->count, 1u);
    EXPECT_EQ(content->fingerprint, kb::key_fingerprint({key}));
    ASSERT_EQ(content->records.size(), 1u);
    const auto& v = content->records[0].vec;
    EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-6);
}

TEST(VecFile, RejectsDamagedFilesAsAWhole) {
    ChunkKey key{};
    std::string record(reinterpret_cast<const char*>(key.data()), 16);
    record += "\x01\x02";
    const std::string good = header(2, 1, "m") + record;
    ASSERT_TRUE(kb::parse_vec_file(good, "m"));
    const std::vector<std::string> bad = {
        good + "x",
        good.substr(0, good.size() - 1),
        header(0, 0, "m"),
        header(8193, 0, "m"),
        header(2, 1, "n") + record,
        header(2, 1, "mm") + record,
        "CORVVEC2" + good.substr(8),
        good.substr(0, 17),
        header(2, 0xFFFFFFFF, "m") + record, // a count whose size would overflow 32 bits
    };
    for (const std::string& bytes : bad) {
        EXPECT_FALSE(kb::parse_vec_file(bytes, "m")) << bytes.size();
    }
    // An all-zero record is dropped, the file is not.
    auto zero = kb::parse_vec_file(header(2, 1, "m") + std::string(18, '\0'), "m");
    ASSERT_TRUE(zero);
    EXPECT_TRUE(zero->records.empty());
    EXPECT_EQ(zero->count, 1u);
}

// One device: a knowledge base of its own over the same documents, sharing `shared`.
struct Device {
    kbtest::TempDir tmp;
    std::shared_ptr<KnowledgeBase> kb;
    std::shared_ptr<kbtest::FakeLocalEmbedding> embedder =
        std::make_shared<kbtest::FakeLocalEmbedding>("mini");

    Device(const std::vector<std::pair<std::string, std::string>>& docs, const fs::path& shared,
           const std::string& name) {
        for (const auto& [file, text] : docs) {
            write(tmp / "docs/P" / file, text);
        }
        kb = KnowledgeBase::create(tmp / "docs", tmp / "index");
        kb->set_vector_share(shared, name, "mini");
    }
    Index stored() { return *kb::parse_index(readFile(tmp / "index/P/index.json")); }
};

class Sharing : public ::testing::Test {
protected:
    kbtest::TempDir shared;
    const std::vector<std::pair<std::string, std::string>> docs = {
        {"a.md", "alpha"}, {"b.md", "beta"}, {"c.md", "gamma"}};
    fs::path vec(const std::string& device) { return shared / "mini" / device / "P.vec"; }
};

TEST_F(Sharing, ADeviceTakesWhatAnotherHasEmbedded) {
    Device mac(docs, shared.path(), "mac");
    mac.kb->set_embedder(mac.embedder);
    ASSERT_EQ(mac.kb->embed_pending().get().value(), 3u);
    auto file = kb::read_vec_file(vec("mac"), "mini");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->count, 3u);
    EXPECT_FALSE(fs::exists(shared / "mini/mac/P.vec.part"));

    // Other file names, same passages: matched by content.
    Device pc({{"x.md", "alpha"}, {"y.md", "beta"}, {"z.md", "new here"}}, shared.path(), "pc");
    CoreLog::clear();
    EXPECT_EQ(pc.kb->sync_shared_vectors(), 2u);
    EXPECT_EQ(CoreLog::matching("[kb] took"),
              (std::vector<std::string>{"[kb] took 2 vectors from the shared folder (1 files of "
                                        "other devices with 3 vectors, 0 of this device's own)"}));
    EXPECT_EQ(pc.stored().embed_model, "mini"); // adopted the shared model
    // Counted against the shared model's name while its embedder is not loaded yet.
    EXPECT_EQ(pc.kb->vectors_pending(), 1u);
    pc.kb->set_embedder(pc.embedder);
    EXPECT_EQ(pc.kb->embed_pending().get().value(), 1u);
    EXPECT_EQ(pc.embedder->calls.batches.at(0), (std::vector<std::string>{"\nnew here"}));
    // The pc publishes only the passage no other device publishes.
    auto pcFile = kb::read_vec_file(vec("pc"), "mini");
    ASSERT_TRUE(pcFile);
    EXPECT_EQ(pcFile->count, 1u);
}

TEST_F(Sharing, UnchangedFilesAreNotWrittenAgain) {
    Device mac(docs, shared.path(), "mac");
    mac.kb->set_embedder(mac.embedder);
    ASSERT_EQ(mac.kb->embed_pending().get().value(), 3u);
    auto written = fs::last_write_time(vec("mac"));
    EXPECT_EQ(mac.kb->sync_shared_vectors(), 0u);
    EXPECT_EQ(fs::last_write_time(vec("mac")), written);

    // Reopened: the first export compares with the file on disk and leaves it.
    auto again = KnowledgeBase::cached(mac.tmp / "docs", mac.tmp / "index");
    again->set_vector_share(shared.path(), "mac", "mini");
    CoreLog::clear();
    again->sync_shared_vectors();
    EXPECT_EQ(fs::last_write_time(vec("mac")), written);
    EXPECT_TRUE(CoreLog::matching("[kb] shared").empty());
}

// The other devices read the shared folder at any moment: a vector file that cannot be put
// in place (here a folder holds its name) leaves nothing written part-way beside it.
TEST_F(Sharing, AVectorFileThatCannotBePutInPlaceLeavesNothingBehind) {
    fs::create_directories(vec("mac"));
    Device mac(docs, shared.path(), "mac");
    mac.kb->set_embedder(mac.embedder);
    ASSERT_EQ(mac.kb->embed_pending().get().value(), 3u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(shared / "mini/mac")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"P.vec"});
    EXPECT_TRUE(fs::is_directory(vec("mac")));
}

// What the log says an export shared is what reached the folder; the files that could not be
// written come to one warning with the first reason, and are written at the next export.
TEST_F(Sharing, TheLogCountsOnlyTheVectorsWritten) {
    const struct Case {
        const char* name;
        std::vector<std::string> blocked; // projects whose file name a folder holds
        std::vector<std::string> shared;
        std::vector<std::string> warned;
    } cases[] = {
        {"one file of two",
         {"Q"},
         {"[kb] shared 3 vectors with the other devices"},
         {"[kb] could not share 2 vectors with the other devices: Q.vec: Is a directory"}},
        {"every file",
         {"P", "Q"},
         {},
         {"[kb] could not share 5 vectors with the other devices: P.vec: Is a directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kbtest::TempDir tmp;
        kbtest::TempDir folder;
        write(tmp / "docs/P/a.md", "alpha");
        write(tmp / "docs/P/b.md", "beta");
        write(tmp / "docs/P/c.md", "gamma");
        write(tmp / "docs/Q/d.md", "delta");
        write(tmp / "docs/Q/e.md", "epsilon");
        auto kb = KnowledgeBase::create(tmp / "docs", tmp / "index");
        kb->set_vector_share(folder.path(), "mac", "mini");
        kb->set_embedder(std::make_shared<kbtest::FakeLocalEmbedding>("mini"));
        ASSERT_EQ(kb->embed_pending().get().value(), 5u);
        // Both files to be written again, and a folder in the way of some.
        ASSERT_TRUE(fs::remove(folder / "mini/mac/P.vec"));
        ASSERT_TRUE(fs::remove(folder / "mini/mac/Q.vec"));
        for (const std::string& project : c.blocked) {
            fs::create_directory(folder / "mini/mac" / (project + ".vec"));
        }
        // Another device name and back: the export compares with the folder again.
        kb->set_vector_share(folder.path(), "mac2", "mini");
        kb->set_vector_share(folder.path(), "mac", "mini");
        CoreLog::clear();
        kb->sync_shared_vectors();
        EXPECT_EQ(CoreLog::matching("[kb] shared"), c.shared);
        EXPECT_EQ(CoreLog::lines("WARN"), c.warned);

        for (const std::string& project : c.blocked) {
            fs::remove(folder / "mini/mac" / (project + ".vec"));
        }
        CoreLog::clear();
        kb->sync_shared_vectors();
        EXPECT_EQ(CoreLog::lines("WARN"), std::vector<std::string>{});
        for (const std::string& project : c.blocked) {
            EXPECT_TRUE(kb::read_vec_file(folder / "mini/mac" / (project + ".vec"), "mini"));
        }
    }
}

TEST_F(Sharing, ExportRemovesFilesOfGoneProjectsAndEmptiedSelections) {
    Device mac(docs, shared.path(), "mac");
    mac.kb->set_embedder(mac.embedder);
    ASSERT_EQ(mac.kb->embed_pending().get().value(), 3u);
    write(shared / "mini/mac/Old.vec", "stale");
    write(shared / "mini/mac/keep.txt", "other files stay");
    mac.kb->sync_shared_vectors();
    EXPECT_FALSE(fs::exists(shared / "mini/mac/Old.vec"));
    EXPECT_TRUE(fs::exists(shared / "mini/mac/keep.txt"));

    // A device whose vectors all came from another device publishes none of them: its old
    // file goes.
    Device tablet(docs, shared.path(), "tablet");
    write(shared / "mini/tablet/P.vec",
          kb::encode_vec_file("mini", 2, {{kb::chunk_key("", "stale"), {1.0f, 0.0f}}}));
    EXPECT_EQ(tablet.kb->sync_shared_vectors(), 3u);
    EXPECT_FALSE(fs::exists(vec("tablet")));
    EXPECT_TRUE(fs::exists(vec("mac")));
}

// Temporary files of this device's writes that were cut short go at the next exchange; what
// may be a write under way, or is not ours, stays.
TEST_F(Sharing, StaleTemporaryFilesOfThisDeviceGo) {
    const struct Case {
        const char* path;
        int minutesOld;
        bool kept;
    } cases[] = {
        {"mini/mac/P.vec.part", 120, false}, // an earlier version's
        {"mini/mac/.P.vec.4242.7.tmp", 120, false},
        {"mini/mac/Q.vec.part", 10, true}, // may still be written
        {"mini/mac/.Q.vec.4242.8.tmp", 10, true},
        {"mini/mac/.index.json.4242.9.tmp", 120, true},
        {"mini/mac/.P.vec.x.9.tmp", 120, true},
        {"mini/mac/.P.vec.tmp", 120, true},
        {"mini/mac/notes.part", 120, true},
        {"mini/pc/P.vec.part", 120, true}, // another device's
    };
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    for (const Case& c : cases) {
        write(shared / c.path, "cut short", now - c.minutesOld * 60);
    }
    Device mac(docs, shared.path(), "mac");
    mac.kb->sync_shared_vectors();
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(shared / c.path), c.kept) << c.path;
    }
}

TEST_F(Sharing, ReadingSkipsHiddenFoldersOtherExtensionsAndDamagedFiles) {
    ChunkKey alpha = kb::chunk_key("", "alpha");
    ChunkKey beta = kb::chunk_key("", "beta");
    std::string good = kb::encode_vec_file("mini", 2, {{alpha, {1.0f, 0.0f}}});
    write(shared / "mini/.hidden/P.vec", kb::encode_vec_file("mini", 2, {{beta, {1.0f, 0.0f}}}));
    write(shared / "mini/pc/P.VEC", kb::encode_vec_file("mini", 2, {{beta, {1.0f, 0.0f}}}));
    write(shared / "mini/pc/Q.vec", good + "x");
    write(shared / "mini/pc/R.vec", good);
    write(shared / "mini/tablet/P.vec", kb::encode_vec_file("mini", 2, {{alpha, {0.0f, 1.0f}}}));
    write(shared / "mini/mac/P.vec", kb::encode_vec_file("mini", 2, {{beta, {0.0f, 1.0f}}}));
    SharedVectors read = KnowledgeBase::read_shared({shared.path(), "mac", "mini"});
    EXPECT_EQ(read.others.size(), 1u);
    EXPECT_TRUE(read.others.contains(alpha));
    EXPECT_EQ(read.own.size(), 1u);
    EXPECT_TRUE(read.own.contains(beta));
    EXPECT_EQ(read.other_files, 2u);
}

TEST_F(Sharing, OthersWinOverOwnAndChunksWithVectorsStayAsTheyAre) {
    Device mac(docs, shared.path(), "mac");
    ChunkKey alpha = kb::chunk_key("", "alpha");
    write(shared / "mini/pc/P.vec", kb::encode_vec_file("mini", 2, {{alpha, {1.0f, 0.0f}}}));
    write(shared / "mini/mac/P.vec", kb::encode_vec_file("mini", 2, {{alpha, {0.0f, 1.0f}}}));
    EXPECT_EQ(mac.kb->sync_shared_vectors(), 1u);
    Index index = mac.stored();
    EXPECT_EQ(index.chunks.at(0).vec, (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(Sharing, UnsafeDeviceOrModelNamesTurnSharingOff) {
    Device mac(docs, shared.path(), "mac");
    mac.kb->set_embedder(mac.embedder);
    for (auto [device, model] : std::vector<std::pair<std::string, std::string>>{
             {"..", "mini"}, {"a/../../x", "mini"}, {"mac", "../mini"}, {"mac", "."}}) {
        mac.kb->set_vector_share((shared / "inner").string(), device, model);
        EXPECT_EQ(mac.kb->sync_shared_vectors(), 0u);
    }
    mac.kb->set_vector_share((shared / "inner").string(), "..", "mini");
    ASSERT_EQ(mac.kb->embed_pending().get().value(), 3u);
    EXPECT_FALSE(fs::exists(shared / "mini")); // nothing written beside the shared folder
    EXPECT_FALSE(fs::exists(shared / "inner"));
}

TEST_F(Sharing, SettingChangesClearWhatWasExported) {
    Device mac(docs, shared.path(), "mac");
    mac.kb->set_embedder(mac.embedder);
    ASSERT_EQ(mac.kb->embed_pending().get().value(), 3u);
    fs::remove(vec("mac"));
    // Same setting (a trailing separator is no change): the file is not written again.
    mac.kb->set_vector_share(shared.path().string() + "/", "mac", "mini");
    mac.kb->sync_shared_vectors();
    EXPECT_FALSE(fs::exists(vec("mac")));
    // Another device name, then back: the next export compares with the disk again.
    mac.kb->set_vector_share(shared.path(), "mac2", "mini");
    mac.kb->set_vector_share(shared.path(), "mac", "mini");
    mac.kb->sync_shared_vectors();
    EXPECT_TRUE(fs::exists(vec("mac")));
}

TEST_F(Sharing, DevicesOrderTheirWorkDifferently) {
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 40; ++i) {
        many.emplace_back(std::format("d{:02}.md", i), std::format("passage {}", i));
    }
    Device one(many, shared.path(), "one");
    Device two(many, shared.path() / "elsewhere", "two");
    one.kb->set_embedder(one.embedder);
    two.kb->set_embedder(two.embedder);
    ASSERT_EQ(one.kb->embed_pending().get().value(), 40u);
    ASSERT_EQ(two.kb->embed_pending().get().value(), 40u);
    EXPECT_NE(one.embedder->calls.batches.at(0), two.embedder->calls.batches.at(0));
}

} // namespace
} // namespace pelnor
