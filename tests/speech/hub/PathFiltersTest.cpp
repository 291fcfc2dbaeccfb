/*
 * Checks the predicates that decide which entries of a repository listing are walked, fetched or
 * refused. Most of them take a path and a flag for directories: a directory passes when something
 * wanted may lie below it, while a file needs a match of its own. The cases work on plain strings
 * and sets, without a hub or a folder on disk.
 */
#include "hub/download/RepoPathFilters.h"

#include <gtest/gtest.h>

namespace pelnor::speech {
namespace {

using DownloadUtils::inventoryFilter;
using DownloadUtils::isSafeRepositoryPath;
using DownloadUtils::isUnrequestedPlainFile;
using DownloadUtils::matchesRequiredName;

TEST(PathFilters, SkipFilter) {
    EXPECT_TRUE(isIncludedBySkipFilter("a", nullptr));
    // The predicate answers true for a path to skip, so the one name for which it returns false is
    // the one included.
    SkipTest skipAllBut = [](const std::string& p) { return p != "learnable_sil_emb.bin"; };
    EXPECT_TRUE(isIncludedBySkipFilter("learnable_sil_emb.bin", skipAllBut));
    EXPECT_FALSE(isIncludedBySkipFilter("monolithic", skipAllBut));
}

TEST(PathFilters, WantedRepoPath) {
    // An empty string among the wanted paths stands for the whole repository and matches files and
    // directories alike.
    const std::set<std::string> everything{""};
    EXPECT_TRUE(isWantedRepoPath("x/y.bin", false, std::nullopt, everything, {}));
    EXPECT_TRUE(isWantedRepoPath("x", true, std::nullopt, everything, {}));

    const std::set<std::string> extra{"a/b/c.bin"};
    // As a directory, "a" leads to a/b/c.bin and must be walked. A file of that name is wanted
    // only when it is listed itself.
    EXPECT_TRUE(isWantedRepoPath("a", true, std::nullopt, {}, extra));
    EXPECT_FALSE(isWantedRepoPath("a", false, std::nullopt, {}, extra));
    EXPECT_TRUE(isWantedRepoPath("a", false, std::nullopt, {}, {"a"}));

    // With a prefix, the extra names count relative to it: p/m.onnx plus weights/weight.bin is
    // wanted, the same tail under q is not.
    const std::optional<std::string> prefix = "p/m.onnx";
    EXPECT_TRUE(
        isWantedRepoPath("p/m.onnx/weights/weight.bin", false, prefix, {}, {"weights/weight.bin"}));
    EXPECT_FALSE(
        isWantedRepoPath("q/weights/weight.bin", false, prefix, {}, {"weights/weight.bin"}));
    EXPECT_TRUE(isWantedRepoPath("v3", true, std::nullopt, {"v3/fp16/m.onnx"}, {}));
    EXPECT_TRUE(isWantedRepoPath("v3/fp16/m.onnx", false, std::nullopt, {"v3/fp16/m.onnx"}, {}));
}

TEST(PathFilters, RequiredModelPath) {
    struct Case {
        const char* path;
        bool isDirectory;
        std::optional<std::string> variant;
        std::vector<std::string> names;
        bool metadata;
        bool kept;
    };
    const std::vector<std::string> m{"m.onnx"};
    // Without a variant and names everything is kept. A variant confines the result to its folder;
    // names then still let v/extra.bin through but not v/notes.txt. The metadata flag is what
    // admits notes.txt and config.json at the root.
    for (const auto& c : std::vector<Case>{
             {"anything/at/all", false, std::nullopt, {}, false, true},
             {"dir", true, std::nullopt, {}, false, true},
             {"config.json", false, "v", {}, false, false},
             {"v/config.json", false, "v", {}, false, true},
             {"v/extra.bin", false, "v", m, false, true},
             {"v/notes.txt", false, "v", m, false, false},
             {"notes.txt", false, std::nullopt, m, false, false},
             {"notes.txt", false, std::nullopt, m, true, true},
             {"config.json", false, std::nullopt, m, true, true},
             {"m.onnx", false, std::nullopt, m, false, true},
             {"other.onnx", false, "v", m, false, false},
             {"v", true, "v", m, false, true},
             {"elsewhere", true, "v", {}, false, false},
             {"sub", true, std::nullopt, {"sub/m.onnx"}, false, true},
             {"other", true, std::nullopt, {"sub/m.onnx"}, false, false},
         }) {
        EXPECT_EQ(isRequiredModelPath(c.path, c.isDirectory, c.variant, c.names, c.metadata),
                  c.kept)
            << c.path << (c.variant ? " under " + *c.variant : "");
    }
}

TEST(PathFilters, SetFilters) {
    std::set<std::string> paths{"a.onnx", "b.bin", "dir/c.json", "dir/d.bin"};
    // The second argument excludes by last path component, so "d.bin" removes dir/d.bin.
    EXPECT_EQ(nonModelFiles(paths, {}),
              (std::set<std::string>{"b.bin", "dir/c.json", "dir/d.bin"}));
    EXPECT_EQ(nonModelFiles(paths, {"d.bin"}), (std::set<std::string>{"b.bin", "dir/c.json"}));
    EXPECT_EQ(filesWithoutFolder(paths), (std::set<std::string>{"a.onnx", "b.bin"}));
}

TEST(PathFilters, RequiredNamesAndUnrequestedFiles) {
    // "models/emb" names a folder and covers everything below it. Its parent "models" matches only
    // as a directory, since it has to be walked to get there.
    const std::vector<std::string> required{"models/seg.onnx", "models/emb", "vocab.json"};
    EXPECT_TRUE(matchesRequiredName("models/emb/weights.bin", required, false));
    EXPECT_FALSE(matchesRequiredName("models", required, false));
    EXPECT_TRUE(matchesRequiredName("models", required, true));
    EXPECT_TRUE(matchesRequiredName("vocab.json", required, false));
    // A common beginning is not enough: the match has to end at the end of the path or at a slash.
    EXPECT_FALSE(matchesRequiredName("vocab.json.partial", required, false));

    // A .onnx path is not reported even with nothing requested. Other files are compared by their
    // last component, so "vocab.json" covers x/vocab.json.
    EXPECT_FALSE(isUnrequestedPlainFile("x/model.onnx", {}));
    EXPECT_TRUE(isUnrequestedPlainFile("x/readme.md", {"vocab.json"}));
    EXPECT_FALSE(isUnrequestedPlainFile("x/vocab.json", {"vocab.json"}));
}

TEST(PathFilters, InventoryFilter) {
    // Both name lists are relative to "sub". The directories sub/v3 and sub/deep pass only because
    // they lead to a listed file; sub/other leads to none.
    auto keep = inventoryFilter("sub", {"v3/m.onnx"}, {"vocab.json", "deep/w.bin"});
    EXPECT_TRUE(keep("sub/v3/m.onnx", false));
    EXPECT_TRUE(keep("sub/v3", true));
    EXPECT_TRUE(keep("sub/vocab.json", false));
    EXPECT_TRUE(keep("sub/deep", true));
    EXPECT_FALSE(keep("sub/other.bin", false));
    EXPECT_FALSE(keep("sub/other", true));
    auto all = inventoryFilter(std::nullopt, {""}, {});
    EXPECT_TRUE(all("anything", false));
}

TEST(PathFilters, SafeRepositoryPaths) {
    // Only a component that is exactly ".." is refused; "a..b" and "..a" are ordinary names.
    for (const char* path : {"a.bin", "v3/fp16/m.onnx", "a..b/c", "..a"}) {
        EXPECT_TRUE(isSafeRepositoryPath(path)) << path;
    }
    // The explicit length 3 keeps the NUL byte in the last string; without it the string would end
    // after "a" and be an acceptable path. "a/.." is refused although it does not climb above the
    // root.
    for (const std::string& path : std::vector<std::string>{"", "/etc/passwd", "../x", "a/../../x",
                                                            "a/..", "..", std::string("a\0b", 3)}) {
        EXPECT_FALSE(isSafeRepositoryPath(path)) << path;
    }
}

} // namespace
} // namespace pelnor::speech
