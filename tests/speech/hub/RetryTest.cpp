/*
 * Checks which download failures are worth another attempt and how the retry loop spaces, reports
 * and ends its attempts. The tables ask isTransient and isCancellationError directly; the other
 * tests run withRetries with an action that throws chosen errors. The clock is shared state inside
 * ModelHub, so each test that installs one takes it out again at the end. With the fixture's
 * clock, the delays the loop asked for can be compared as exact numbers.
 */
#include "hub/common/CancellationError.h"
#include "hub/common/CurrentCancellation.h"
#include "hub/download/DownloadError.h"
#include "hub/http/HttpStatusError.h"
#include "hub/http/ModelHub.h"
#include "hub/http/RetryPolicy.h"
#include "hub/http/UrlError.h"

#include "CapturedLog.h"
#include "FakeClock.h"
#include "InstantClock.h"

#include <gtest/gtest.h>

#include <future>

namespace pelnor::speech {
namespace {

using test::CapturedLog;

// The pointer keeps the static type E, so pass the concrete error type: handing in a base
// reference would slice the object.
template <class E> std::exception_ptr error(E e) {
    return std::make_exception_ptr(std::move(e));
}

// Wraps an error in a chain of runtime_errors. With three levels the result is "level 2" around
// "level 1" around "level 0" around the inner error; with zero levels it is the inner error
// itself.
std::exception_ptr nestedInside(std::exception_ptr inner, int levels) {
    std::exception_ptr current = inner;
    for (int i = 0; i < levels; ++i) {
        try {
            try {
                std::rethrow_exception(current);
            } catch (...) {
                // Has to run inside the handler, because throw_with_nested stores the exception
                // being handled at that moment as the cause.
                std::throw_with_nested(std::runtime_error("level " + std::to_string(i)));
            }
        } catch (...) {
            current = std::current_exception();
        }
    }
    return current;
}

TEST(RetryPolicy, WhichFailuresAreTransient) {
    // The status sits one layer down, as the cause of a downloadFailed. The verdict must therefore
    // come from the cause: 503 and 500 are transient, 404 and a plain runtime_error are not.
    auto http = [](int code) {
        return error(DownloadError::downloadFailed("p", error(HttpStatusError(code))));
    };
    struct Case {
        std::exception_ptr error;
        bool transient;
    };
    // A rate limit is transient when bare but not inside a RetryAfterHint. The loop therefore
    // cannot judge a hint with this check alone and has to deal with the hint itself.
    for (const auto& [e, transient] : std::vector<Case>{
             {error(UrlError(UrlError::timedOut, "t")), true},
             {error(UrlError(UrlError::cannotConnectToHost, "c")), true},
             {error(UrlError(UrlError::networkConnectionLost, "l")), true},
             {error(UrlError(UrlError::secureConnectionFailed, "s")), true},
             {error(UrlError(UrlError::cancelled, "x")), false},
             {error(UrlError(UrlError::unknown, "u")), false},
             {error(DownloadError::rateLimited(429, "m")), true},
             {error(DownloadError::stalled("p", 120)), true},
             {error(DownloadError::invalidArtifact("p", "r")), true},
             {http(503), true},
             {http(500), true},
             {http(404), false},
             {error(DownloadError::downloadFailed("p", error(std::runtime_error("x")))), false},
             {error(DownloadError::htmlErrorResponse("p", "s")), false},
             {error(DownloadError::networkDisabled("o")), false},
             {error(DownloadError::invalidResponse()), false},
             {error(RetryAfterHint(error(DownloadError::rateLimited(429, "m")), 1)), false},
             {error(std::runtime_error("disk")), false},
         }) {
        EXPECT_EQ(RetryPolicy::isTransient(e), transient) << localizedDescription(e);
    }
}

TEST(RetryPolicy, CancellationsThroughNesting) {
    EXPECT_TRUE(isCancellationError(error(CancellationError())));
    // A cancelled request of the URL layer counts as a cancellation as well, not just the hub's
    // own error type.
    EXPECT_TRUE(isCancellationError(error(UrlError(UrlError::cancelled, "cancelled"))));
    EXPECT_TRUE(isCancellationError(nestedInside(error(CancellationError()), 3)));
    EXPECT_FALSE(isCancellationError(nestedInside(error(std::runtime_error("x")), 3)));
    EXPECT_FALSE(isCancellationError(error(UrlError(UrlError::timedOut, "t"))));
    // A null pointer holds no error and gives false; it must not be rethrown, which would be
    // undefined behaviour.
    EXPECT_FALSE(isCancellationError(nullptr));
}

class Retries : public testing::Test {
protected:
    // Member initializers run before the constructor body, so the clock exists here although it is
    // declared further down.
    Retries() { ModelHub::setClock(clock); }
    ~Retries() override { ModelHub::setClock(nullptr); }

    std::shared_ptr<test::InstantClock> clock = std::make_shared<test::InstantClock>();
    CapturedLog log;
    AppLogger logger{"DownloadUtils"};
};

TEST_F(Retries, BacksOffAndHonoursTheServersWait) {
    int calls = 0;
    // The base delay of 1.0 doubles per attempt to 1, 2 and 4 seconds, and the longer of that and
    // the server's wait is used. The 120 asked for first is cut to 30, the 0.5 loses against 2,
    // and the 2 loses against 4.
    auto result = DownloadUtils::withRetries("a.bin", 4, 1.0, logger, [&](int attempt) {
        ++calls;
        EXPECT_EQ(attempt, calls);
        if (attempt == 1) {
            throw RetryAfterHint(error(DownloadError::rateLimited(503, "busy")), 120);
        }
        if (attempt == 2) {
            throw RetryAfterHint(error(DownloadError::rateLimited(429, "busy")), 0.5);
        }
        if (attempt == 3) {
            throw RetryAfterHint(error(DownloadError::rateLimited(429, "busy")), 2);
        }
        return std::string("done");
    });
    EXPECT_EQ(result, "done");
    EXPECT_EQ(clock->delays(), (std::vector<double>{30.0, 2.0, 4.0}));
    auto warnings = log.messages(AppLoggerLevel::warning);
    ASSERT_EQ(warnings.size(), 3u);
    // The closing remark on Retry-After appears just where the server's wait decided the delay;
    // the next two warnings lack it because the loop's own back-off was longer.
    EXPECT_EQ(warnings[0], "Download attempt 1 for a.bin failed: Rate limit of the model hub "
                           "reached: busy. Retrying in 30.0s (server Retry-After).");
    EXPECT_EQ(warnings[1], "Download attempt 2 for a.bin failed: Rate limit of the model hub "
                           "reached: busy. Retrying in 2.0s.");
    EXPECT_EQ(warnings[2], "Download attempt 3 for a.bin failed: Rate limit of the model hub "
                           "reached: busy. Retrying in 4.0s.");
}

TEST_F(Retries, TheLastFailureIsThrownUnwrapped) {
    int calls = 0;
    try {
        DownloadUtils::withRetries("a.bin", 3, 1.0, logger, [&](int) -> int {
            ++calls;
            throw RetryAfterHint(error(DownloadError::rateLimited(429, "busy")), 1);
        });
        FAIL();
    } catch (const DownloadError& e) {
        // The action threw a RetryAfterHint, yet the caller can catch the DownloadError inside it,
        // so the hint does not leave the loop.
        EXPECT_EQ(e.kind(), DownloadError::Kind::rateLimited);
    }
    EXPECT_EQ(calls, 3);
    // Three attempts have two waits between them; nothing is waited for after the last failure.
    EXPECT_EQ(clock->delays(), (std::vector<double>{1.0, 2.0}));
}

TEST_F(Retries, OneAttemptOrAPermanentFailureEndsAtOnce) {
    // A time-out is transient, but with a limit of one attempt it is passed on without a delay or
    // a warning.
    EXPECT_THROW(DownloadUtils::withRetries(
                     "a", 1, 1.0, logger,
                     [](int) -> int { throw UrlError(UrlError::timedOut, "timed out"); }),
                 UrlError);
    int calls = 0;
    EXPECT_THROW(DownloadUtils::withRetries("a", 4, 1.0, logger,
                                            [&](int) -> int {
                                                ++calls;
                                                throw DownloadError::htmlErrorResponse("a", "");
                                            }),
                 DownloadError);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(clock->delays().empty());
    EXPECT_TRUE(log.messages(AppLoggerLevel::warning).empty());
    // Zero attempts could give neither a result nor an error to pass on, so the count itself is
    // refused.
    EXPECT_THROW(DownloadUtils::withRetries("a", 0, 1.0, logger, [](int) { return 1; }),
                 std::invalid_argument);
    // Doubling 1.0 for attempt 200 would give about 8e59 seconds, so the delay is held at 1e9.
    EXPECT_EQ(DownloadUtils::retryDelay(200, 1.0, 0), 1e9);
}

TEST(RetryWait, ACancelledWaitEndsTheLoop) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    ModelHub::setClock(clock);
    auto cancellation = std::make_shared<CancellationToken>();
    std::promise<void> failed;
    auto running = std::async(std::launch::async, [&] {
        // Opened inside the asynchronous task, so that the token is the current one where
        // withRetries runs.
        CancellationScope scope(cancellation);
        DownloadUtils::withRetries("a", 4, 1.0, AppLogger("DownloadUtils"), [&](int) -> int {
            // A second attempt would set the promise again and throw future_error, so the test
            // also fails if the loop goes on after the cancellation.
            failed.set_value();
            throw UrlError(UrlError::timedOut, "timed out");
        });
    });
    failed.get_future().wait();
    // May come just before the wait begins or during it; both must end in CancellationError.
    cancellation->cancel();
    EXPECT_THROW(running.get(), CancellationError);
    // The clock is removed only after get has returned, when the loop no longer uses it.
    ModelHub::setClock(nullptr);
}

} // namespace
} // namespace pelnor::speech
