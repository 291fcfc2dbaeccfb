/*
 * Checks how a whole recording is turned into one speaker label per frame, and how those labels
 * become speakers and names for transcript lines. The labelling takes the first model that loads,
 * feeds it the recording chunk by chunk and ends with two seconds of silence; progress, warnings
 * and cancellation go through the job. The line part gives each line a time window, picks the
 * speaker who dominates it, and carries existing names over by vote. Labels count from 0, with −1
 * for nobody.
 */
#include "speakers/relabel/SpeakerLabels.h"

#include "FakeClock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Labels = std::vector<std::int8_t>;
using Kind = SpeakerLabels::Failure::Kind;

// Two slots, 0.1 s frames; a frame belongs to slot k when its samples are k + 1, to nobody
// when they are 0.
class ValueModel : public SpeakerTimelineModel {
public:
    int pushes = 0;
    bool failOnSecond = false;

    int slotCount() const override { return 2; }
    int samplesPerFrame() const override { return 1600; }
    double trailSeconds() const override { return 0; }
    void reset() override { pending_.clear(); }
    // Splits the stream into whole frames of 1600 samples and judges each by its first sample. A
    // rest shorter than a frame stays in pending_ for the next push.
    std::vector<float> process(std::span<const float> samples) override {
        ++pushes;
        // pushes is already counted up, so 2 is the second call. It throws before the samples are
        // stored.
        if (failOnSecond && pushes == 2) {
            throw std::runtime_error("inference failed");
        }
        pending_.insert(pending_.end(), samples.begin(), samples.end());
        std::vector<float> probabilities;
        std::size_t used = 0;
        for (; used + 1600 <= pending_.size(); used += 1600) {
            const float value = pending_[used];
            probabilities.push_back(value == 1 ? 0.9f : 0.1f);
            probabilities.push_back(value == 2 ? 0.9f : 0.1f);
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
        return probabilities;
    }

private:
    std::vector<float> pending_;
};

// A recording played from a list of chunks. It counts how often it is opened and cancelled, and a
// hook lets a test act at a given read.
class ScriptedRecording : public RecordingReader {
public:
    std::optional<double> duration = 3.0;
    std::vector<std::vector<float>> chunks;
    // Index of the read that fails, from 0. Left empty it equals no index, so no read fails.
    std::optional<std::size_t> failingRead;
    std::function<void(std::size_t)> onRead;
    int opens = 0;
    int cancels = 0;

    std::optional<double> probeDuration() override { return duration; }
    std::expected<void, QString> open() override {
        ++opens;
        return {};
    }
    std::expected<std::optional<std::vector<float>>, QString> readChunk() override {
        // Runs before the outcome is decided and also for the read that finds the end, so a hook
        // that moves the clock counts one read more than there are chunks.
        if (onRead) {
            onRead(next_);
        }
        if (failingRead == next_) {
            return std::unexpected(QStringLiteral("undecodable"));
        }
        // The end is a success holding an empty optional, distinct from the error above.
        if (next_ >= chunks.size()) {
            return std::optional<std::vector<float>>();
        }
        // Moves on as soon as a chunk is read, in seconds at 16 kHz, whether or not the caller
        // uses the chunk afterwards.
        position_ += static_cast<double>(chunks[next_].size()) / 16000;
        return chunks[next_++];
    }
    double position() const override { return position_; }
    void cancelReading() override { ++cancels; }

private:
    std::size_t next_ = 0;
    double position_ = 0;
};

// One second of one value.
std::vector<float> second(float value) {
    return std::vector<float>(16000, value);
}

// Collects what one labelling run reports. The callbacks made by job() point back into this
// object, so it must outlive the run.
struct LabellingRun {
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    std::vector<double> reports;
    QStringList warnings;
    std::shared_ptr<CancellationToken> cancel = std::make_shared<CancellationToken>();

    SpeakerLabels::Job job() {
        return {.progress = [this](double fraction) { reports.push_back(fraction); },
                .cancel = cancel,
                .clock = clock,
                .log =
                    [this](pelnor::LogLevel level, std::string_view line) {
                        // Each logged line is checked on arrival: nothing but warnings is expected
                        // from a labelling run.
                        EXPECT_EQ(level, pelnor::LogLevel::Warn);
                        warnings.append(QString::fromUtf8(line));
                    }};
    }
};

// The loader builds a fresh model at each call and copies just failOnSecond, so the push count
// starts at 0 and the model passed in is never fed.
SpeakerLabels::Model modelOf(std::shared_ptr<ValueModel> model) {
    return {QStringLiteral("Sortformer v2.1, 4 speakers"), [model] {
                auto copy = std::make_unique<ValueModel>();
                copy->failOnSecond = model->failOnSecond;
                return copy;
            }};
}

SpeakerLabels::Model failing() {
    return {QStringLiteral("Nemotron-3, 8 speakers"),
            []() -> std::shared_ptr<SpeakerTimelineModel> {
                throw std::runtime_error("model file missing");
            }};
}

TEST(SpeakerLabelsTest, FrameLabels) {
    // The best slot must be above 0.5; exactly 0.5 is nobody.
    EXPECT_EQ(SpeakerLabels::frameLabels(std::vector<float>{0.3f, 0.5f, 0.2f, 0.1f}, 4),
              Labels{-1});
    // Slots 1 and 2 tie at 0.7 and the lower one wins. The fifth value starts an incomplete frame
    // and is left out, although it is the highest.
    EXPECT_EQ(SpeakerLabels::frameLabels(std::vector<float>{0.6f, 0.7f, 0.7f, 0.1f, 0.9f}, 4),
              Labels{1});
}

TEST(SpeakerLabelsTest, DominantSpeaker) {
    const SpeakerLabels labels{.frameSeconds = 0.08, .labels = {-1, 2, 2, 0, 0}};
    // Speakers 2 and 0 have two frames each and the tie goes to 0. Its share is 2 of 5 frames,
    // 0.4, with the silent frame counted in the whole.
    EXPECT_EQ(labels.dominantSpeaker(0, 0.4, 0.3), 0);
    // The share has to exceed the minimum, so 0.4 against 0.4 is not enough.
    EXPECT_EQ(labels.dominantSpeaker(0, 0.4, 0.4), std::nullopt);
    EXPECT_EQ(labels.dominantSpeaker(-5, 0.2, 0.1), 2);  // from frame 0
    EXPECT_EQ(labels.dominantSpeaker(0.17, 99, 0.1), 0); // frames 2 to the last
    // A reversed window has no frames, hence no speaker.
    EXPECT_EQ(labels.dominantSpeaker(0.3, 0.1, 0), std::nullopt);
    EXPECT_EQ(labels.dominantSpeaker(0, 0.05, 0), std::nullopt); // only a silent frame
    // A frame length of 0 gives no speaker, where dividing by it would give no usable frame index.
    EXPECT_EQ((SpeakerLabels{.frameSeconds = 0, .labels = {1}}).dominantSpeaker(0, 1, 0),
              std::nullopt);
}

TEST(SpeakerLabelsTest, MinorSpeakers) {
    SpeakerLabels labels{.frameSeconds = 0.08};
    // 124 frames × 0.08 s are 9.92 s, just under the 10 s minimum; the 125 frames of speaker 2 are
    // exactly 10 s and stay.
    labels.labels.insert(labels.labels.end(), 124, 1);
    labels.labels.insert(labels.labels.end(), 125, 2);
    labels.labels.push_back(-1);
    const auto kept = labels.droppingMinorSpeakers(10);
    // Dropped frames turn into −1 and keep their place, so later frames hold their times: 124 + 1
    // = 125.
    EXPECT_EQ(std::count(kept.labels.begin(), kept.labels.end(), -1), 125);
    EXPECT_EQ(std::count(kept.labels.begin(), kept.labels.end(), 2), 125);
}

TEST(SpeakerLabelsTest, LabelsAWholeRecordingWithTheFirstModelThatLoads) {
    ScriptedRecording recording;
    recording.chunks = {second(1), second(2), second(0)};
    // The clock moves 0.2 s a chunk, so only every other chunk reports.
    LabellingRun run;
    recording.onRead = [&](std::size_t) { run.clock->advance(200ms); };
    // The first model fails to load, which costs a warning and not the run; the second does the
    // work.
    const auto labels = SpeakerLabels::compute(
        recording, {failing(), modelOf(std::make_shared<ValueModel>())}, run.job());
    ASSERT_TRUE(labels) << labels.error().description.toStdString();
    EXPECT_EQ(labels->frameSeconds, 0.1);
    // Ten frames of 0.1 s for each second: value 1 is slot 0, value 2 is slot 1.
    Labels expected(10, 0);
    expected.insert(expected.end(), 10, 1);
    expected.insert(expected.end(), 10 + 20, -1); // the last second and the trailing silence
    EXPECT_EQ(labels->labels, expected);
    EXPECT_EQ(run.warnings, QStringList{"[speaker] Nemotron-3, 8 speakers failed to load: model "
                                        "file missing"});
    // Reports come after the first chunk (1 of 3 s) and the third, 0.4 s later; the second, 0.2 s
    // after the first, is skipped. The last 1.0 marks the end of the run and is sent regardless of
    // the interval.
    ASSERT_EQ(run.reports.size(), 3u);
    EXPECT_NEAR(run.reports[0], 1.0 / 3, 1e-9);
    EXPECT_NEAR(run.reports[1], 1.0, 1e-9);
    EXPECT_EQ(run.reports[2], 1.0);
    // Reading is cancelled once after a success too, as after the failures below.
    EXPECT_EQ(recording.cancels, 1);
}

TEST(SpeakerLabelsTest, WithoutChunksOrDurationOnlyTheEndCounts) {
    ScriptedRecording recording;
    recording.duration = std::nullopt;
    LabellingRun run;
    const auto labels =
        SpeakerLabels::compute(recording, {modelOf(std::make_shared<ValueModel>())}, run.job());
    ASSERT_TRUE(labels);
    // The 20 frames are the two seconds of trailing silence, pushed even when the recording gave
    // no audio.
    EXPECT_EQ(labels->labels, Labels(20, -1));
    // Without a duration there is no fraction to report along the way.
    EXPECT_EQ(run.reports, std::vector<double>{1.0});
}

TEST(SpeakerLabelsTest, Failures) {
    {
        ScriptedRecording recording;
        LabellingRun run;
        const auto none = SpeakerLabels::compute(recording, {}, run.job());
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error().kind, Kind::noModel);
        // Models are settled first: without one the recording is not even opened.
        EXPECT_EQ(recording.opens, 0);
    }
    {
        ScriptedRecording recording;
        LabellingRun run;
        const auto unloaded = SpeakerLabels::compute(recording, {failing(), failing()}, run.job());
        ASSERT_FALSE(unloaded);
        // When no model loads, the exception's text becomes the failure's description, besides the
        // warning logged for each model.
        EXPECT_EQ(unloaded.error(),
                  (SpeakerLabels::Failure{Kind::modelLoad, "model file missing"}));
        EXPECT_EQ(run.warnings.size(), 2);
        EXPECT_EQ(recording.opens, 0);
    }
    {
        ScriptedRecording recording;
        recording.chunks = {second(1), second(1)};
        // The second read fails, after one chunk has been processed.
        recording.failingRead = 1;
        LabellingRun run;
        const auto broken =
            SpeakerLabels::compute(recording, {modelOf(std::make_shared<ValueModel>())}, run.job());
        ASSERT_FALSE(broken);
        EXPECT_EQ(broken.error().kind, Kind::read);
        EXPECT_EQ(recording.cancels, 1);
        // A failed run may have reported some progress but must not have reported completion.
        EXPECT_TRUE(run.reports.empty() || run.reports.back() < 1.0);
    }
    {
        ScriptedRecording recording;
        recording.chunks = {second(1), second(1)};
        auto model = std::make_shared<ValueModel>();
        // Passed on by modelOf to the model it creates, which throws at its second push.
        model->failOnSecond = true;
        LabellingRun run;
        const auto broken = SpeakerLabels::compute(recording, {modelOf(model)}, run.job());
        ASSERT_FALSE(broken);
        EXPECT_EQ(broken.error(), (SpeakerLabels::Failure{Kind::model, "inference failed"}));
        EXPECT_EQ(recording.cancels, 1);
    }
}

TEST(SpeakerLabelsTest, CancellingStopsBeforeTheNextChunkIsPushed) {
    ScriptedRecording recording;
    recording.chunks = {second(1), second(1), second(1)};
    LabellingRun run;
    // Cancels during the second read, whose chunk is still delivered.
    recording.onRead = [&](std::size_t index) {
        if (index == 1) {
            run.cancel->cancel();
        }
    };
    const auto cancelled =
        SpeakerLabels::compute(recording, {modelOf(std::make_shared<ValueModel>())}, run.job());
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, Kind::cancelled);
    EXPECT_EQ(recording.cancels, 1);
    EXPECT_EQ(recording.position(), 2.0); // the second chunk was read but not pushed
    // The clock stands still in this test, so the report after the first chunk needs no time to
    // pass.
    EXPECT_EQ(run.reports, std::vector<double>{1.0 / 3});
}

// The arguments are the line's time t and then its optional start s, so line(58, 50) starts before
// its t.
TranscriptRecord::Line line(double t, std::optional<double> s = std::nullopt,
                            const QString& text = QStringLiteral("x")) {
    return TranscriptRecord::Line{.t = t, .text = text, .s = s};
}

TEST(SpeakerLabelsTest, LineWindows) {
    const std::vector<TranscriptRecord::AudioSpan> identity{{0, 0}};
    using Window = SpeakerLabels::LineWindow;
    TranscriptRecord delivered;
    // Delivered times are taken to lag speech by 1.5 s, so a window ends at t − 1.5. It starts at
    // s − 2 if there is an s, otherwise at the previous line's end but at most 30 s before t and
    // not below 0. So 95 gives 65 to 93.5, 100 gives 93.5 to 98.5, and 58 with start 50 gives 48
    // to 56.5. The last one, 0.7 s long, is wide enough to stay as it is.
    delivered.lines = {line(12), line(95), line(100), line(58, 50), line(10.2, 10.0)};
    EXPECT_EQ(SpeakerLabels::lineWindows(delivered, identity),
              (std::vector<Window>{{0, 10.5, 0, 10.5},
                                   {65, 93.5, 65, 93.5},
                                   {93.5, 98.5, 93.5, 98.5},
                                   {48, 56.5, 48, 56.5},
                                   {8, 8.7, 8, 8.7}}));
    TranscriptRecord spoken = delivered;
    spoken.spokenTimes = true;
    // Spoken times need no shift, so the same line keeps 50 to 58.
    EXPECT_EQ(SpeakerLabels::lineWindows(spoken, identity)[3], (Window{50, 58, 50, 58}));

    // A window under 0.6 s widens by 0.3 s each side; spans map it into the recording.
    TranscriptRecord narrow;
    narrow.spokenTimes = true;
    narrow.lines = {line(10.2, 10.0)};
    const auto widened = SpeakerLabels::lineWindows(narrow, identity)[0];
    EXPECT_DOUBLE_EQ(widened.from, 9.7);
    EXPECT_DOUBLE_EQ(widened.to, 10.5);
    // The span puts time 0 of the transcript at 100 s in the recording, and the widened window
    // moves by that much.
    const auto mapped = SpeakerLabels::lineWindows(narrow, {{0, 100}})[0];
    EXPECT_DOUBLE_EQ(mapped.from, 109.7);
    EXPECT_DOUBLE_EQ(mapped.to, 110.5);

    // Lines delivered together share the window by text length.
    TranscriptRecord together;
    together.spokenTimes = true;
    // Times 0.02 s apart form one group ending at the first line's time, 41. Without a start it
    // reaches back 20 s, to 21.
    together.lines = {line(41, std::nullopt, QString(10, 'a')),
                      line(41.02, std::nullopt, QString(30, 'b')), line(41.04, std::nullopt, "")};
    const auto shares = SpeakerLabels::lineWindows(together, identity);
    for (const auto& share : shares) {
        EXPECT_EQ(share.groupFrom, 21);
        EXPECT_EQ(share.groupTo, 41);
    }
    EXPECT_EQ(shares[0].from, 21);
    // The weights are 10, 30 and 1, since an empty text counts as one character: 41 in all. The
    // first share ends near 25.88 s and the second near 40.51 s.
    EXPECT_NEAR(shares[0].to, 21 + 20.0 * 10 / 41, 1e-9);
    EXPECT_NEAR(shares[1].to, 21 + 20.0 * 40 / 41, 1e-9);
    // Shares join without a gap, and the last one ends exactly at the group's end.
    EXPECT_EQ(shares[1].to, shares[2].from);
    EXPECT_DOUBLE_EQ(shares[2].to, 41);
}

TEST(SpeakerLabelsTest, LineSpeakers) {
    // Speaker 0 for 20 s, speaker 1 for 20 s, speaker 2 for 5 s (too little to count).
    SpeakerLabels labels{.frameSeconds = 0.1};
    labels.labels.insert(labels.labels.end(), 200, 0);
    labels.labels.insert(labels.labels.end(), 200, 1);
    labels.labels.insert(labels.labels.end(), 50, 2);
    TranscriptRecord record;
    record.spokenTimes = true;
    // The windows are 2–10, 25–30, 41–44 and 55–60 s. The third falls on speaker 2, whose 5 s are
    // dropped as minor, and the fourth lies past the 45 s of labels, so both lines get nobody.
    record.lines = {line(10, 2), line(30, 25), line(44, 41), line(60, 55)};
    EXPECT_EQ(labels.lineSpeakers(record, {{0, 0}}),
              (std::vector<std::optional<int>>{0, 1, std::nullopt, std::nullopt}));
}

TEST(SpeakerLabelsTest, SpeakerNames) {
    using Names = std::vector<std::optional<QString>>;
    using LineLabels = std::vector<std::optional<int>>;
    struct Case {
        Names previous;
        LineLabels labels;
        Names expected;
    };
    const std::optional<QString> none;
    for (const auto& [previous, labels, expected] : {
             // The label with more votes gets the name; the other a generic one.
             Case{{"Anna", "Anna", "Anna", none}, {0, 0, 1, 1}, {"Anna", "Anna", "S1", "S1"}},
             // A tie of two names: the one that sorts first, unless taken by more votes.
             Case{{"Bo", "Bo", "Bo", "Al", "Al", "Al"},
                  {0, 0, 0, 0, 0, 0},
                  {"Al", "Al", "Al", "Al", "Al", "Al"}},
             Case{{"Bo", "Bo", "Bo", "Al", "Al", "Al", "Al", "Al", "Al", "Al"},
                  {0, 0, 0, 0, 0, 0, 1, 1, 1, 1},
                  {"Bo", "Bo", "Bo", "Bo", "Bo", "Bo", "Al", "Al", "Al", "Al"}},
             // Names on unlabelled lines stay and are not reused.
             Case{{"S1", "S2", none, none},
                  {std::nullopt, std::nullopt, 3, 5},
                  {"S1", "S2", "S3", "S4"}},
             // Lines past the labels keep their names.
             Case{{none, "S1"}, {2}, {"S2", "S1"}},
             Case{{}, {}, {}},
         }) {
        EXPECT_EQ(SpeakerLabels::speakerNames(previous, labels), expected);
    }
}

} // namespace
} // namespace corvela
