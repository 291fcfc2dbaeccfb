/*
 * Checks the voiceprint library, from its JSON text up to the matching of voices. Some tests call
 * VoiceprintFile directly on text and dates; the others go through VoiceprintStore, and those
 * about the file itself follow a load, change and save cycle. The fake clock stands 400 ms past a
 * whole second, which shows where fractions of a second are kept, cut or ignored. Most voices are
 * vectors of two values, so their similarities can be worked out by hand.
 */
#include "speakers/voices/VoiceprintStore.h"
#include "speakers/voices/VoiceprintFile.h"

#include "FakeClock.h"
#include "TestFiles.h"
#include "languages/L10n.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using pelnor::test::readFile;
using pelnor::test::writeFile;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Time = Voiceprint::Time;

const Time t0 = Time(std::chrono::seconds(1'768'465'812)); // 2026-01-15T08:30:12Z

// Gives a vector of length 1 whose cosine with {1, 0} is the given similarity: toward(0.8) is
// {0.8, 0.6}. The argument must lie between -1 and 1, or the root is not a number.
std::vector<float> toward(double similarity) {
    return {static_cast<float>(similarity),
            static_cast<float>(std::sqrt(1.0 - similarity * similarity))};
}

Voiceprint print(const QString& name, std::vector<float> vector, Time created) {
    return Voiceprint{.name = name,
                      .vector = std::move(vector),
                      .seconds = 24.5,
                      .created = created,
                      .device = QStringLiteral("Linux")};
}

class VoiceprintStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // One test compares an error description word for word in English, so the language is set
        // before each test.
        L10n::setLang(QStringLiteral("en"));
        ASSERT_TRUE(folder.isValid());
    }

    std::filesystem::path root() const { return folder.path().toStdString(); }
    std::filesystem::path library() const { return root() / "kb" / "voiceprints.json"; }
    // Each call reads the file into a new store, so a test sees what was really written and not
    // what an earlier store still has in memory.
    VoiceprintStore loaded() const {
        VoiceprintStore store(library(), clock);
        store.load();
        return store;
    }

    QTemporaryDir folder;
    std::shared_ptr<pelnor::test::FakeClock> clock =
        std::make_shared<pelnor::test::FakeClock>(t0 + 400ms);
};

TEST_F(VoiceprintStoreTest, TheFileFormat) {
    // The 900 ms must not show in the text: "created" is written in whole seconds, cut and not
    // rounded up to 08:30:13.
    Voiceprint full = print(QString::fromUtf8("Zoë \"Z\""), {0.1f, -1.5e-7f, 1.0f}, t0 + 900ms);
    full.project = QStringLiteral("Alpha");
    full.session = t0 - 3600s;
    const Voiceprint bare = print(QStringLiteral("Bo"), {}, t0);
    const auto text = VoiceprintFile::encode({full, bare});
    ASSERT_TRUE(text);
    // The text is compared byte for byte, so the order of the keys counts too. A print without
    // project and session has no such keys, and 1.0f is written as 1.
    EXPECT_EQ(
        text->toStdString(),
        "[{\"name\":\"Zoë \\\"Z\\\"\",\"vector\":[0.1,-1.5e-07,1],\"seconds\":24.5,"
        "\"created\":\"2026-01-15T08:30:12Z\",\"device\":\"Linux\",\"project\":\"Alpha\","
        "\"session\":\"2026-01-15T07:30:12Z\"},"
        "{\"name\":\"Bo\",\"vector\":[],\"seconds\":24.5,\"created\":\"2026-01-15T08:30:12Z\","
        "\"device\":\"Linux\"}]");

    const auto back = VoiceprintFile::decode(*text);
    ASSERT_TRUE(back);
    full.created = t0; // whole seconds only
    EXPECT_EQ(*back, (std::vector<Voiceprint>{full, bare}));
}

TEST_F(VoiceprintStoreTest, EveryFloatReadsBackExactly) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    Voiceprint many = print(QStringLiteral("A"), {}, t0);
    while (many.vector.size() < 20000) {
        const float value = std::bit_cast<float>(bits(random));
        // Random bits can also form infinities and NaNs, which JSON numbers cannot express.
        if (std::isfinite(value)) {
            many.vector.push_back(value);
        }
    }
    many.vector.push_back(std::numeric_limits<float>::denorm_min());
    many.vector.push_back(std::numeric_limits<float>::max());
    // Its shortest decimal, 7.038531e-26, read as a double lies exactly between two floats.
    many.vector.push_back(std::bit_cast<float>(0x15ae43fdu));
    // This float's last bit is odd. Rounding the halfway double to the even neighbour would miss
    // it, so the text has to be read as a float directly; the sign is tried both ways.
    many.vector.push_back(-std::bit_cast<float>(0x15ae43fdu));
    const auto back = VoiceprintFile::decode(*VoiceprintFile::encode({many}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->front().vector, many.vector);
}

TEST_F(VoiceprintStoreTest, ReadersAcceptOtherDateFormsAndNulls) {
    const auto back = VoiceprintFile::decode(
        R"([ {"device": "Mac", "created": "2026-01-15T10:30:12.750+02:00", "name": "A",
             "vector": [1, 0.5], "seconds": 3, "project": null, "session": null,
             "extra": {"x": 1}} ])");
    ASSERT_TRUE(back);
    // 10:30:12.750 at +02:00 is 08:30:12.750 UTC. Reading keeps the milliseconds, though writing
    // cuts them. The other key order and the unknown "extra" key do no harm.
    EXPECT_EQ(back->front().created, t0 + 750ms);
    EXPECT_EQ(back->front().project, std::nullopt);
    EXPECT_EQ(back->front().session, std::nullopt);
    EXPECT_EQ(back->front().vector, (std::vector<float>{1, 0.5f}));
}

// The clock counts nanoseconds since 1970 in 64 bits: from 1677-09-21T00:12:43.15Z to
// 2262-04-11T23:47:16.85Z.
TEST_F(VoiceprintStoreTest, DatesReadOnlyWithinTheClocksRange) {
    using std::chrono::sys_days;
    using namespace std::chrono;
    struct Case {
        const char* text;
        std::optional<Time> time;
    };
    const Case cases[] = {
        {"2262-04-11T23:47:15.5Z", sys_days(2262y / April / 11) + 23h + 47min + 15s + 500ms},
        {"2262-04-11T23:47:16Z", sys_days(2262y / April / 11) + 23h + 47min + 16s},
        {"2262-04-11T23:47:16.9Z", std::nullopt},
        {"2262-04-12T00:00:00Z", std::nullopt},
        {"2262-04-11T23:00:00-01:00", std::nullopt},
        {"1677-09-21T00:12:44Z", sys_days(1677y / September / 21) + 12min + 44s},
        {"1677-09-21T00:12:43Z", std::nullopt},
        {"1677-09-21T01:00:00+01:00", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"9999-12-31T23:59:59Z", std::nullopt},
    };
    // The offset counts before the range is checked: 23:00 at -01:00 on the last day is already
    // midnight UTC of the next day, and 01:00 at +01:00 on the first day is 00:00 UTC, before the
    // clock's start.
    for (const Case& c : cases) {
        EXPECT_EQ(VoiceprintFile::parseTime(QString::fromLatin1(c.text)), c.time) << c.text;
    }
}

TEST_F(VoiceprintStoreTest, AMissingFileIsAnEmptyLibraryThatTheFirstSaveCreates) {
    auto store = loaded();
    EXPECT_FALSE(store.unreadable());
    EXPECT_TRUE(store.names().isEmpty());
    ASSERT_TRUE(store.save());
    // save() also creates the missing "kb" folder. There was no earlier file, so no backup
    // appears.
    EXPECT_EQ(readFile(library()), "[]");
    EXPECT_FALSE(std::filesystem::exists(root() / "kb" / "voiceprints.prev.json"));

    // A file of zero bytes counts as an empty library, not as a damaged one.
    writeFile(library(), "");
    const auto empty = loaded();
    EXPECT_FALSE(empty.unreadable());
    EXPECT_TRUE(empty.prints().empty());
}

TEST_F(VoiceprintStoreTest, ADamagedFileIsUnreadableAndNeverOverwritten) {
    const QByteArray good =
        R"([{"name":"A","vector":[1,0],"seconds":3,"created":"2026-01-15T08:30:12Z","device":"Mac"}])";
    // In turn: a missing device, a string among the numbers, a date in another form, a day that
    // does not exist, a number too large for a float (1e39 against about 3.4e38), three dates
    // outside the clock's range, an object instead of a list, and text that breaks off. One bad
    // print makes the whole file unreadable.
    for (
        const QByteArray& bad : {
            QByteArray(
                R"([{"name":"A","vector":[1,0],"seconds":3,"created":"2026-01-15T08:30:12Z"}])"),
            QByteArray(
                R"([{"name":"A","vector":[1,"0"],"seconds":3,"created":"2026-01-15T08:30:12Z","device":"Mac"}])"),
            QByteArray(
                R"([{"name":"A","vector":[1,0],"seconds":3,"created":"15.01.2026","device":"Mac"}])"),
            QByteArray(
                R"([{"name":"A","vector":[1,0],"seconds":3,"created":"2026-02-30T08:30:12Z","device":"Mac"}])"),
            QByteArray(
                R"([{"name":"A","vector":[1e39],"seconds":3,"created":"2026-01-15T08:30:12Z","device":"Mac"}])"),
            // Dates the clock cannot hold.
            QByteArray(
                R"([{"name":"A","vector":[1,0],"seconds":3,"created":"2262-04-12T00:00:00Z","device":"Mac"}])"),
            QByteArray(
                R"([{"name":"A","vector":[1,0],"seconds":3,"created":"0000-01-01T00:00:00Z","device":"Mac"}])"),
            QByteArray(
                R"([{"name":"A","vector":[1,0],"seconds":3,"created":"2026-01-15T08:30:12Z","device":"Mac","session":"9999-12-31T23:59:59Z"}])"),
            QByteArray(R"({"name":"A"})"),
            good.left(good.size() / 2), // a half-synced file
        }) {
        SCOPED_TRACE(bad.toStdString());
        std::filesystem::create_directories(root() / "kb");
        writeFile(library(), bad.toStdString());
        auto store = loaded();
        EXPECT_TRUE(store.unreadable());
        EXPECT_TRUE(store.names().isEmpty());
        // The empty result only says that no other name owns this voice. It is save() that
        // refuses, so that the new take cannot replace prints that were not read.
        EXPECT_EQ(store.recordTake(QStringLiteral("B"), {0, 1}, 20, {}, {}), std::nullopt);
        const auto saved = store.save();
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind, VoiceprintStore::SaveError::Kind::unreadable);
        EXPECT_EQ(saved.error().description,
                  QStringLiteral("the voiceprint file cannot be read right now (it may still be "
                                 "syncing from the sync folder)"));
        // The bytes on disk must be the same as before the refused save.
        EXPECT_EQ(readFile(library()), bad.toStdString());
    }
}

TEST_F(VoiceprintStoreTest, ALinkToAFileThatIsNotThereIsUnreadableAndStays) {
    std::filesystem::create_directories(root() / "kb");
    const auto target = root() / "not-mounted" / "voiceprints.json";
    // Following this link finds nothing, just as with a missing file, but here the library exists
    // somewhere else. Starting an empty one would put a new file in place of the link or at its
    // target.
    std::filesystem::create_symlink(target, library());
    auto store = loaded();
    EXPECT_TRUE(store.unreadable());
    const auto saved = store.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, VoiceprintStore::SaveError::Kind::unreadable);
    // is_symlink() looks at the link itself, where exists() would follow it and report false.
    EXPECT_TRUE(std::filesystem::is_symlink(library()));
    EXPECT_EQ(std::filesystem::read_symlink(library()), target);
}

TEST_F(VoiceprintStoreTest, SavesKeepABackupAndANonFiniteValueLeavesTheFileAsItWas) {
    auto store = loaded();
    ASSERT_EQ(store.recordTake(QStringLiteral("A"), {1, 0}, 20, QStringLiteral("P"), t0),
              std::nullopt);
    ASSERT_TRUE(store.save());
    const std::string first = readFile(library());

    auto again = loaded();
    ASSERT_EQ(again.prints().size(), 1u);
    EXPECT_EQ(again.prints().front().project, QStringLiteral("P"));
    EXPECT_EQ(again.prints().front().session, t0);
    // The take was recorded at t0 + 400 ms; the file keeps only t0.
    EXPECT_EQ(again.prints().front().created, t0);
    EXPECT_EQ(again.prints().front().device, QStringLiteral("Linux"));
    ASSERT_EQ(again.recordTake(QStringLiteral("B"), {0, 1}, 20, {}, {}), std::nullopt);
    ASSERT_TRUE(again.save());
    // The second save keeps the content of the first one as the backup.
    EXPECT_EQ(readFile(root() / "kb" / "voiceprints.prev.json"), first);
    const std::string second = readFile(library());

    auto broken = loaded();
    // The take itself is accepted; the NaN is noticed only when the prints are encoded.
    ASSERT_EQ(broken.recordTake(QStringLiteral("C"), {NAN, 1}, 20, {}, {}), std::nullopt);
    const auto saved = broken.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, VoiceprintStore::SaveError::Kind::encoding);
    EXPECT_EQ(readFile(library()), second);
    // The backup is checked too: encoding has to succeed before either file is touched, or a
    // failed save would push out the last good backup.
    EXPECT_EQ(readFile(root() / "kb" / "voiceprints.prev.json"), first);
}

TEST_F(VoiceprintStoreTest, AddingSkipsKnownTakesAndKeepsSixPerName) {
    VoiceprintStore store(library(), clock);
    ASSERT_EQ(store.add({print("A", {1, 0}, t0)}), 1);
    // The same name created only 500 ms apart is the same take.
    EXPECT_EQ(store.add({print("A", {1, 0}, t0 + 500ms)}), 0);
    // Exactly 1000 ms after the first print is a new take. The one at 1200 ms is a repeat of it,
    // so prints are also compared with others from the same call.
    EXPECT_EQ(store.add({print("A", {1, 0}, t0 + 1000ms), print("A", {1, 0}, t0 + 1200ms)}), 1);

    std::vector<Voiceprint> more;
    for (int i = 2; i <= 6; ++i) {
        more.push_back(print("A", {1, 0}, t0 + std::chrono::hours(i)));
    }
    more.push_back(print("B", {0, 1}, t0));
    // Five of A and one of B are new. A then has 2 + 5 = 7 prints and loses its oldest, the one at
    // t0.
    EXPECT_EQ(store.add(more), 6);
    EXPECT_EQ(store.prints().size(), 7u); // six of A and B
    EXPECT_EQ(store.prints().front().created, t0 + 1000ms);
    EXPECT_EQ(store.names(), (QStringList{"A", "B"}));
}

TEST_F(VoiceprintStoreTest, RenamingOntoAnotherNameKeepsTheSixNewestOfBoth) {
    VoiceprintStore store(library(), clock);
    // A gets the even hours 0 to 6 and B the odd hours 1 to 7, so their ages interleave.
    for (int i = 0; i < 4; ++i) {
        store.add({print("A", {1, 0}, t0 + std::chrono::hours(2 * i))});
        store.add({print("B", {0, 1}, t0 + std::chrono::hours(2 * i + 1))});
    }
    store.rename("A", "B");
    ASSERT_EQ(store.prints().size(), 6u);
    for (const auto& kept : store.prints()) {
        EXPECT_EQ(kept.name, "B");
        // Of the eight prints, those at 0 h and 1 h go, one from each name: age decides, not which
        // name the print had.
        EXPECT_GE(kept.created, t0 + 2h);
    }
    store.forget("B");
    EXPECT_TRUE(store.prints().empty());
}

TEST_F(VoiceprintStoreTest, RecordingTakes) {
    VoiceprintStore store(library(), clock);
    ASSERT_EQ(store.add({print("Anna", {1, 0}, t0 - 24h)}), 1);
    // 0.85 is too close to Anna's voice to be stored under Bo, so her name comes back and the
    // library stays as it was. At 0.79 the take is accepted.
    EXPECT_EQ(store.recordTake("Bo", toward(0.85), 30, {}, t0), QStringLiteral("Anna"));
    EXPECT_EQ(store.prints().size(), 1u);
    EXPECT_EQ(store.recordTake("Bo", toward(0.79), 30, {}, t0), std::nullopt);
    // The creation time comes from the clock, not from the session's start.
    EXPECT_EQ(store.prints().back().created, t0 + 400ms);
    EXPECT_EQ(store.prints().back().device, QStringLiteral("Linux"));

    // The same session (within a second) replaces the take; another session adds one.
    EXPECT_EQ(store.recordTake("Bo", toward(0.7), 40, "P", t0 + 600ms), std::nullopt);
    ASSERT_EQ(store.prints().size(), 2u);
    EXPECT_EQ(store.prints().back().seconds, 40);
    EXPECT_EQ(store.recordTake("Bo", toward(0.7), 40, "P", t0 + 2h), std::nullopt);
    // The clock has not moved, so Bo's two takes have the same creation time. It is the session,
    // two hours later, that makes the second one new.
    EXPECT_EQ(store.prints().size(), 3u);
}

TEST_F(VoiceprintStoreTest, UsablePrintsAndOwners) {
    VoiceprintStore store(library(), clock);
    store.add({print("A", {1, 0}, t0), print("B", toward(0.8), t0 + 1h),
               print("C", toward(-0.5), t0 + 2h), print("D", {0, 0}, t0 - 1h)});
    QStringList usable;
    for (const auto& p : store.usablePrints()) {
        usable.append(p.name);
    }
    // B is 0.8 similar to A, an older print under another name, and is left out. The zero vector
    // of D resembles nobody and stays.
    EXPECT_EQ(usable, (QStringList{"A", "C", "D"}));
    // B is by far the nearest here (0.81 * 0.8 + 0.586 * 0.6 is about 0.9999), but it is not
    // usable, so A with 0.81 is the owner.
    EXPECT_EQ(store.voiceOwner(toward(0.81), "C"), QStringLiteral("A"));
    // The name passed in cannot be its own rival. With A set aside and B not usable, only C and D
    // are left, and both are too far off.
    EXPECT_EQ(store.voiceOwner(toward(0.81), "A"), std::nullopt);
    EXPECT_EQ(store.voiceOwner({1, 0, 0}, "C"), std::nullopt);
}

TEST_F(VoiceprintStoreTest, BestMatch) {
    const std::vector<float> voice{1, 0};
    const auto only = VoiceprintStore::bestMatch(
        voice, {print("A", toward(0.6), t0), print("A", toward(0.7), t0)}, {});
    ASSERT_TRUE(only);
    EXPECT_EQ(only->name, "A");
    EXPECT_FLOAT_EQ(only->similarity, 0.7f);
    // A name scores with its best print, 0.7. Without a second name the margin is taken against
    // the lowest cosine, -1: 0.7 - (-1) = 1.7.
    EXPECT_FLOAT_EQ(only->margin, 1.7f);

    // Names in the last argument get a small advantage: P with 0.70 still beats an O at 0.74 but
    // not one at 0.76. Q has it as well, but 0.50 is too far behind.
    for (const auto& [other, expected] : {std::pair{0.74, "P"}, std::pair{0.76, "O"}}) {
        const auto match =
            VoiceprintStore::bestMatch(voice,
                                       {print("P", toward(0.70), t0), print("Q", toward(0.50), t0),
                                        print("O", toward(other), t0)},
                                       {"Q", "P"});
        ASSERT_TRUE(match);
        EXPECT_EQ(match->name, expected) << other;
    }
    // Equal scores rank by name.
    EXPECT_EQ(
        VoiceprintStore::bestMatch(voice, {print("Y", {1, 0}, t0), print("X", {1, 0}, t0)}, {})
            ->name,
        "X");
    EXPECT_EQ(VoiceprintStore::bestMatch(voice, {}, {}), std::nullopt);
    // Vectors of another length cannot be compared, so this library is as good as empty.
    EXPECT_EQ(VoiceprintStore::bestMatch(voice, {print("A", {1, 0, 0}, t0)}, {}), std::nullopt);
}

} // namespace
} // namespace corvela
