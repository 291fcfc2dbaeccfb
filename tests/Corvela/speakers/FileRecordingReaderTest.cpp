#include "speakers/FileRecordingReader.h"

#include "hub/AudioWAV.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace corvela {
namespace {

void writeWav(const std::filesystem::path& path, double rate, double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * i / rate));
    }
    const auto bytes = pelnor::speech::AudioWAV::data(samples, rate, false);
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
    EXPECT_DOUBLE_EQ(*reader.probeDuration(), 2.5);
    ASSERT_TRUE(reader.open());
    std::size_t total = 0;
    float loudest = 0;
    int chunks = 0;
    while (true) {
        auto chunk = reader.readChunk();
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
    EXPECT_NEAR(static_cast<double>(total), 40000, 64);
    EXPECT_DOUBLE_EQ(reader.position(), static_cast<double>(total) / 16000);
    EXPECT_NEAR(loudest, 0.5f, 0.02f);
    reader.cancelReading();
    EXPECT_FALSE(*reader.readChunk());
}

TEST(FileRecordingReaderTest, AFileThatIsNotAudioCannotBeOpened) {
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath("notes.wav").toStdString();
    std::ofstream(file) << "not audio at all";
    FileRecordingReader reader(file);
    EXPECT_EQ(reader.probeDuration(), std::nullopt);
    EXPECT_FALSE(reader.open());
    FileRecordingReader missing(folder.filePath("gone.m4a").toStdString());
    EXPECT_FALSE(missing.open());
}

} // namespace
} // namespace corvela
