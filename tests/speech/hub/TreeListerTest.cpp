/*
 * Runs HubTreeLister against a FakeHub and checks both the files returned and the requests made. A
 * test either adds files, from which the hub builds its pages, or scripts the raw answers for a
 * path to show odd or failing ones. The fixture directs the lister to the hub through environment
 * variables, so these must be set before a listing starts. The link header parser is tested alone,
 * on responses built by hand.
 */
#include "hub/download/DownloadError.h"
#include "hub/download/HubTreeLister.h"
#include "hub/http/ModelHub.h"

#include "CapturedLog.h"
#include "FakeHub.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pelnor::speech {
namespace {

using test::FakeHub;
using Kind = RemoteFile::ContentID::Kind;

const IncludeTest everything = [](const std::string&, bool) { return true; };

class TreeLister : public testing::Test {
protected:
    // The variables are cleared first so that a proxy or token of the machine cannot affect the
    // requests. The hub is already constructed when the body runs, so its URL is known.
    TreeLister() { env.clearHubVariables().set("REGISTRY_URL", hub.url()).set("HF_TOKEN", "tok"); }

    std::vector<RemoteFile> list(const std::string& path = "",
                                 const IncludeTest& include = everything) {
        return HubTreeLister::listTree("org/repo", "main", path, session, include);
    }

    // Exceptions of other types pass through. If nothing is thrown, the test is marked as failed,
    // and the returned error merely lets the caller go on.
    DownloadError listingError(const std::string& path = "") {
        try {
            (void)list(path);
        } catch (const DownloadError& e) {
            return e;
        }
        ADD_FAILURE() << "no DownloadError";
        return DownloadError::invalidResponse();
    }

    // Declared first and so destroyed last: the old variables come back after the session and the
    // hub are gone.
    test::ScopedEnv env;
    FakeHub hub;
    HubSession session;
};

TEST_F(TreeLister, WalksFoldersDepthFirstAcrossPages) {
    hub.addFile("org/repo", "main", "a.bin", "aa");
    hub.addFile("org/repo", "main", "m/x.onnx", "xxx");
    // Stored outside LFS, so its content ID is the git blob's SHA-1 and not a SHA-256 of the
    // content.
    hub.addFile("org/repo", "main", "m/y.json", FakeHub::File{.content = "{}", .lfs = false});
    hub.addFile("org/repo", "main", "m/sub/z.bin", "z");
    hub.addFile("org/repo", "main", "z.txt", "t");
    // One entry per page makes the root's three entries, a.bin, m and z.txt, take at least three
    // requests.
    hub.setPageSize(1);
    auto files = list();
    std::vector<std::string> paths;
    for (const auto& f : files) {
        paths.push_back(f.path);
    }
    // The content of a folder stands where the folder itself stood in its parent's listing, so
    // m/sub/z.bin precedes m/x.onnx, and z.txt comes after all of m.
    EXPECT_EQ(paths,
              (std::vector<std::string>{"a.bin", "m/sub/z.bin", "m/x.onnx", "m/y.json", "z.txt"}));
    EXPECT_EQ(files[0].size, 2);
    EXPECT_EQ(files[0].contentID, (RemoteFile::ContentID{Kind::lfsSHA256, FakeHub::sha256("aa")}));
    EXPECT_EQ(files[3].contentID,
              (RemoteFile::ContentID{Kind::gitBlobSHA1, FakeHub::gitBlobSha1("{}")}));
    auto root = hub.requestsTo("/api/models/org/repo/tree/main");
    ASSERT_GE(root.size(), 3u);
    EXPECT_EQ(root[0].query, "");
    EXPECT_EQ(root[1].query, "cursor=1");
    EXPECT_EQ(root[0].header("authorization"), "Bearer tok");
    EXPECT_EQ(hub.requestsTo("/api/models/org/repo/tree/main/m/sub").size(), 1u);
}

TEST_F(TreeLister, IncludeTestDecidesWhatIsListedAndEntered) {
    hub.addFile("org/repo", "main", "keep/a.bin", "a");
    hub.addFile("org/repo", "main", "skip/b.bin", "b");
    hub.addFile("org/repo", "main", "c.bin", "c");
    // The flag is true for folders, so this enters only "keep" and accepts each file it meets.
    auto files = list("", [](const std::string& p, bool dir) { return dir ? p == "keep" : true; });
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "c.bin");
    EXPECT_EQ(files[1].path, "keep/a.bin");
    // The test is applied before a folder is requested, so a refused folder costs no request.
    EXPECT_TRUE(hub.requestsTo("/api/models/org/repo/tree/main/skip").empty());
    // Refusing all folders leaves just the file at the root, c.bin.
    auto flat = list("", [](const std::string&, bool dir) { return !dir; });
    EXPECT_EQ(flat.size(), 1u);
    EXPECT_EQ(list("keep").size(), 1u);
}

TEST_F(TreeLister, EntryFieldsAsTheHubGivesThem) {
    // The first four entries are kept, in spite of odd sizes or LFS data. The other four are
    // dropped: no path, an empty path, a type that is not a string, and a type that is neither
    // file nor directory.
    nlohmann::json page = {
        {{"type", "file"}, {"path", "both"}, {"size", 4}, {"oid", "blob"}, {"lfs", {{"oid", "L"}}}},
        {{"type", "file"}, {"path", "lfsNoOid"}, {"size", 4}, {"oid", "blob"}, {"lfs", "x"}},
        {{"type", "file"}, {"path", "stringSize"}, {"size", "4"}},
        {{"type", "file"}, {"path", "floatSize"}, {"size", 4.5}},
        {{"type", "file"}},
        {{"type", "file"}, {"path", ""}, {"size", 1}},
        {{"type", 3}, {"path", "badType"}},
        {{"type", "symlink"}, {"path", "other"}},
    };
    hub.script("/api/models/org/repo/tree/main", {{.body = page.dump()}});
    auto files = list();
    ASSERT_EQ(files.size(), 4u);
    // Where both IDs are given, the one from LFS wins over the blob's.
    EXPECT_EQ(files[0].contentID, (RemoteFile::ContentID{Kind::lfsSHA256, "L"}));
    // An entry marked as LFS but without a usable ID gets none: the blob ID would describe the LFS
    // pointer, not the file's content.
    EXPECT_EQ(files[1].contentID, std::nullopt);
    // A size of -1 means unknown. Neither the string "4" nor the fraction 4.5 is converted.
    EXPECT_EQ(files[2].size, -1);
    EXPECT_EQ(files[2].contentID, std::nullopt);
    EXPECT_EQ(files[3].size, -1);
}

TEST_F(TreeLister, ARepeatingCursorEndsTheListingWithWhatWasGathered) {
    test::CapturedLog log;
    std::string self = hub.url() + "/api/models/org/repo/tree/main";
    // The second page names its own URL as the next one. Without a check for repeats the lister
    // would ask for it forever; it stops and keeps the file from the first page.
    hub.script("/api/models/org/repo/tree/main",
               {{.body = R"([{"type":"file","path":"a","size":1}])",
                 .headers = {{"Link", "<" + self + "?cursor=1>; rel=\"next\""}}},
                {.body = "[]", .headers = {{"Link", "<" + self + "?cursor=1>; rel=next"}}}});
    auto files = list();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(log.has(AppLoggerLevel::warning, "Pagination cursor for repo root repeats " + self +
                                                     "?cursor=1; stopping after 2 page(s)."));
}

TEST_F(TreeLister, ErrorsOfTheHub) {
    // The answers are used up in this order, one per listing, so the checks below must keep the
    // same order.
    hub.script("/api/models/org/repo/tree/main",
               {{.status = 429, .body = "slow down"},
                {.status = 503, .body = "{}", .headers = {{"Retry-After", "5"}}},
                {.status = 404, .body = R"({"error":"Repository not found"})"},
                {.status = 200, .body = "<!DOCTYPE html><p>busy</p>"},
                {.status = 200, .body = "not json"}});
    auto limited = listingError();
    EXPECT_EQ(limited.kind(), DownloadError::Kind::rateLimited);
    EXPECT_EQ(limited.statusCode(), 429);
    EXPECT_EQ(limited.message(), "Rate limited while listing files (HTTP 429)");
    EXPECT_EQ(listingError().statusCode(), 503);
    // The 404 answer: its JSON error text does not turn it into a kind of its own.
    EXPECT_EQ(listingError().kind(), DownloadError::Kind::invalidResponse);
    auto html = listingError();
    EXPECT_EQ(html.kind(), DownloadError::Kind::htmlErrorResponse);
    EXPECT_EQ(html.snippet(), "<!DOCTYPE html><p>busy</p>");
    // Broken JSON surfaces as the parser's exception and not as a DownloadError, so listingError
    // cannot be used here.
    EXPECT_THROW((void)list(), nlohmann::json::parse_error);

    hub.script("/api/models/org/repo/tree/main/sub", {{.status = 429}});
    // Below the root the message also names the folder.
    EXPECT_EQ(listingError("sub").message(), "Rate limited while listing files in sub (HTTP 429)");
}

TEST_F(TreeLister, AFailingSubfolderFailsTheWholeListing) {
    hub.addFile("org/repo", "main", "a.bin", "a");
    hub.addFile("org/repo", "main", "d/b.bin", "b");
    hub.script("/api/models/org/repo/tree/main/d", {{.status = 503}});
    // The file a.bin was available, but a partial result is not returned, since a caller could
    // take it for the complete listing.
    EXPECT_EQ(listingError().kind(), DownloadError::Kind::rateLimited);
}

TEST_F(TreeLister, FoldersThatDoNotLieBelowAreNotEntered) {
    // Entering "d" from its own listing would never end, and the empty path and "elsewhere" would
    // lead out of the folder asked for.
    hub.script("/api/models/org/repo/tree/main/d",
               {{.body = R"([{"type":"directory","path":"d"},{"type":"directory","path":""},
                   {"type":"directory","path":"elsewhere"},{"type":"file","path":"d/f","size":1}])"}});
    auto files = list("d");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "d/f");
    EXPECT_EQ(hub.requestsTo("/api/models/org/repo/tree/main/d").size(), 1u);
    EXPECT_TRUE(hub.requestsTo("/api/models/org/repo/tree/main/elsewhere").empty());
}

TEST_F(TreeLister, OfflineMakesNoRequest) {
    ModelHub::setOfflineMode(true);
    auto error = listingError();
    // Offline mode outlives the test object, so it is switched off before the checks.
    ModelHub::setOfflineMode(false);
    EXPECT_EQ(error.kind(), DownloadError::Kind::networkDisabled);
    EXPECT_EQ(error.operation(), "listTree(/api/models/org/repo/tree/main)");
    EXPECT_TRUE(hub.requests().empty());
}

TEST(NextPageLink, RelNextInAnyForm) {
    auto next = [](const std::string& link) {
        // The header name is given in lower case.
        HubResponse response;
        response.headers = {{"link", link}};
        auto url = HubTreeLister::nextPageURL(response);
        return url ? url->text : std::string("none");
    };
    EXPECT_EQ(next("<http://h/a>; rel=\"next\""), "http://h/a");
    EXPECT_EQ(next("<http://h/a>; REL=NEXT"), "http://h/a");
    // One header can carry several links, and one rel several words: "prev" is passed over, and
    // "next" is found beside "prefetch".
    EXPECT_EQ(next("<http://h/p>; rel=\"prev\", <http://h/n>; rel=\"prefetch next\""),
              "http://h/n");
    EXPECT_EQ(next("<http://h/p>; rel=\"prev\""), "none");
    // A target that is no valid URL counts as no next page, as does one without angle brackets, so
    // the listing would end there.
    EXPECT_EQ(next("<not a url>; rel=next"), "none");
    EXPECT_EQ(next("http://h/a; rel=next"), "none");
    EXPECT_EQ(HubTreeLister::nextPageURL(HubResponse{}), std::nullopt);
}

} // namespace
} // namespace pelnor::speech
