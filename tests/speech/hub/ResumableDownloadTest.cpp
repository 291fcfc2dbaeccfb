/*
 * Exercises the resumable and the checked download of one model file against fake servers, and
 * checks both the outcome and what stays on disk for the next attempt. The state between attempts
 * is a pair of files, the partial content and the validator beside it; tests plant them, run a
 * download, then read them back along with the requests the server recorded. Replies are scripted
 * per path and used up in order, so the order of calls in a test decides which reply each one
 * meets. Time comes from a clock installed in ModelHub: an instant one by default, a hand-advanced
 * one for the stall tests.
 */
#include "hub/download/ResumableDownload.h"
#include "hub/common/CancellationError.h"
#include "hub/common/CurrentCancellation.h"
#include "hub/download/DownloadError.h"
#include "hub/download/ModelCache.h"
#include "hub/http/HttpStatusError.h"
#include "hub/http/HubHttp.h"
#include "hub/http/ModelHub.h"
#include "hub/http/RetryPolicy.h"
#include "hub/http/UrlError.h"

#include "CapturedLog.h"
#include "ChildProcess.h"
#include "FakeClock.h"
#include "FakeHub.h"
#include "InstantClock.h"
#include "RawHttpServer.h"
#include "ReplyGate.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <future>

namespace pelnor::speech {
namespace {

namespace fs = std::filesystem;
using pelnor::test::ReplyGate;
using pelnor::test::TempDir;
using test::FakeHub;

constexpr const char* kRepo = "org/repo";
// This path must match what addFile registers for kRepo, revision main and m.bin, because it
// serves three purposes: building the URL, scripting replies and looking up recorded requests.
const std::string kFilePath = "/org/repo/resolve/main/m.bin";

// Members are destroyed in reverse order of declaration, so the session goes before the hub it
// talks to, and the environment is restored last.
class ResumableDownload : public testing::Test {
protected:
    ResumableDownload() {
        // Clearing comes before setting, so that the fake hub's address is the value left in
        // place. The hub is already constructed here, since members are initialised before the
        // constructor body runs.
        env.clearHubVariables().set("REGISTRY_URL", hub.url());
        ModelHub::setClock(instant);
        hub.addFile(kRepo, "main", "m.bin", content);
    }
    // The clock is static state of ModelHub and would otherwise outlive this test.
    ~ResumableDownload() override { ModelHub::setClock(nullptr); }

    fs::path partial() const { return dir / "m.bin.partial"; }
    fs::path validator() const { return dir / "m.bin.partial.etag"; }

    // An expectedSize of 0 stands for an unknown size, and a minStallBytes of 0 leaves the stall
    // watchdog off whatever the window is. The leading 1 passed on below is the attempt number
    // that appears in the resume log line.
    fs::path download(std::int64_t expectedSize, std::int64_t minStallBytes = 0,
                      double stallWindow = 0, DownloadUtils::ByteProgress progress = {}) {
        auto request = DownloadUtils::authorizedRequest(*Url::parse(hub.url() + kFilePath), 30);
        return DownloadUtils::resumableDownload(1, "m.bin", request, partial(), validator(),
                                                expectedSize, minStallBytes, stallWindow, session,
                                                progress);
    }

    // Runs one download and hands back its DownloadError for inspection. Other exception types
    // pass through and fail the test.
    DownloadError downloadError(std::int64_t expectedSize) {
        try {
            (void)download(expectedSize);
        } catch (const DownloadError& e) {
            return e;
        }
        // ADD_FAILURE records the failure without returning, whereas FAIL can't be used in a
        // function that returns a value. The error returned next only satisfies the signature.
        ADD_FAILURE() << "no DownloadError";
        return DownloadError::invalidResponse();
    }

    std::string etag() const { return hub.file(kRepo, "main", "m.bin")->etag; }

    // 10000 bytes with the change from a to b at offset 5000. Lost, repeated or shifted bytes
    // alter the length or move that boundary, so comparing with content reveals a bad splice.
    const std::string content = std::string(5000, 'a') + std::string(5000, 'b');
    test::ScopedEnv env;
    std::shared_ptr<test::InstantClock> instant = std::make_shared<test::InstantClock>();
    FakeHub hub;
    HubSession session;
    TempDir dir;
};

TEST_F(ResumableDownload, FreshDownloadKeepsNoValidatorOnceComplete) {
    std::int64_t lastWritten = 0, lastTotal = 0;
    auto done = download(10000, 0, 0, [&](std::int64_t written, std::int64_t total) {
        lastWritten = written;
        lastTotal = total;
    });
    EXPECT_EQ(done, partial());
    EXPECT_EQ(pelnor::test::readFile(partial()), content);
    // The validator serves only to resume, so a finished download must not leave one behind.
    EXPECT_FALSE(fs::exists(validator()));
    EXPECT_EQ(lastWritten, 10000);
    EXPECT_EQ(lastTotal, 10000);
    EXPECT_EQ(hub.requestsTo(kFilePath).at(0).header("range"), "");
}

TEST_F(ResumableDownload, ResumesWithRangeAndIfRange) {
    test::CapturedLog log;
    dir.write("m.bin.partial", content.substr(0, 4000));
    // The stored tag ends in a newline while the If-Range header below is compared with the bare
    // tag, so surrounding whitespace has to be stripped when the file is read.
    dir.write("m.bin.partial.etag", etag() + "\n");
    download(10000);
    EXPECT_EQ(pelnor::test::readFile(partial()), content);
    auto request = hub.requestsTo(kFilePath).at(0);
    // The 4000 bytes on disk are offsets 0 to 3999, so the first one still needed is 4000.
    EXPECT_EQ(request.header("range"), "bytes=4000-");
    EXPECT_EQ(request.header("if-range"), etag());
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Resuming m.bin from byte 4000 (attempt 1)"));
}

// The client can't know that its tag is outdated, so it still asks for a range. If-Range lets the
// server answer with the whole file instead, and the planted x bytes must then be replaced, not
// extended.
TEST_F(ResumableDownload, AFileChangedOnTheServerIsFetchedWholeAgain) {
    dir.write("m.bin.partial", std::string(4000, 'x'));
    dir.write("m.bin.partial.etag", "\"an-older-version\"");
    download(10000);
    EXPECT_EQ(pelnor::test::readFile(partial()), content);
    EXPECT_EQ(hub.requestsTo(kFilePath).at(0).header("range"), "bytes=4000-");
}

// Without a tag there is no way to tell whether the leftover bytes belong to the file now on the
// server, so they are dropped. A missing validator and one made only of whitespace must behave
// alike.
TEST_F(ResumableDownload, PartialFilesWithoutAUsableValidatorStartOver) {
    dir.write("m.bin.partial", "stale");
    download(10000);
    EXPECT_EQ(hub.requestsTo(kFilePath).at(0).header("range"), "");
    EXPECT_EQ(pelnor::test::readFile(partial()), content);

    // Resets the record so that at(0) below means the second download's request and not the first
    // one's.
    hub.clearRequests();
    dir.write("m.bin.partial", "stale");
    dir.write("m.bin.partial.etag", " \n\t");
    download(10000);
    EXPECT_EQ(hub.requestsTo(kFilePath).at(0).header("range"), "");
    EXPECT_EQ(pelnor::test::readFile(partial()), content);
}

// With 10000 bytes on disk and 10000 expected, nothing is left to ask for. The validator still has
// to be removed, as after a transfer that used the network.
TEST_F(ResumableDownload, ACompletePartialFileNeedsNoRequest) {
    dir.write("m.bin.partial", content);
    dir.write("m.bin.partial.etag", etag());
    EXPECT_EQ(download(10000), partial());
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(fs::exists(validator()));
}

// With no expected size, the length of the partial file can't show whether it is complete, so the
// server has to be asked even when little or nothing is missing.
TEST_F(ResumableDownload, UnknownSizeAlwaysResumes) {
    dir.write("m.bin.partial", content.substr(0, 9000));
    dir.write("m.bin.partial.etag", etag());
    download(0);
    EXPECT_EQ(hub.requestsTo(kFilePath).at(0).header("range"), "bytes=9000-");
    EXPECT_EQ(pelnor::test::readFile(partial()), content);
}

TEST_F(ResumableDownload, AServerIgnoringRangeRewritesFromTheStart) {
    // The override answers with the full body whatever range was asked for, so the client has to
    // notice that the reply is not a partial one.
    hub.override(kFilePath, [&](const FakeHub::Request&) {
        return FakeHub::Reply{.body = content,
                              .contentType = "application/octet-stream",
                              .headers = {{"ETag", "\"new\""}}};
    });
    // The leftover is 4007 bytes long. Appending the full body to it would give 14007 bytes;
    // starting over gives 10000, for the file as well as for the reported progress.
    dir.write("m.bin.partial", content.substr(0, 4000) + "garbage");
    dir.write("m.bin.partial.etag", etag());
    std::vector<std::int64_t> progress;
    download(10000, 0, 0, [&](std::int64_t written, std::int64_t) { progress.push_back(written); });
    EXPECT_EQ(pelnor::test::readFile(partial()), content);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 10000);
}

// A 206 from another offset than asked would splice two pieces together.
TEST_F(ResumableDownload, ARangeFromTheWrongByteIsRejectedAndStartsOver) {
    // The first reply names offset 2000 although 4000 was asked for; the second is a 206 without a
    // Content-Range, so its offset is unknown.
    test::RawHttpServer peer({{.head = "HTTP/1.1 206 Partial Content\r\n"
                                       "Content-Range: bytes 2000-9999/10000\r\n"
                                       "Content-Length: 8000\r\n",
                               .pieces = {content.substr(2000)}},
                              {.head = "HTTP/1.1 206 Partial Content\r\nContent-Length: 6000\r\n",
                               .pieces = {content.substr(4000)}}});
    auto attempt = [&] {
        // Both files are written anew for each attempt, because a rejected range deletes them and
        // the next call would otherwise ask for the whole file.
        dir.write("m.bin.partial", content.substr(0, 4000));
        dir.write("m.bin.partial.etag", etag());
        auto request = DownloadUtils::authorizedRequest(*Url::parse(peer.url() + "/m.bin"), 30);
        try {
            (void)DownloadUtils::resumableDownload(1, "m.bin", request, partial(), validator(), 0,
                                                   0, 0, session, {});
        } catch (const DownloadError& e) {
            return e;
        }
        ADD_FAILURE() << "no DownloadError";
        return DownloadError::invalidResponse();
    };
    auto e = attempt();
    EXPECT_EQ(e.kind(), DownloadError::Kind::invalidArtifact);
    EXPECT_EQ(e.reason(), "server resumed at byte 2000 instead of 4000");
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_FALSE(fs::exists(validator()));
    // Counting the error as transient lets a retry follow, and with both files gone that retry
    // starts from byte 0.
    EXPECT_TRUE(RetryPolicy::isTransient(std::make_exception_ptr(e)));
    // The question mark takes the place of the offset when the reply doesn't state one.
    EXPECT_EQ(attempt().reason(), "server resumed at byte ? instead of 4000");
    EXPECT_NE(peer.requests().at(0).find("Range: bytes=4000-"), std::string::npos);
}

TEST_F(ResumableDownload, StatusJudgement) {
    dir.write("m.bin.partial", content.substr(0, 4000));
    dir.write("m.bin.partial.etag", etag());
    // Four replies for four downloads, in this order. The same planted partial file has to survive
    // the first three and is removed by the last.
    hub.script(kFilePath,
               {{.status = 503, .headers = {{"Retry-After", "30"}}},
                {.status = 429},
                {.status = 404, .body = "<!DOCTYPE html><p>nope</p>", .contentType = "text/html"},
                {.status = 416, .body = ""}});
    try {
        (void)download(10000);
        // FAIL returns from the test and doesn't throw, so the handler below never sees it.
        FAIL();
    } catch (const RetryAfterHint& hint) {
        EXPECT_EQ(hint.retryAfter(), 30.0);
        EXPECT_STREQ(hint.what(), "Rate limit of the model hub reached: Rate limited while "
                                  "downloading m.bin (HTTP 503)");
    }
    // A rate limit without a Retry-After header arrives as a plain DownloadError, while the 503
    // above carried its waiting time in a RetryAfterHint.
    auto limited = downloadError(10000);
    EXPECT_EQ(limited.kind(), DownloadError::Kind::rateLimited);
    EXPECT_EQ(limited.statusCode(), 429);
    EXPECT_EQ(pelnor::test::readFile(partial()), content.substr(0, 4000));

    auto missing = downloadError(10000);
    EXPECT_EQ(missing.kind(), DownloadError::Kind::downloadFailed);
    try {
        // The 404 is wrapped, so the status code can only be read by rethrowing the underlying
        // exception.
        std::rethrow_exception(missing.underlying());
    } catch (const HttpStatusError& status) {
        EXPECT_EQ(status.code(), 404);
    }
    EXPECT_EQ(pelnor::test::readFile(partial()), content.substr(0, 4000));

    auto rejected = downloadError(10000);
    EXPECT_EQ(rejected.reason(), "server rejected resume range (416)");
    // A refused range would be refused again if the same partial file were offered, so both files
    // go and the next attempt asks for the whole file.
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_FALSE(fs::exists(validator()));
}

TEST_F(ResumableDownload, RetryAfterAsAnHttpDateCountsFromTheHubClock) {
    // The instant clock starts at 1700000000 s, Tue, 14 Nov 2023 22:13:20 GMT.
    hub.script(kFilePath,
               {{.status = 503, .headers = {{"Retry-After", "Tue, 14 Nov 2023 22:14:05 GMT"}}}});
    try {
        (void)download(10000);
        FAIL();
    } catch (const RetryAfterHint& hint) {
        // From 22:13:20 to 22:14:05 is 45 seconds. Measured from the real clock, the date would
        // give another result.
        EXPECT_EQ(hint.retryAfter(), 45.0);
    }
}

TEST_F(ResumableDownload, AnHtmlPageOrAShortBodyIsNotKept) {
    // The first body is refused for its content type. The second has an acceptable type and ends
    // normally, but holds 5 bytes where 10000 are expected.
    hub.script(kFilePath, {{.body = "<html>busy</html>", .contentType = "text/html"},
                           {.body = "short",
                            .contentType = "application/octet-stream",
                            .headers = {{"ETag", "\"e\""}}}});
    EXPECT_EQ(downloadError(10000).reason(), "server returned Content-Type: text/html");
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_EQ(downloadError(10000).reason(), "size mismatch (expected 10000 bytes, got 5)");
    // A body that ended normally at the wrong size is discarded, unlike one cut off by a lost
    // connection, which is kept for resuming.
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_FALSE(fs::exists(validator()));
}

TEST_F(ResumableDownload, ATruncatedBodyLeavesAPartialFileThatResumes) {
    // beforeChunk is asked before each chunk. It gives true for chunk 0 and false for chunk 1,
    // which drops the connection after 6000 bytes.
    hub.script(kFilePath, {{.contentType = "application/octet-stream",
                            .headers = {{"ETag", etag()}},
                            .chunks = {content.substr(0, 6000), content.substr(6000)},
                            .beforeChunk = [](std::size_t i) { return i == 0; }}});
    try {
        (void)download(10000);
        FAIL();
    } catch (const UrlError& e) {
        EXPECT_EQ(e.code(), UrlError::networkConnectionLost);
    }
    EXPECT_EQ(pelnor::test::readFile(partial()), content.substr(0, 6000));
    // The tag has to be on disk although the transfer never finished, or the next call could not
    // resume.
    EXPECT_EQ(pelnor::test::readFile(validator()), etag());
    // The scripted reply is used up, so this request is answered from the registered file.
    download(10000);
    EXPECT_EQ(pelnor::test::readFile(partial()), content);
    EXPECT_EQ(hub.requestsTo(kFilePath).back().header("range"), "bytes=6000-");
}

TEST_F(ResumableDownload, ACutAfterSeveralWritesKeepsEveryByteReceived) {
    // More than one write's worth arrives before the cut: the bytes already written and the
    // ones still gathered must both be in the file.
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        // Fills the buffer with bits 24 to 31 of the product, so neighbouring bytes differ: index
        // 0 gives 0x00, index 1 gives 0x9E and index 2 gives 0x3C. A block lost or written at the
        // wrong place then shows up in the comparison.
        big[i] = static_cast<char>((i * 2654435761u) >> 24);
    }
    // This is 1572871, seven bytes past 1.5 MiB, so the cut doesn't fall on a round block
    // boundary.
    const std::size_t cut = (3 << 20) / 2 + 7;
    hub.addFile(kRepo, "main", "big.bin", big);
    const std::string path = "/org/repo/resolve/main/big.bin";
    const std::string tag = hub.file(kRepo, "main", "big.bin")->etag;
    hub.script(path, {{.contentType = "application/octet-stream",
                       .headers = {{"ETag", tag}},
                       .chunks = {big.substr(0, cut), big.substr(cut)},
                       .beforeChunk = [](std::size_t i) { return i == 0; }}});
    const fs::path file = dir / "big.bin.partial";
    const fs::path tagFile = dir / "big.bin.partial.etag";
    auto fetch = [&] {
        auto request = DownloadUtils::authorizedRequest(*Url::parse(hub.url() + path), 30);
        return DownloadUtils::resumableDownload(1, "big.bin", request, file, tagFile,
                                                static_cast<std::int64_t>(big.size()), 0, 0,
                                                session, {});
    };
    EXPECT_THROW(fetch(), UrlError);
    EXPECT_EQ(pelnor::test::readFile(file), big.substr(0, cut));
    fetch();
    EXPECT_EQ(pelnor::test::readFile(file), big);
    EXPECT_EQ(hub.requestsTo(path).back().header("range"), "bytes=" + std::to_string(cut) + "-");
}

// The listed digest is checked on the whole file, however it came together: the digest taken
// as the bytes arrive must include what an earlier attempt left, and start over with the file.
TEST_F(ResumableDownload, TheCheckedFileIsTheWholeListedContent) {
    const std::string sha256 = DownloadUtils::sha256Hex(dir.write("whole", content));
    // Git hashes a short header with the content's length ahead of the content, so this differs
    // from a plain SHA-1 of the same file.
    const std::string sha1 = DownloadUtils::gitBlobSHA1Hex(dir / "whole");
    using Kind = RemoteFile::ContentID::Kind;
    // One row of the table. The validator is written only when kept has a value, so rows without a
    // partial file leave it empty.
    struct Case {
        const char* name;
        std::optional<std::string> kept; // the partial file an earlier attempt left
        std::string validator;
        Kind kind;
        std::string digest;
        bool passes;
    };
    // The tag decides the fate of the planted x bytes. With an outdated one the whole file is
    // fetched again and the row passes; with the current one only bytes from 4000 on are fetched,
    // so the result has the right length of 10000 but the wrong digest.
    const Case cases[] = {
        {"fresh", std::nullopt, "", Kind::lfsSHA256, sha256, true},
        {"fresh, git blob", std::nullopt, "", Kind::gitBlobSHA1, sha1, true},
        {"resumed", content.substr(0, 4000), etag(), Kind::lfsSHA256, sha256, true},
        {"resumed, git blob", content.substr(0, 4000), etag(), Kind::gitBlobSHA1, sha1, true},
        {"changed on the server", std::string(4000, 'x'), "\"an-older-version\"", Kind::lfsSHA256,
         sha256, true},
        {"complete already", content, etag(), Kind::lfsSHA256, sha256, true},
        {"resumed after damaged bytes", std::string(4000, 'x'), etag(), Kind::lfsSHA256, sha256,
         false},
        {"complete but damaged", std::string(10000, 'x'), etag(), Kind::gitBlobSHA1, sha1, false},
        {"another digest", std::nullopt, "", Kind::lfsSHA256, std::string(64, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A passing row leaves a complete file behind, which the next row must not find.
        DownloadUtils::removePartialFile(partial());
        if (c.kept) {
            dir.write("m.bin.partial", *c.kept);
            dir.write("m.bin.partial.etag", c.validator);
        }
        const RemoteFile file{"m.bin", 10000, RemoteFile::ContentID{c.kind, c.digest}};
        auto request = DownloadUtils::authorizedRequest(*Url::parse(hub.url() + kFilePath), 30);
        auto fetch = [&] {
            return DownloadUtils::checkedDownload(1, file, request, partial(), validator(), 0, 0,
                                                  session, {});
        };
        if (c.passes) {
            EXPECT_EQ(fetch(), partial());
            EXPECT_EQ(pelnor::test::readFile(partial()), content);
        } else {
            try {
                (void)fetch();
                // This failure isn't fatal, so the remaining rows still run.
                ADD_FAILURE() << "the check passed";
            } catch (const DownloadError& e) {
                EXPECT_NE(std::string(e.what()).find("content digest mismatch"), std::string::npos)
                    << e.what();
            }
            // A file with the wrong digest must not stay, since a later attempt would take its
            // bytes as a valid start.
            EXPECT_FALSE(fs::exists(partial()));
        }
    }
}

TEST_F(ResumableDownload, OfflineTouchesNothing) {
    ModelHub::setOfflineMode(true);
    auto e = downloadError(10000);
    // Offline mode is a static switch, so it is turned off before the results are checked.
    ModelHub::setOfflineMode(false);
    EXPECT_EQ(e.kind(), DownloadError::Kind::networkDisabled);
    EXPECT_EQ(e.operation(), "download(m.bin)");
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(ResumableDownload, ACancelledCallerMakesNoRequest) {
    auto cancellation = std::make_shared<CancellationToken>();
    // The token is cancelled before the download starts, so the call has to look at it before it
    // sends anything.
    cancellation->cancel();
    CancellationScope scope(cancellation);
    EXPECT_THROW((void)download(10000), CancellationError);
    EXPECT_TRUE(hub.requests().empty());
}

class StallWatchdog : public ResumableDownload {
protected:
    // Runs after the base constructor and so replaces the instant clock. Time now moves only when
    // a test calls advance; the base destructor resets the clock.
    StallWatchdog() { ModelHub::setClock(clock); }

    // The file's answer: the first chunk, then nothing until the gate opens (then the
    // connection drops).
    void stallAfterFirstChunk(int status, std::string first,
                              std::vector<std::pair<std::string, std::string>> headers) {
        FakeHub::Reply reply{.status = status,
                             .contentType = "application/octet-stream",
                             .chunks = {std::move(first), "rest"},
                             .beforeChunk = [side = gate.side()](std::size_t i) {
                                 // block holds the server's callback until the gate opens and then
                                 // returns its argument. That false drops the connection, so the
                                 // second chunk is never sent.
                                 return i == 0 ? true : side.block(false);
                             }};
        for (auto& [name, value] : headers) {
            reply.headers.emplace(name, value);
        }
        hub.script(kFilePath, {reply});
    }

    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    ReplyGate gate;
};

TEST_F(StallWatchdog, ATransferWithoutProgressIsCancelledAfterOneWindow) {
    test::CapturedLog log;
    stallAfterFirstChunk(200, "abc", {{"ETag", etag()}});
    std::promise<void> firstChunk;
    auto running = std::async(std::launch::async, [&] {
        return download(10000, 1024, 120, [&](std::int64_t written, std::int64_t) {
            // A promise can be fulfilled only once, so the signal is tied to the exact count of
            // the first chunk, the 3 bytes of abc.
            if (written == 3) {
                firstChunk.set_value();
            }
        });
    });
    // The clock may move only once the transfer has begun. The 3 bytes received then fall short of
    // the 1024 required for the window.
    firstChunk.get_future().wait();
    clock->advance(std::chrono::seconds(120));
    try {
        running.get();
        FAIL();
    } catch (const DownloadError& e) {
        EXPECT_EQ(e.kind(), DownloadError::Kind::stalled);
        EXPECT_EQ(e.window(), 120);
    }
    EXPECT_TRUE(log.has(AppLoggerLevel::warning,
                        "Download of m.bin stalled (<1024 bytes in 120s); cancelling for retry."));
    // A stall keeps both the partial file and its validator, so that the retry can resume.
    EXPECT_TRUE(fs::exists(partial()));
    EXPECT_EQ(pelnor::test::readFile(validator()), etag());
}

TEST_F(StallWatchdog, TheFirstWindowOfAResumeCountsTheResumedBytes) {
    dir.write("m.bin.partial", content.substr(0, 4000));
    dir.write("m.bin.partial.etag", etag());
    test::RawHttpServer peer({{.head = "HTTP/1.1 206 Partial Content\r\n"
                                       "Content-Range: bytes 4000-9999/10000\r\n"
                                       "Content-Length: 6000\r\n",
                               .pieces = {"x", "rest"},
                               .beforePiece = [side = gate.side()](std::size_t i) {
                                   return i == 0 ? true : side.block(false);
                               }}});
    auto request = DownloadUtils::authorizedRequest(*Url::parse(peer.url() + "/m.bin"), 30);
    std::promise<void> firstChunk;
    auto running = std::async(std::launch::async, [&] {
        return DownloadUtils::resumableDownload(1, "m.bin", request, partial(), validator(), 10000,
                                                1024, 120, session,
                                                [&](std::int64_t written, std::int64_t) {
                                                    // Progress includes what was already on disk: 4000
                                                    // planted bytes plus the single x make 4001.
                                                    if (written == 4001) {
                                                        firstChunk.set_value();
                                                    }
                                                });
    });
    firstChunk.get_future().wait();
    // The watchdog checks each window inside advance(), on this thread: right after it, a
    // watchdog that found progress is asleep for the next window, and one that found a stall
    // has ended.
    ASSERT_EQ(clock->pending_sleeps(), 1u);
    clock->advance(std::chrono::seconds(120));
    // The first window passes because 4001 bytes are counted against the 1024 required, although
    // just one of them came over the connection.
    EXPECT_EQ(clock->pending_sleeps(), 1u);
    // The second window has only the resumed byte.
    clock->advance(std::chrono::seconds(120));
    EXPECT_EQ(clock->pending_sleeps(), 0u);
    EXPECT_THROW(running.get(), DownloadError);
    // The server's callback is still waiting in block, and opening the gate lets it return.
    gate.open();
    EXPECT_EQ(pelnor::test::readFile(partial()), content.substr(0, 4000) + "x");
}

// A window is given, but the byte minimum is 0, so no transfer could fall short of it and no
// watchdog is started.
TEST_F(StallWatchdog, NoWatchdogWithoutAWindow) {
    stallAfterFirstChunk(200, "abc", {});
    auto running = std::async(std::launch::async, [&] { return download(10000, 0, 120); });
    // Waiting until the server blocks proves that the transfer is under way, so a count of 0
    // sleeps doesn't merely mean that the check came too early.
    gate.waitUntilReached();
    EXPECT_EQ(clock->pending_sleeps(), 0u);
    gate.open();
    EXPECT_THROW(running.get(), UrlError);
}

TEST_F(StallWatchdog, CancellingTheCallerEndsATransferInFlight) {
    stallAfterFirstChunk(200, "abc", {});
    auto cancellation = std::make_shared<CancellationToken>();
    auto running = std::async(std::launch::async, [&] {
        // The scope is opened inside the task, on the thread that runs the download, while the
        // shared token lets the test thread cancel it.
        CancellationScope scope(cancellation);
        return download(10000, 0, 0);
    });
    // Cancelling earlier could end the download before its request; here the first chunk has been
    // let through and the server is holding back the second.
    gate.waitUntilReached();
    cancellation->cancel();
    try {
        running.get();
        FAIL();
    } catch (...) {
        // The type of the exception is left open, because isCancellationError decides what counts
        // as a cancellation.
        EXPECT_TRUE(isCancellationError(std::current_exception()));
    }
}

// A full disk: writes beyond a file-size limit fail with EFBIG, which ends the attempt with
// the write error and keeps what was written.
TEST_F(ResumableDownload, AWriteFailureEndsTheAttemptWithThatError) {
    const std::string big(1 << 20, 'z');
    hub.addFile(kRepo, "main", "big.bin", big);
    // The signal disposition and the file-size limit apply to a whole process, and an unprivileged
    // process can't raise its hard limit again, so both are changed in a child.
    int code = pelnor::test::run_in_child([&] {
        // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails
        // with EFBIG instead and can be reported as an error.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is 65536 bytes and the file 1048576, so the download is bound to hit it.
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto request = DownloadUtils::authorizedRequest(
            *Url::parse(hub.url() + "/org/repo/resolve/main/big.bin"), 30);
        try {
            (void)DownloadUtils::resumableDownload(1, "big.bin", request, dir / "big.partial",
                                                   dir / "big.partial.etag", 1 << 20, 0, 0, session,
                                                   {});
        } catch (const fs::filesystem_error& e) {
            // file_size throws when the file is missing, so getting past this line also shows that
            // the partial file was kept.
            bool kept = fs::file_size(dir / "big.partial") <= 64 * 1024;
            // The exit code tells the outcomes apart: 0 for the expected error, 2 for another
            // filesystem error or too large a file, 3 for another exception and 1 for a download
            // that didn't fail.
            return e.code() == std::errc::file_too_large && kept ? 0 : 2;
        } catch (...) {
            return 3;
        }
        return 1;
    });
    EXPECT_EQ(code, 0);
}

} // namespace
} // namespace pelnor::speech
