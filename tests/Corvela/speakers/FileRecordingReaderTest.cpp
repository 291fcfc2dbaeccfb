/*
 * Reads audio files through FileRecordingReader, first directly and then as the source for
 * SpeakerLabels::compute. The tests write their own WAV files at different sample rates, with a
 * tone followed by silence where speaker labels are wanted, so the expected speaker for each
 * stretch is known. The reader hands out 16 kHz chunks, the label computation passes them to a
 * model, and the resulting frames are queried by time. Some tolerance is left for resampling at
 * the edges.
 */
#include "speakers/relabel/FileRecordingReader.h"
#include "speakers/relabel/SpeakerLabels.h"

#include "TestModels.h"
#include "hub/audio/AudioWAV.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace corvela {
namespace {

// A 440 Hz tone, silent from `quietFrom` seconds on.
void writeWav(const std::filesystem::path& path, double rate, double seconds,
              double quietFrom = 1e9) {
    // The length is rate times seconds: 48000 for 2.5 s gives 120,000 samples. The default
    // quietFrom lies far beyond these files' ends, so without it the tone never stops.
    std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[i] = t < quietFrom ? 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * t)) : 0;
    }
    const auto bytes = pelnor::speech::AudioWAV::data(samples, rate, false);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when a reader opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(FileRecordingReaderTest, ReadsAFileAs16kHzChunks) {
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath("meeting.wav").toStdString();
    writeWav(file, 48000, 2.5);

    FileRecordingReader reader(file);
    ASSERT_TRUE(reader.probeDuration());
    // The duration is available before the file is opened for reading.
    EXPECT_DOUBLE_EQ(*reader.probeDuration(), 2.5);
    ASSERT_TRUE(reader.open());
    std::size_t total = 0;
    float loudest = 0;
    int chunks = 0;
    while (true) {
        auto chunk = reader.readChunk();
        // The result has two levels: the outer one is false on a read error, and a good result
        // with nothing inside marks the end of the file.
        ASSERT_TRUE(chunk);
        if (!*chunk) {
            break;
        }
        ++chunks;
        total += (*chunk)->size();
        for (float sample : **chunk) {
            loudest = std::max(loudest, std::abs(sample));
        }
    }
    EXPECT_GE(chunks, 3);
    // 2.5 s at 16 kHz is 40,000 samples, with 64 allowed for what the resampler adds or loses.
    EXPECT_NEAR(static_cast<double>(total), 40000, 64);
    // The position counts the samples handed out, not the position in the source file: 40,000 of
    // them are 2.5 s.
    EXPECT_DOUBLE_EQ(reader.position(), static_cast<double>(total) / 16000);
    EXPECT_NEAR(loudest, 0.5f, 0.02f);
    reader.cancelReading();
    // Reading after cancelReading is not an error: the outer result still holds, with nothing
    // inside.
    EXPECT_FALSE(*reader.readChunk());
}

// One slot, 0.1 s frames: the slot speaks in a frame with sound.
class LoudnessModel : public SpeakerTimelineModel {
public:
    int slotCount() const override { return 1; }
    int samplesPerFrame() const override { return 1600; }
    double trailSeconds() const override { return 0; }
    // Drops the samples left over from an unfinished frame, which would otherwise shift the frames
    // of the next stream.
    void reset() override { pending_.clear(); }
    // Chunks need not end on a frame boundary. Whole frames of 1600 samples give one value each
    // and the rest waits for the next call: 4000 samples give 2 values and leave 800.
    std::vector<float> process(std::span<const float> samples) override {
        pending_.insert(pending_.end(), samples.begin(), samples.end());
        std::vector<float> probabilities;
        std::size_t used = 0;
        for (; used + 1600 <= pending_.size(); used += 1600) {
            float peak = 0;
            for (std::size_t i = used; i < used + 1600; ++i) {
                peak = std::max(peak, std::abs(pending_[i]));
            }
            // The tone peaks near 0.5, well above this limit, and silence stays below it.
            probabilities.push_back(peak > 0.1f ? 1.0f : 0.0f);
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
        return probabilities;
    }

private:
    std::vector<float> pending_;
};

TEST(FileRecordingReaderTest, LabelsARecordingFile) {
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath("meeting.wav").toStdString();
    // 44.1 kHz is not a whole multiple of 16 kHz, so the resampler cannot simply keep every nth
    // sample.
    writeWav(file, 44100, 4.0, 2.0);
    FileRecordingReader reader(file);
    std::vector<double> reports;
    const auto labels = SpeakerLabels::compute(
        reader, {{"loudness", [] { return std::make_shared<LoudnessModel>(); }}},
        {.progress = [&](double fraction) { reports.push_back(fraction); }});
    ASSERT_TRUE(labels);
    // 4 s and the 2 s of trailing silence, give or take the resampler's last frame.
    EXPECT_NEAR(static_cast<double>(labels->labels.size()), 60, 1);
    // The queries stop 0.1 s, one frame, short of the change at 2 s, where a frame may hold both
    // tone and silence.
    EXPECT_EQ(labels->dominantSpeaker(0, 1.9, 1), 0);
    EXPECT_EQ(labels->dominantSpeaker(2.1, 6, 0.1), std::nullopt);
    ASSERT_FALSE(reports.empty());
    // Progress must end at exactly 1.
    EXPECT_EQ(reports.back(), 1.0);
}

TEST(FileRecordingReaderTest, LabelsARecordingWithTheFirstDiarizerModelThatLoads) {
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath("meeting.wav").toStdString();
    writeWav(file, 16000, 6.0, 3.0);
    FileRecordingReader reader(file);
    QStringList warnings;
    // The candidates are tried in order. The first points to a path that does not exist, which
    // costs one warning, and the second is loaded in its place.
    const auto labels = SpeakerLabels::compute(
        reader,
        SpeakerLabels::timelineModels({pelnor::speech::SpeakerDiarizerModel::nemotron(
                                           folder.filePath("no-such-model").toStdString()),
                                       pelnor::speech::SpeakerDiarizerModel::sortformer(
                                           pelnor::test::test_model("sortformer-tiny.onnx"))},
                                      true),
        {.log = [&](pelnor::LogLevel level, std::string_view line) {
            EXPECT_EQ(level, pelnor::LogLevel::Warn);
            warnings.append(QString::fromUtf8(line));
        }});
    ASSERT_TRUE(labels) << labels.error().description.toStdString();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("[speaker] Nemotron-3, 8 speakers failed to load: "));
    // The frame length comes from the model that loaded: 0.08 s is 1280 samples at 16 kHz.
    EXPECT_DOUBLE_EQ(labels->frameSeconds, 0.08);
    EXPECT_EQ(labels->dominantSpeaker(0.5, 2.5, 1), 0);
    EXPECT_EQ(labels->dominantSpeaker(3.5, 5.5, 0.1), std::nullopt);
}

TEST(FileRecordingReaderTest, AFileThatIsNotAudioCannotBeOpened) {
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath("notes.wav").toStdString();
    // The name ends in .wav, so the refusal has to come from the content.
    std::ofstream(file) << "not audio at all";
    FileRecordingReader reader(file);
    EXPECT_EQ(reader.probeDuration(), std::nullopt);
    EXPECT_FALSE(reader.open());
    // Creating a reader for a missing file is allowed; the failure shows when it is opened.
    FileRecordingReader missing(folder.filePath("gone.m4a").toStdString());
    EXPECT_FALSE(missing.open());
}

} // namespace
} // namespace corvela
