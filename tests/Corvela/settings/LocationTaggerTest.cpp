/*
 * Checks how a meeting gets its place: permission first, then one position within a time limit,
 * then a name from the geocoder or plain coordinates. The fake source, geocoder and clock give
 * answers only when a test says so, usually from a timer that runs once the tagger has suspended.
 * Trouble of any tested kind gives nullopt instead of an error.
 */
#include "settings/LocationTagger.h"

#include "FakeClock.h"
#include "TestHome.h"
#include "platform/location/FakePositionSource.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Authorization = PositionSource::Authorization;

class FakeGeocoder final : public Geocoder {
public:
    // A copy: a task given a member to return moves it out of its place.
    QCoro::Task<std::optional<Placemark>> reverseGeocode(Coordinate) override {
        co_return std::optional<Placemark>(answer);
    }
    // Without a value it stands for a geocoder that has no name to give.
    std::optional<Placemark> answer;
};

struct Fixture {
    std::shared_ptr<FakePositionSource> source = std::make_shared<FakePositionSource>();
    std::shared_ptr<FakeGeocoder> geocoder = std::make_shared<FakeGeocoder>();
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    LocationTagger tagger{source, geocoder, clock};
    const Coordinate zurich{47.376887, 8.541694};

    // Runs `then` on the event loop once the current task has suspended.
    static void later(std::function<void()> then) { QTimer::singleShot(0, std::move(then)); }
};

// The third field is used only when the locality is missing, which is why Bezirk Zürich is absent
// from the first result. A part equal to one already used is dropped, and a placemark with no
// parts gives nullopt, not an empty string.
TEST(LocationTagger, APlaceIsItsNameLocalityAndCountryWithoutRepeats) {
    const struct {
        Placemark placemark;
        std::optional<QString> text;
    } cases[] = {
        {{"Kunsthaus", "Zürich", "Bezirk Zürich", "Switzerland"}, "Kunsthaus, Zürich, Switzerland"},
        {{"Zürich", "Zürich", std::nullopt, "Switzerland"}, "Zürich, Switzerland"},
        {{std::nullopt, std::nullopt, "Bezirk Zürich", "Switzerland"},
         "Bezirk Zürich, Switzerland"},
        {{"Switzerland", std::nullopt, std::nullopt, "Switzerland"}, "Switzerland"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocationTagger::placeText(c.placemark), c.text);
    }
    // Coordinates are rounded and padded to four decimals: 47.376887 becomes 47.3769 and -8.5
    // becomes -8.5000.
    EXPECT_EQ(LocationTagger::coordinateText({47.376887, -8.5}), "47.3769, -8.5000");
}

TEST(LocationTagger, AFixIsNamedByTheGeocoderOrGivenAsCoordinates) {
    Fixture f;
    f.geocoder->answer = Placemark{"Kunsthaus", "Zürich", std::nullopt, "Switzerland"};
    // Every meeting asks afresh, and the same place is named the same way each time.
    for (int meeting = 0; meeting < 2; ++meeting) {
        f.later([&] { f.source->answerLocations(f.zurich); });
        EXPECT_EQ(QCoro::waitFor(f.tagger.currentPlace()), "Kunsthaus, Zürich, Switzerland")
            << meeting;
    }

    f.geocoder->answer.reset(); // the service failed or knows no place
    f.later([&] { f.source->answerLocations(f.zurich); });
    EXPECT_EQ(QCoro::waitFor(f.tagger.currentPlace()), "47.3769, 8.5417");

    // The geocoder may be null; the place is then given as coordinates.
    LocationTagger unconfigured(f.source, nullptr, f.clock);
    f.later([&] { f.source->answerLocations(f.zurich); });
    EXPECT_EQ(QCoro::waitFor(unconfigured.currentPlace()), "47.3769, 8.5417");
}

TEST(LocationTagger, ARefusedPermissionGivesNoneWithoutAsking) {
    Fixture f;
    f.source->setAuthorization(Authorization::Denied);
    EXPECT_EQ(QCoro::waitFor(f.tagger.currentPlace()), std::nullopt);
    EXPECT_EQ(f.source->authorizationRequests, 0);
    EXPECT_EQ(f.source->locationRequests, 0);
}

// A callback that still says undecided must not end the wait. Permission starts the location
// request at once, within the callback, so the count can be checked on the next line. A refusal
// ends the wait with nullopt.
TEST(LocationTagger, APermissionNotYetAskedWaitsForTheAnswer) {
    Fixture f;
    f.source->setAuthorization(Authorization::NotDetermined);
    f.later([&] {
        EXPECT_EQ(f.source->authorizationRequests, 1);
        EXPECT_EQ(f.clock->pending_sleeps(), 0u); // no limit while the user decides
        f.source->answerAuthorization(Authorization::NotDetermined); // still undecided
        f.source->answerAuthorization(Authorization::Authorized);
        EXPECT_EQ(f.source->locationRequests, 1);
        f.source->answerLocations(f.zurich);
    });
    EXPECT_EQ(QCoro::waitFor(f.tagger.fix()), f.zurich);

    f.source->setAuthorization(Authorization::NotDetermined);
    f.later([&] { f.source->answerAuthorization(Authorization::Denied); });
    EXPECT_EQ(QCoro::waitFor(f.tagger.fix()), std::nullopt);
}

TEST(LocationTagger, NoFixWithinFifteenSecondsGivesNone) {
    Fixture f;
    auto pending = f.tagger.fix();
    f.clock->advance(14s);
    // Gives a task that was woken too early the chance to finish; without it the next check would
    // prove little.
    QCoreApplication::processEvents();
    EXPECT_FALSE(pending.isReady());
    f.clock->advance(1s);
    EXPECT_EQ(QCoro::waitFor(std::move(pending)), std::nullopt);
    f.source->answerLocations(f.zurich); // too late: nobody is waiting
}

// The first limit runs out at 15 s although its request was answered at once. The second request
// starts at 10 s, and the step of 5 s reaches that old limit; the second request must go on, as
// its own ends at 25 s.
TEST(LocationTagger, AnOldLimitDoesNotCutANewerRequestShort) {
    Fixture f;
    f.later([&] { f.source->answerLocations(f.zurich); });
    EXPECT_EQ(QCoro::waitFor(f.tagger.fix()), f.zurich);
    f.clock->advance(10s);
    auto second = f.tagger.fix();
    f.later([&] {
        f.clock->advance(5s); // the first request's limit passes
        // The answer waits for another round of the event loop, so that the old limit has time to
        // do its harm if it can.
        QTimer::singleShot(0, [&] { f.source->answerLocations(Coordinate{1, 2}); });
    });
    EXPECT_EQ(QCoro::waitFor(std::move(second)), (Coordinate{1, 2}));
}

// The second caller is turned away at once and does not share the first one's answer. Only one
// location request reaches the source.
TEST(LocationTagger, ASecondRequestWhileOneWaitsGetsNoneAndTheFirstGoesOn) {
    Fixture f;
    auto first = f.tagger.fix();
    EXPECT_EQ(QCoro::waitFor(f.tagger.fix()), std::nullopt);
    f.later([&] { f.source->answerLocations(f.zurich); });
    EXPECT_EQ(QCoro::waitFor(std::move(first)), f.zurich);
    EXPECT_EQ(f.source->locationRequests, 1);
}

// The reason goes to the log alone; the caller sees the same nullopt as for a refusal.
TEST(LocationTagger, ALocationErrorIsLoggedAndGivesNone) {
    Fixture f;
    f.later([&] { f.source->answerFailure("no position within the time limit"); });
    EXPECT_EQ(QCoro::waitFor(f.tagger.currentPlace()), std::nullopt);
    EXPECT_TRUE(test::loggedText().contains("I [location] no position within the time limit\n"));
}

} // namespace
} // namespace corvela
