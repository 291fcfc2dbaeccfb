/*
 * Tests how the voices heard in one session become lasting voiceprints. The windows of a speaker
 * are averaged into one unit direction, speakers who share a name are pooled, and the resulting
 * entries are added to a store of remembered people. Each stage can refuse: too little speech, no
 * name, a person not yet remembered, or a voice that belongs to someone else. The vectors are tiny
 * and hand-made so that the cosines can be worked out on paper.
 */
#include "speakers/voices/SessionVoiceTakes.h"

#include "FakeClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Time = Voiceprint::Time;
using Vector = std::vector<float>;

const Time kSession = Time(std::chrono::seconds(1'768'465'812));

// Scales to length 1. The sum is finished before the division starts, since the loop overwrites
// the components. The vector must not be all zeros, or it would be divided by zero.
Vector unit(Vector vector) {
    float squares = 0;
    for (float value : vector) {
        squares += value * value;
    }
    for (float& value : vector) {
        value /= std::sqrt(squares);
    }
    return vector;
}

void expectNear(const Vector& actual, const Vector& expected) {
    // A failed size check leaves this helper before the loop can read past the shorter vector; the
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << "component " << i;
    }
}

SessionVoice voice(std::vector<Vector> windows, double seconds) {
    return SessionVoice{.windows = std::move(windows), .seconds = seconds};
}

// The two voices are orthogonal unit vectors, so their cosine is 0 and one cannot pass for the
// other.
const Vector kAna = {1, 0, 0, 0};
const Vector kBen = {0, 0, 1, 0};

TEST(SessionVoiceTakes, ATakeNeedsTwentySecondsOfSpeech) {
    // The limit is inclusive: 20.0 seconds are enough, 19.9 are not.
    for (const auto& [seconds, taken] : {std::pair{19.9, false}, {20.0, true}}) {
        const auto direction = SessionVoiceTakes::direction(voice({kAna, kAna}, seconds));
        EXPECT_EQ(direction.has_value(), taken) << seconds << " s";
    }
    EXPECT_FALSE(SessionVoiceTakes::direction(voice({{}}, 30))) << "no usable window";
    // A sum of length zero has no direction to scale to length 1, however long the speech was.
    EXPECT_FALSE(SessionVoiceTakes::direction(voice({{0, 0, 0, 0}}, 30))) << "a zero sum";
}

TEST(SessionVoiceTakes, StrayWindowsAreLeftOutOnlyWhenEnoughAgree) {
    const Vector close = unit({0.9f, 0.43589f, 0, 0});
    const Vector stray = unit({-0.2f, 0, 0, 1});
    // Two of three agree with the first mean (cosine 0.85), the third does not (0.31).
    expectNear(*SessionVoiceTakes::direction(voice({kAna, close, stray}, 30)),
               unit({kAna[0] + close[0], kAna[1] + close[1], 0, 0}));
    // All three agree: the first mean stands.
    const Vector near = unit({0.95f, 0.31225f, 0, 0});
    expectNear(*SessionVoiceTakes::direction(voice({kAna, close, near}, 30)),
               unit({kAna[0] + close[0] + near[0], kAna[1] + close[1] + near[1], 0, 0}));
    // Six windows that scatter (cosine 0.41 each): too few agree, the first mean stands.
    std::vector<Vector> scattered;
    // Each window points along its own axis, so the mean has 1/√6, about 0.41, in every component.
    // Leaving out all that disagree would leave nothing to average.
    for (std::size_t axis = 0; axis < 6; ++axis) {
        Vector window(6, 0.0f);
        window[axis] = 1;
        scattered.push_back(window);
    }
    expectNear(*SessionVoiceTakes::direction(voice(scattered, 30)), unit(Vector(6, 1.0f)));
}

TEST(SessionVoiceTakes, SpeakersOfOneNamePoolIntoOneTake) {
    // Slot 5 has a name but no voice, and so yields no take.
    const SessionVoiceTakes::Names names{{1, "Ana"}, {2, "Ana"}, {5, "Ben"}};
    // Slot 3 is an alias of slot 2 and takes its name from there.
    const SessionVoiceTakes::Aliases aliases{{3, 2}};
    const std::map<int, SessionVoice> voices{
        {1, voice(std::vector<Vector>(40, kAna), 12)},
        {3, voice(std::vector<Vector>(30, kAna), 10)}, // merged into slot 2, named Ana
        {4, voice(std::vector<Vector>(10, kBen), 90)}, // never named
    };
    const auto takes = SessionVoiceTakes::byName(voices, names, aliases);
    ASSERT_EQ(takes.size(), 1u);
    // The pooled 40 and 30 windows are cut to the maximum, while the seconds are added in full: 12
    // + 10 = 22. Neither slot reaches 20 seconds alone, so the entry below exists only because
    // pooling comes before the length check.
    EXPECT_EQ(takes.at("Ana").windows.size(), SessionVoice::maxWindows);
    EXPECT_DOUBLE_EQ(takes.at("Ana").seconds, 22);

    const auto entries = SessionVoiceTakes::entries(voices, names, aliases, SpeakerSplitter());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Ana");
    expectNear(entries[0].vector, kAna);
    EXPECT_DOUBLE_EQ(entries[0].seconds, 22);
}

TEST(SessionVoiceTakes, SplitSpeakersGiveTheirOwnVoiceUnlessTheNameHasATake) {
    const SessionVoiceTakes::Names names{{1, "Ana"}, {101, "Ana"}, {102, "Ben"}, {103, "Cleo"}};
    SpeakerSplitter splitter;
    // Ana's split voice has 40 seconds, but her slot 1 already gives a take of 21 seconds, and
    // that one is kept without mixing in the split one.
    splitter.profiles[101] = {.sum = {0, 5, 0, 0}, .lines = 4, .seconds = 40};
    // A profile holds a plain sum, so {0, 0, 6, 0} has to be scaled to length 1 before it equals
    // Ben's voice.
    splitter.profiles[102] = {.sum = {0, 0, 6, 0}, .lines = 4, .seconds = 25};
    splitter.profiles[103] = {.sum = {0, 0, 0, 2}, .lines = 2, .seconds = 19};
    const auto entries = SessionVoiceTakes::entries({{1, voice(std::vector<Vector>(3, kAna), 21)}},
                                                    names, {}, splitter);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (SessionVoiceTakes::Entry{.name = "Ana", .vector = kAna, .seconds = 21}));
    EXPECT_EQ(entries[1], (SessionVoiceTakes::Entry{.name = "Ben", .vector = kBen, .seconds = 25}))
        << "Cleo spoke too briefly";
}

// Gives each test a store in its own temporary folder, a fake clock, and a list of the lines that
// adding takes logs. All takes are added for the same project and session, so a second call to
// `add` acts as saving that session again.
class SessionVoiceTakesLibrary : public testing::Test {
protected:
    VoiceprintStore library(std::vector<Voiceprint> prints) {
        VoiceprintStore store(std::filesystem::path(folder.path().toStdString()) / "v.json", clock);
        store.add(prints);
        return store;
    }
    // Without a session the print belongs to no recording, so a take of the tested session stands
    // beside it and does not replace it.
    static Voiceprint print(const QString& name, Vector vector, Time created,
                            std::optional<Time> session = std::nullopt) {
        return {.name = name,
                .vector = std::move(vector),
                .seconds = 30,
                .created = created,
                .device = "Linux",
                .session = session};
    }
    void add(VoiceprintStore& store, std::vector<SessionVoiceTakes::Entry> entries) {
        SessionVoiceTakes::add(store, entries, QString("Weekly"), kSession,
                               [this](pelnor::LogLevel, std::string_view line) {
                                   logged.push_back(std::string(line));
                               });
    }
    // Copies one person's prints in store order; the tests rely on that order when they read the
    // newest from the back and the oldest from the front.
    std::vector<Voiceprint> of(const VoiceprintStore& store, const QString& name) {
        std::vector<Voiceprint> found;
        for (const auto& print : store.prints()) {
            if (print.name == name) {
                found.push_back(print);
            }
        }
        return found;
    }

    QTemporaryDir folder;
    // Two hours after the session starts, so that a creation time taken from the session by
    // mistake would show.
    std::shared_ptr<pelnor::test::FakeClock> clock =
        std::make_shared<pelnor::test::FakeClock>(kSession + 2h);
    std::vector<std::string> logged;
};

TEST_F(SessionVoiceTakesLibrary, OnlyRememberedPeopleGetATakeAndOnceASession) {
    VoiceprintStore store = library({print("Ana", kAna, kSession - 24h)});
    // Dana has far more speech than Ana, but the store does not know her, and length does not make
    // up for that.
    add(store, {{.name = "Ana", .vector = unit({1, 0.1f, 0, 0}), .seconds = 31},
                {.name = "Dana", .vector = kBen, .seconds = 300}});
    EXPECT_EQ(store.names(), QStringList{"Ana"}) << "a new name is never added here";
    ASSERT_EQ(of(store, "Ana").size(), 2u);
    const Voiceprint take = of(store, "Ana").back();
    EXPECT_EQ(take.project, "Weekly");
    EXPECT_EQ(take.session, kSession);
    EXPECT_EQ(take.device, "Linux");
    EXPECT_EQ(take.created, clock->wall());
    EXPECT_DOUBLE_EQ(take.seconds, 31);

    // The same session saved again, its date read back with whole seconds: replaced.
    VoiceprintStore again = library(store.prints());
    add(again, {{.name = "Ana", .vector = kAna, .seconds = 45}});
    ASSERT_EQ(of(again, "Ana").size(), 2u);
    // Still two prints, and the later one now has 45 seconds in place of 31: the take was
    // replaced, not averaged or added.
    EXPECT_DOUBLE_EQ(of(again, "Ana").back().seconds, 45);
    EXPECT_TRUE(logged.empty());
}

TEST_F(SessionVoiceTakesLibrary, AVoiceOfAnotherRememberedPersonIsRefused) {
    VoiceprintStore store =
        library({print("Ana", kAna, kSession - 48h), print("Ben", kBen, kSession - 24h)});
    // Offered under Ana's name, this vector has cosine 0 with her print and 1/√1.25, about 0.89,
    // with Ben's.
    add(store, {{.name = "Ana", .vector = unit({0, 0.5f, 1, 0}), .seconds = 40}});
    // The refused take leaves Ana with just her earlier print; the only trace is the log line.
    EXPECT_EQ(of(store, "Ana").size(), 1u);
    EXPECT_EQ(logged, std::vector<std::string>{"[voice] not remembered as Ana: it is Ben's voice"});
}

TEST_F(SessionVoiceTakesLibrary, ASeventhTakeDropsTheOldest) {
    std::vector<Voiceprint> prints;
    // Builds six takes from six days old to one day old, each from a session of its own, so the
    // new take replaces none of them and makes seven.
    for (int day = 6; day >= 1; --day) {
        prints.push_back(print("Ana", kAna, kSession - 24h * day, kSession - 24h * day));
    }
    VoiceprintStore store = library(prints);
    add(store, {{.name = "Ana", .vector = kAna, .seconds = 25}});
    const auto kept = of(store, "Ana");
    ASSERT_EQ(kept.size(), 6u);
    // The six-day-old take is gone, so the list now starts with the one from five days before the
    // session.
    EXPECT_EQ(kept.front().created, kSession - 24h * 5) << "the oldest went";
    EXPECT_EQ(kept.back().session, kSession);
}

} // namespace
} // namespace corvela
