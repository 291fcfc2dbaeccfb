/*
 * Checks how audio is opened as a source of random access float samples, from memory or from disk.
 * A 16-bit mono WAV file already at the wanted rate is mapped where it lies, and other input is
 * converted into a temporary file of raw floats that the source then reads. That file stays until
 * removeTemporaryFile is called. The fixture points TMPDIR into a directory of its own, so a test
 * can count what was left behind.
 */
#include "hub/audio/ArrayAudioSampleSource.h"
#include "hub/audio/AudioSourceError.h"
#include "hub/audio/AudioSourceFactory.h"

#include "CapturedLog.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pelnor::speech {
namespace {

namespace fs = std::filesystem;
using pelnor::test::TempDir;

class SampleSources : public testing::Test {
protected:
    // The members are built before this body runs, so the factory already exists when TMPDIR
    // changes: the new directory counts only if it is looked up when a source is made.
    SampleSources() {
        env.set("TMPDIR", (dir / "tmp").string());
        fs::create_directories(dir / "tmp");
    }

    std::size_t temporaryFiles() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir / "tmp"), fs::directory_iterator()));
    }

    // Members are destroyed in reverse order, so the environment guard outlives the directory that
    // TMPDIR names.
    test::ScopedEnv env;
    TempDir dir;
    AudioSourceFactory factory;
    test::CapturedLog log;
};

TEST(ArraySampleSource, CopiesAreClippedToTheSource) {
    ArrayAudioSampleSource source(std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    std::vector<float> out(10, -1);
    // A negative start is moved to 0 without shortening the count: all 10 samples are copied, from
    // index 0 to 9, rather than the 5 that overlap the range.
    EXPECT_EQ(source.copySamples(out.data(), -5, 10), 10);
    EXPECT_EQ(out[9], 9.0f);
    EXPECT_EQ(source.copySamples(out.data(), 12, 5), 0);
    // Only 12 - 10 = 2 samples remain, and the return value is how a caller learns of the short
    // copy.
    EXPECT_EQ(source.copySamples(out.data(), 10, 5), 2);
    EXPECT_EQ(out[1], 11.0f);
    EXPECT_EQ(source.copySamples(out.data(), 0, 0), 0);
}

TEST_F(SampleSources, ASuitableWavFileIsMappedWhereItLies) {
    // The upper-case extension must still count as a WAV file.
    auto file = dir.write("speech.WAV", test::wavImage({-32768, 16384, 0, 100}, 1, 16000));
    auto made = factory.makeDiskBackedSource(file, 16000, ResamplerQuality::balanced);
    EXPECT_EQ(made.source.encoding().kind, DiskBackedAudioSampleSource::Encoding::Kind::pcm16);
    EXPECT_EQ(made.source.sampleCount(), 4);
    EXPECT_EQ(made.source.temporaryFile(), std::nullopt);
    std::vector<float> out(4);
    EXPECT_EQ(made.source.copySamples(out.data(), 0, 4), 4);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 0.5f);
    EXPECT_TRUE(log.has(AppLoggerLevel::debug, "Mapped PCM wav in place: 4 samples"));
    EXPECT_EQ(temporaryFiles(), 0u);

    // The same bytes under another name are converted, to the same values.
    fs::copy_file(file, dir / "speech.raw16");
    auto converted =
        factory.makeDiskBackedSource(dir / "speech.raw16", 16000, ResamplerQuality::balanced);
    EXPECT_EQ(converted.source.encoding().kind,
              DiskBackedAudioSampleSource::Encoding::Kind::float32);
    std::vector<float> again(4);
    EXPECT_EQ(converted.source.copySamples(again.data(), 0, 4), 4);
    EXPECT_EQ(again, out);
    converted.source.removeTemporaryFile();
}

TEST_F(SampleSources, OtherLayoutsGoThroughATemporaryFile) {
    // Each entry breaks one condition for mapping: two channels, eight bits, or another rate. The
    // last gives about 4410 * 16000 / 44100 = 1600 samples, so all three pass the lower bound of
    // 1000.
    std::vector<std::int16_t> stereo(2 * 4410, 1000);
    for (const auto& [name, image] : std::vector<std::pair<std::string, std::string>>{
             {"stereo.wav", test::wavImage(stereo, 2, 16000)},
             {"eight.wav", test::wavImage(std::vector<std::int16_t>(1600, 256 * 10), 1, 16000, 8)},
             {"rate.wav", test::wavImage(std::vector<std::int16_t>(4410, 1000), 1, 44100)}}) {
        auto made =
            factory.makeDiskBackedSource(dir.write(name, image), 16000, ResamplerQuality::balanced);
        ASSERT_TRUE(made.source.temporaryFile()) << name;
        auto temporary = *made.source.temporaryFile();
        EXPECT_TRUE(temporary.filename().string().starts_with("sonvera-streaming-")) << name;
        EXPECT_EQ(temporary.extension(), ".raw");
        struct stat info{};
        ASSERT_EQ(stat(temporary.c_str(), &info), 0);
        // Only the owner may read or write the converted audio.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // Four bytes for each sample and nothing else: the file has no header.
        EXPECT_EQ(made.source.sampleCount() * 4,
                  static_cast<std::int64_t>(fs::file_size(temporary)));
        EXPECT_GT(made.source.sampleCount(), 1000) << name;
        made.source.removeTemporaryFile();
        EXPECT_FALSE(fs::exists(temporary));
        // Removal is not repeatable: a second call finds no file and throws, so a caller must
        // remove it once.
        EXPECT_THROW(made.source.removeTemporaryFile(), fs::filesystem_error);
    }
}

TEST_F(SampleSources, AFileEndingInsideItsDataGivesTheSamplesPresent) {
    auto file = dir.write("cut.wav", test::wavImage({1, 2, 3}, 1, 16000, 16, 1000));
    auto made = factory.makeDiskBackedSource(file, 16000, ResamplerQuality::balanced);
    EXPECT_EQ(made.source.encoding().kind, DiskBackedAudioSampleSource::Encoding::Kind::pcm16);
    // The count comes from the six bytes present, two for each sample, and the short file is still
    // mapped instead of being converted.
    EXPECT_EQ(made.source.sampleCount(), 3);
}

TEST_F(SampleSources, AnUnreadableFileFailsWithoutLeavingATemporaryFile) {
    try {
        (void)factory.makeDiskBackedSource(dir.write("notes.txt", "no audio here"), 16000,
                                           ResamplerQuality::balanced);
        FAIL();
    } catch (const AudioSourceError& e) {
        // Only the fixed start of the message is compared, as the rest depends on the cause.
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "Processing failed: Streaming audio source creation failed: "));
    }
    // A failed conversion returns no source to clean up through, so the factory itself must leave
    // nothing behind.
    EXPECT_EQ(temporaryFiles(), 0u);
    EXPECT_TRUE(log.has(AppLoggerLevel::error, "Streaming audio source creation failed: "));
}

} // namespace
} // namespace pelnor::speech
