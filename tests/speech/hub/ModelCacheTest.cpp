/*
 * Checks the rules by which a folder of downloaded models is kept, repaired or deleted. A marker
 * file in the folder names the commit its files came from; a folder without one is compared with
 * the hub's listing by size and digest before it is adopted. The remaining tests cover
 * completeness checks, deletion of damaged entries, and the classification of errors. Each test
 * works in its own temporary folder, and digests come from the fake hub's helpers, so nothing is
 * downloaded.
 */
#include "hub/download/ModelCache.h"
#include "hub/download/ModelFileError.h"

#include "CapturedLog.h"
#include "FakeHub.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace pelnor::speech {
namespace {

namespace fs = std::filesystem;
using pelnor::test::TempDir;
using test::FakeHub;
using Kind = RemoteFile::ContentID::Kind;

// A listing entry for a file in large-file storage, identified by the SHA-256 of its bytes.
RemoteFile lfs(const std::string& path, const std::string& content) {
    return {path, static_cast<std::int64_t>(content.size()),
            RemoteFile::ContentID{Kind::lfsSHA256, FakeHub::sha256(content)}};
}

// A listing entry for a file kept directly in Git. A Git blob's SHA-1 also covers a header with
// the size, so it differs from the plain SHA-1 of the content.
RemoteFile blob(const std::string& path, const std::string& content) {
    return {path, static_cast<std::int64_t>(content.size()),
            RemoteFile::ContentID{Kind::gitBlobSHA1, FakeHub::gitBlobSha1(content)}};
}

// The steps build on each other in one folder, from its creation through a matching marker to the
// cases that empty it.
TEST(RevisionMarker, KeepsReplacesOrEmptiesTheFolder) {
    TempDir dir;
    auto folder = dir / "m";
    auto marker = folder / DownloadUtils::revisionMarkerName;

    // The folder does not exist yet; the call creates it and writes the commit followed by a
    // newline.
    DownloadUtils::ensureRevisionMarker(folder, "abc");
    EXPECT_EQ(pelnor::test::readFile(marker), "abc\n");
    dir.write("m/model.onnx", "x");
    DownloadUtils::ensureRevisionMarker(folder, "abc");
    EXPECT_TRUE(fs::exists(folder / "model.onnx"));

    // Whitespace around the commit is ignored, so the folder still matches.
    dir.write("m/.sonvera-revision", "  abc \n\n");
    DownloadUtils::ensureRevisionMarker(folder, "abc");
    EXPECT_TRUE(fs::exists(folder / "model.onnx"));

    // "main" is a moving branch and not a fixed commit. A folder marked with a commit is emptied
    // for it and gets no new marker, though the folder itself stays.
    DownloadUtils::ensureRevisionMarker(folder, "main");
    EXPECT_FALSE(fs::exists(folder / "model.onnx"));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fs::is_directory(folder));

    // With no marker and no fixed commit there is nothing to contradict, so the files stay.
    dir.write("m/kept.bin", "k");
    DownloadUtils::ensureRevisionMarker(folder, "main");
    EXPECT_TRUE(fs::exists(folder / "kept.bin"));

    // A marker that is not valid UTF-8 matches nothing, not even a request for the very same
    // bytes.
    dir.write("m/.sonvera-revision", "\xff\xfe");
    DownloadUtils::ensureRevisionMarker(folder, "\xff\xfe");
    EXPECT_FALSE(fs::exists(folder / "kept.bin"));
}

TEST(CachedFileCheck, SizeTypeAndDigest) {
    TempDir dir;
    auto file = dir.write("f.bin", "hello");
    EXPECT_TRUE(DownloadUtils::isCachedFileValid(5, lfs("f.bin", "hello").contentID, file));
    EXPECT_TRUE(DownloadUtils::isCachedFileValid(5, blob("f.bin", "hello").contentID, file));
    // A size of -1 means the size is not known, and the digest decides alone.
    EXPECT_TRUE(DownloadUtils::isCachedFileValid(-1, lfs("f.bin", "hello").contentID, file));
    // Without a digest a file cannot be proved good, even when its size is right.
    EXPECT_FALSE(DownloadUtils::isCachedFileValid(5, std::nullopt, file));
    EXPECT_FALSE(DownloadUtils::isCachedFileValid(6, lfs("f.bin", "hello").contentID, file));
    // Same length, different bytes: only the digest can tell these apart.
    EXPECT_FALSE(DownloadUtils::isCachedFileValid(5, lfs("f.bin", "HELLO").contentID, file));
    EXPECT_FALSE(
        DownloadUtils::isCachedFileValid(5, lfs("f.bin", "hello").contentID, dir / "missing"));
    auto sha1 = FakeHub::gitBlobSha1("hello");
    std::string upper = sha1;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(c));
    }
    // Hex digits compare without regard to case, but their number has to fit the kind: 39 digits
    // fail as a SHA-1, and 40 fail as a SHA-256.
    EXPECT_TRUE(
        DownloadUtils::isCachedFileValid(5, RemoteFile::ContentID{Kind::gitBlobSHA1, upper}, file));
    EXPECT_FALSE(DownloadUtils::isCachedFileValid(
        5, RemoteFile::ContentID{Kind::gitBlobSHA1, sha1.substr(1)}, file));
    EXPECT_FALSE(
        DownloadUtils::isCachedFileValid(5, RemoteFile::ContentID{Kind::lfsSHA256, sha1}, file));
    // A symbolic link is refused even when its target would pass.
    fs::create_symlink(file, dir / "link.bin");
    EXPECT_FALSE(
        DownloadUtils::isCachedFileValid(5, lfs("f.bin", "hello").contentID, dir / "link.bin"));
}

// There is an inventory only for an existing folder, a fixed commit and no marker; otherwise the
// result is nullopt. Paths are relative to the folder. Models are listed apart from plain files,
// while partial downloads, their etags and links are left out.
TEST(UnmarkedCache, InventoryOfAPinnedFolderWithoutMarker) {
    TempDir dir;
    auto folder = dir / "m";
    EXPECT_EQ(DownloadUtils::unmarkedCacheInventory(folder, "abc"), std::nullopt);
    dir.write("m/a.onnx", "a");
    dir.write("m/sub/b.bin", "b");
    dir.write("m/sub/b.bin.partial", "p");
    dir.write("m/sub/b.bin.partial.etag", "e");
    fs::create_symlink("/etc/hostname", folder / "link");
    EXPECT_EQ(DownloadUtils::unmarkedCacheInventory(folder, "main"), std::nullopt);
    auto inventory = DownloadUtils::unmarkedCacheInventory(folder, "abc");
    ASSERT_TRUE(inventory);
    EXPECT_EQ(inventory->modelFiles, (std::set<std::string>{"a.onnx"}));
    EXPECT_EQ(inventory->plainFiles, (std::set<std::string>{"sub/b.bin"}));
    dir.write("m/.sonvera-revision", "abc\n");
    EXPECT_EQ(DownloadUtils::unmarkedCacheInventory(folder, "abc"), std::nullopt);
}

TEST(UnmarkedCache, ReconcileKeepsWhatMatchesTheListingAndDeletesTheRest) {
    TempDir dir;
    auto folder = dir / "m";
    // Each file stands for one case: right digest, wrong digest, Git digest, no digest, and not
    // listed at all. good.onnx also has a leftover partial file.
    dir.write("m/good.onnx", "model");
    dir.write("m/good.onnx.partial", "stale");
    dir.write("m/bad.onnx", "broken");
    dir.write("m/vocab.json", "{}");
    dir.write("m/noid.bin", "n");
    dir.write("m/extra.txt", "not listed");
    dir.write("outside.txt", "precious");
    // A download not finished yet.
    dir.write("m/later.bin.partial", "half");
    dir.write("m/later.bin.partial.etag", "\"v1\"");
    // The "sub" prefix is taken off before names are matched with the folder. Two entries point
    // outside it, by ".." and by an absolute path; the first even carries the right digest of
    // outside.txt.
    std::vector<RemoteFile> listing{
        lfs("sub/good.onnx", "model"),         lfs("sub/bad.onnx", "fixed"),
        blob("sub/vocab.json", "{}"),          RemoteFile{"sub/noid.bin", 1, std::nullopt},
        lfs("sub/../outside.txt", "precious"), lfs("/etc/passwd", "x"),
        lfs("sub/later.bin", "whole"),
    };
    DownloadUtils::reconcileUnmarkedCache(folder, "abc", listing, "sub");
    // later.bin is listed but not there yet, so its partial file and etag are kept for resuming.
    // The partial file beside the finished good.onnx has no more use and goes.
    EXPECT_EQ(pelnor::test::readFile(folder / "later.bin.partial"), "half");
    EXPECT_TRUE(fs::exists(folder / "later.bin.partial.etag"));
    EXPECT_TRUE(fs::exists(folder / "good.onnx"));
    EXPECT_FALSE(fs::exists(folder / "good.onnx.partial"));
    EXPECT_FALSE(fs::exists(folder / "bad.onnx"));
    EXPECT_TRUE(fs::exists(folder / "vocab.json"));
    // The size, 1, is right, but the listing has no digest to check against.
    EXPECT_FALSE(fs::exists(folder / "noid.bin"));
    EXPECT_FALSE(fs::exists(folder / "extra.txt"));
    EXPECT_TRUE(fs::exists(dir / "outside.txt"));
    // The marker is written for the files that remain, so from now on the folder counts as
    // belonging to this commit and needs no second comparison.
    EXPECT_EQ(pelnor::test::readFile(folder / ".sonvera-revision"), "abc\n");
}

TEST(UnmarkedCache, SymbolicLinksAreDeletedNotFollowed) {
    TempDir dir;
    auto folder = dir / "m";
    auto target = dir.write("target.onnx", "model");
    fs::create_directories(folder);
    fs::create_symlink(target, folder / "linked.onnx");
    dir.write("m/plain.bin", "p");
    DownloadUtils::reconcileUnmarkedCache(
        folder, "abc", {lfs("linked.onnx", "model"), lfs("plain.bin", "p")}, std::nullopt);
    // symlink_status looks at the link itself. A plain exists follows links, and would also be
    // false for a link left behind with its target gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "linked.onnx")));
    EXPECT_EQ(pelnor::test::readFile(target), "model");
    EXPECT_TRUE(fs::exists(folder / "plain.bin"));
}

TEST(ModelCompleteness, MissingIncompleteAndValid) {
    TempDir dir;
    dir.write("ok.onnx", "m");
    dir.write("empty.onnx", "");
    fs::create_directories(dir / "dir.onnx");
    dir.write("vocab.json", "{}");
    // A model must be a regular file with content, so the empty one and the directory are reported
    // too. A plain file such as vocab.json has to be there.
    EXPECT_EQ(DownloadUtils::missingOrIncompleteModels(
                  {"ok.onnx", "empty.onnx", "dir.onnx", "none.onnx", "vocab.json", "gone.bin"},
                  dir.path()),
              (std::vector<std::string>{"dir.onnx", "empty.onnx", "gone.bin", "none.onnx"}));
    // missingFiles asks only whether something exists at the path; the empty file and the
    // directory therefore count as present.
    EXPECT_EQ(DownloadUtils::missingFiles({"empty.onnx", "gone.bin", "dir.onnx"}, dir.path()),
              (std::vector<std::string>{"gone.bin"}));

    test::CapturedLog log;
    struct Case {
        const char* name;
        ModelFileError::Code code;
        const char* text;
    };
    // Absence has a code of its own, while a wrong type and an empty file both count as corrupt.
    // The text uses the short name passed in, and path() carries the full path.
    for (Case c :
         {Case{"none.onnx", ModelFileError::Code::noSuchFile, "Model file not found: none.onnx"},
          Case{"dir.onnx", ModelFileError::Code::corruptFile, "Model path is not a file: dir.onnx"},
          Case{"empty.onnx", ModelFileError::Code::corruptFile,
               "Missing model data in model: empty.onnx"}}) {
        try {
            DownloadUtils::validateModelFile(dir / c.name, c.name);
            ADD_FAILURE() << c.name;
        } catch (const ModelFileError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_STREQ(e.what(), c.text);
            EXPECT_EQ(e.path(), dir / c.name);
        }
    }
    EXPECT_TRUE(log.has(AppLoggerLevel::error, "Missing model data in empty.onnx"));
    EXPECT_NO_THROW(DownloadUtils::validateModelFile(dir / "ok.onnx", "ok.onnx"));
}

TEST(CacheRepair, DeletesEntriesWithTheirPartialFiles) {
    TempDir dir;
    test::CapturedLog log;
    dir.write("a.onnx", "a");
    dir.write("a.onnx.partial", "p");
    dir.write("a.onnx.partial.etag", "e");
    dir.write("b.onnx", "b");
    // An absent entry is no error, and a name that leads out of the folder through ".." does not
    // touch the b.onnx inside it.
    DownloadUtils::deleteCorruptedEntries({"a.onnx", "absent.onnx", "../b.onnx"}, dir.path());
    EXPECT_FALSE(fs::exists(dir / "a.onnx"));
    EXPECT_FALSE(fs::exists(dir / "a.onnx.partial"));
    EXPECT_FALSE(fs::exists(dir / "a.onnx.partial.etag"));
    EXPECT_TRUE(fs::exists(dir / "b.onnx"));
    EXPECT_EQ(log.messages(AppLoggerLevel::info).size(), 3u);
    EXPECT_TRUE(log.has(AppLoggerLevel::info,
                        "Deleted corrupted cache entry at " + (dir / "a.onnx").string()));

    // Deleting a folder that does not exist does nothing and logs nothing more at this level, so
    // the count stays at three.
    DownloadUtils::deleteCorruptedCache(dir / "nothing");
    EXPECT_EQ(log.messages(AppLoggerLevel::info).size(), 3u);
    DownloadUtils::deleteCorruptedCache(dir.path());
    EXPECT_FALSE(fs::exists(dir.path()));
    EXPECT_TRUE(log.has(AppLoggerLevel::info,
                        "Successfully deleted corrupted cache at " + dir.path().string()));
}

// Only files below the given root may be removed to make way for a folder. Above the root they
// could be the user's own, so the call throws and leaves them.
TEST(CacheRepair, PlainFilesBlockingAFolderBelowTheRootAreReplaced) {
    TempDir dir;
    test::CapturedLog log;
    auto root = dir / "models";
    dir.write("models/repo", "a file where a folder belongs");
    DownloadUtils::removeFilesBlockingDirectory(root / "repo/sub", root);
    EXPECT_TRUE(fs::is_directory(root / "repo/sub"));
    EXPECT_EQ(log.messages(AppLoggerLevel::warning),
              std::vector<std::string>{"Removing file blocking directory creation: " +
                                       (root / "repo").string()});
    dir.write("blocker", "user data");
    // Here the root is blocker/models, which puts the blocking file above it.
    EXPECT_THROW(DownloadUtils::removeFilesBlockingDirectory(dir / "blocker/models/x",
                                                             dir / "blocker/models"),
                 fs::filesystem_error);
    EXPECT_EQ(pelnor::test::readFile(dir / "blocker"), "user data");
    // A folder that does not lie below the root at all is refused as well.
    EXPECT_THROW(DownloadUtils::removeFilesBlockingDirectory(dir / "elsewhere", root),
                 fs::filesystem_error);
}

// Compares sizes on disk with the published ones. a.bin has 2 of 10 bytes, a missing file counts
// as 0, b.bin is complete and a published size of 0 cannot be undercut; the path with ".." is left
// out.
TEST(CacheRepair, TruncatedFilesForTheDiagnosis) {
    TempDir dir;
    dir.write("a.bin", "12");
    dir.write("b.bin", "1234");
    auto entries = DownloadUtils::truncatedFiles(
        {RemoteFile{"sub/b.bin", 4, {}}, RemoteFile{"sub/a.bin", 10, {}},
         RemoteFile{"sub/c.bin", 3, {}}, RemoteFile{"sub/z.bin", 0, {}},
         RemoteFile{"sub/../../x", 5, {}}},
        "sub", dir.path());
    EXPECT_EQ(entries, (std::vector<std::string>{"a.bin (2/10 bytes)", "c.bin (0/3 bytes)"}));
}

TEST(FileNotFound, RecognisedThroughNesting) {
    auto missing = std::make_exception_ptr(
        fs::filesystem_error("x", std::make_error_code(std::errc::no_such_file_or_directory)));
    EXPECT_TRUE(DownloadUtils::isFileNotFound(missing));
    EXPECT_TRUE(DownloadUtils::isFileNotFound(std::make_exception_ptr(
        ModelFileError(ModelFileError::Code::noSuchFile, "p", "Model file not found: p"))));
    EXPECT_FALSE(DownloadUtils::isFileNotFound(std::make_exception_ptr(
        fs::filesystem_error("x", std::make_error_code(std::errc::permission_denied)))));
    std::exception_ptr nested;
    try {
        // throw_with_nested attaches the exception being handled, so it has to run inside the
        // catch block. The outer error says nothing about files; the cause is found only by
        // unwrapping it.
        try {
            std::rethrow_exception(missing);
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    EXPECT_TRUE(DownloadUtils::isFileNotFound(nested));
}

} // namespace
} // namespace pelnor::speech
