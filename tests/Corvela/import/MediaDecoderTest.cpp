#include "import/MediaDecoder.h"

#include "MediaFiles.h"
#include "languages/L10n.h"

#include <QFile>
#include <QMimeDatabase>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace corvela {
namespace {

using test::MediaFiles;

struct Pass {
    std::vector<float> samples;
    std::vector<std::size_t> blockSizes;
    bool contiguous = true;
    std::optional<MediaDecoder::Failure> failure;
    QStringList log;
};

Pass decodeAll(MediaDecoder& decoder, QStringList* log = nullptr) {
    Pass pass;
    while (true) {
        auto block = decoder.readChunk();
        if (!block) {
            pass.failure = block.error();
            break;
        }
        if (!*block) {
            break;
        }
        const auto& samples = (*block)->buffer->samples;
        if (std::abs((*block)->start - static_cast<double>(pass.samples.size()) / 16000) > 1e-9) {
            pass.contiguous = false;
        }
        EXPECT_EQ((*block)->buffer->sampleRate, 16000);
        EXPECT_EQ((*block)->buffer->channels, 1u);
        pass.blockSizes.push_back(samples.size());
        pass.samples.insert(pass.samples.end(), samples.begin(), samples.end());
    }
    if (log) {
        pass.log = *log;
    }
    return pass;
}

// Keeps the decoder's log lines in `log`; each must come at level Info, as the import's log
// has always written them.
pelnor::LogSink collectInto(QStringList& log) {
    return [&log](pelnor::LogLevel level, std::string_view line) {
        const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        EXPECT_EQ(level, pelnor::LogLevel::Info) << text.toStdString();
        log << text;
    };
}

// The first sample whose level passes 0.1, in seconds.
double firstSound(const std::vector<float>& samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.1f) {
            return static_cast<double>(i) / 16000;
        }
    }
    return -1;
}

class MediaDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLang("en"); }
    MediaFiles files;
};

TEST_F(MediaDecoderTest, DecodesEveryContainerTo16kMonoOnTheFilesTimeline) {
    struct Case {
        QString name;
        int rate;
        int channels;
        QString description;
    };
    const std::vector<Case> cases = {
        {"tone.wav", 16000, 1, "pcm_s16le 16000 Hz 1 ch"},
        {"tone.m4a", 44100, 2, "aac 44100 Hz 2 ch"},
        {"tone.mp3", 48000, 2, "mp3 48000 Hz 2 ch"},
        {"tone.flac", 22050, 1, "flac 22050 Hz 1 ch"},
        {"tone.ogg", 48000, 1, "vorbis 48000 Hz 1 ch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // 1.5 s of silence, 0.5 s of tone, silence up to 4.3 s: the tone must stay at 1.5 s
        // through decoding, down-mixing and resampling.
        const QString path = files.toneAt(c.name, 1.5, 0.5, 4.3, c.rate, c.channels);
        ASSERT_FALSE(path.isEmpty()) << files.error().toStdString();
        auto info = MediaDecoder::probe(path);
        ASSERT_TRUE(info);
        EXPECT_NEAR(info->duration, 4.3, 0.1);
        EXPECT_TRUE(info->hasAudio);
        EXPECT_FALSE(info->hasVideo);
        EXPECT_TRUE(info->created) << "the file's own birth time stands in for a missing tag";

        auto decoder = MediaDecoder::open(path);
        ASSERT_TRUE(decoder) << decoder.error().description().text().toStdString();
        EXPECT_EQ((*decoder)->descriptions().value(0), c.description);
        const Pass pass = decodeAll(**decoder);
        ASSERT_FALSE(pass.failure);
        EXPECT_TRUE(pass.contiguous);
        ASSERT_FALSE(pass.blockSizes.empty());
        for (std::size_t i = 0; i + 1 < pass.blockSizes.size(); ++i) {
            ASSERT_EQ(pass.blockSizes[i], MediaDecoder::kBlockSamples) << "block " << i;
        }
        EXPECT_LE(pass.blockSizes.back(), MediaDecoder::kBlockSamples);
        EXPECT_LT(pass.blockSizes.back(), MediaDecoder::kBlockSamples)
            << "4.3 s is no whole number of blocks: the last one is short";
        EXPECT_NEAR(static_cast<double>(pass.samples.size()) / 16000, 4.3, 0.06);
        EXPECT_NEAR(firstSound(pass.samples), 1.5, 0.03);
        EXPECT_NEAR((*decoder)->position(), static_cast<double>(pass.samples.size()) / 16000, 1e-9);
        EXPECT_EQ((*decoder)->skippedSeconds(), 0);
        EXPECT_FALSE((*decoder)->endedEarly());
        EXPECT_TRUE((*decoder)->reportText().isEmpty());
        auto end = (*decoder)->readChunk();
        ASSERT_TRUE(end);
        EXPECT_FALSE(*end) << "nothing after the end";
    }
}

TEST_F(MediaDecoderTest, ReadsTheAudioOfAMovie) {
    const QString tone = files.toneAt("tone.wav", 0.8, 0.4, 3.0, 16000, 1);
    const QString path = files.movie("clip.mp4", tone);
    ASSERT_FALSE(path.isEmpty()) << files.error().toStdString();
    auto info = MediaDecoder::probe(path);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->hasAudio);
    EXPECT_TRUE(info->hasVideo);
    auto decoder = MediaDecoder::open(path);
    ASSERT_TRUE(decoder);
    EXPECT_EQ((*decoder)->descriptions(), QStringList{"aac 48000 Hz 2 ch"});
    const Pass pass = decodeAll(**decoder);
    ASSERT_FALSE(pass.failure);
    EXPECT_NEAR(static_cast<double>(pass.samples.size()) / 16000, 3.0, 0.1);
    EXPECT_NEAR(firstSound(pass.samples), 0.8, 0.03);
}

TEST_F(MediaDecoderTest, FilesWithoutUsableAudioFailWithTheirTexts) {
    const QString video = files.silentMovie("pictures.mp4", 2);
    ASSERT_FALSE(video.isEmpty()) << files.error().toStdString();
    auto info = MediaDecoder::probe(video);
    ASSERT_TRUE(info) << "a probe reports a missing audio track instead of failing";
    EXPECT_FALSE(info->hasAudio);
    EXPECT_TRUE(info->hasVideo);
    auto opened = MediaDecoder::open(video);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), MediaDecoder::Failure::noAudioTrack());
    EXPECT_EQ(opened.error().description().text(), "the file has no audio track");

    QByteArray noise(64 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 7919 + i / 13) % 251);
    }
    const std::vector<QString> unreadable = {
        files.raw("empty.m4a", {}),
        files.raw("broken.m4a", noise),
        files.raw("minutes.docx", "These are the minutes of the meeting, not a recording.\n"),
    };
    for (const QString& path : unreadable) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_FALSE(path.isEmpty());
        auto probed = MediaDecoder::probe(path);
        ASSERT_FALSE(probed);
        EXPECT_EQ(probed.error().kind, MediaDecoder::Failure::Kind::cannotRead);
        EXPECT_TRUE(probed.error().description().text().startsWith("cannot decode the file: "))
            << probed.error().description().text().toStdString();
        EXPECT_FALSE(MediaDecoder::open(path));
    }
    L10n::setLang("zh");
    EXPECT_EQ(MediaDecoder::Failure::cannotRead("x").description().text(), "无法解码这个文件：x");
}

// The first 0.1 s window after `from` seconds whose level stays below 0.01, in seconds.
double firstQuiet(const std::vector<float>& samples, double from) {
    for (std::size_t at = static_cast<std::size_t>(from * 16000); at + 1600 < samples.size();
         at += 80) {
        if (std::all_of(samples.begin() + static_cast<long>(at),
                        samples.begin() + static_cast<long>(at + 1600),
                        [](float s) { return std::abs(s) < 0.01f; })) {
            return static_cast<double>(at) / 16000;
        }
    }
    return -1;
}

TEST_F(MediaDecoderTest, DamagedStretchesKeepTheTimeline) {
    // A steady tone codes into packets of one size, so the damaged bytes below are the
    // audio from about 2 s to 4 s; the silent hole at 7 s must stay at 7 s.
    const QString tone = files.toneAt("tone.wav", 7.0, 0.5, 10.0, 44100, 2, true);
    const QString path = files.encoded("damaged.m4a", tone, 44100, 2);
    ASSERT_FALSE(path.isEmpty()) << files.error().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype from = bytes.size() * 2 / 10;
    for (qsizetype i = from; i < from + bytes.size() / 5; ++i) {
        bytes[i] = static_cast<char>(0xA5 ^ (i & 0x3C));
    }
    file.seek(0);
    file.write(bytes);
    file.close();
    QStringList log;
    auto decoder = MediaDecoder::open(path, collectInto(log));
    ASSERT_TRUE(decoder);
    const Pass pass = decodeAll(**decoder);
    ASSERT_FALSE(pass.failure);
    const std::string lines = log.join('\n').toStdString();
    EXPECT_NEAR(static_cast<double>(pass.samples.size()) / 16000, 10.0, 0.1) << lines;
    EXPECT_NEAR(firstQuiet(pass.samples, 5.0), 7.0, 0.05) << lines;
    EXPECT_GT((*decoder)->skippedSeconds(), 0.5) << lines;
    EXPECT_FALSE((*decoder)->endedEarly());
    EXPECT_TRUE((*decoder)->reportText().text().endsWith(
        "s of audio could not be decoded and were skipped (the timeline is unaffected)"));
    ASSERT_FALSE(log.isEmpty());
    for (const QString& line : log) {
        EXPECT_TRUE(line.startsWith("[import] cannot decode at ")) << line.toStdString();
    }
}

// A WAV header of 107 channels in blocks of 2 bytes (the fuzz target's file claims about
// 1 GHz too, which is refused now; here it says 48 kHz): every reopen decodes a sliver of audio
// and stops again. Counted as progress, each stop was reopened without end; now the skip
// ladder steps over the place and the pass ends.
TEST_F(MediaDecoderTest, AReaderThatStopsAfterEverySliverEndsThePass) {
    QFile found(PELNOR_MEDIA_CORPUS "/stops-after-every-sliver.wav");
    ASSERT_TRUE(found.open(QIODevice::ReadOnly));
    QByteArray bytes = found.readAll();
    const QByteArray rate = QByteArray::fromHex("80bb0000"); // 48000, little-endian
    bytes.replace(24, 4, rate);
    QStringList log;
    auto decoder = MediaDecoder::open(files.raw("sliver.wav", bytes), collectInto(log));
    ASSERT_TRUE(decoder) << decoder.error().description().text().toStdString();
    const Pass pass = decodeAll(**decoder);
    const std::string lines = log.join('\n').toStdString();
    EXPECT_LE((*decoder)->recoveries(), MediaDecoder::kSkipSteps + 2) << lines;
    EXPECT_FALSE(pass.failure) << lines;
    EXPECT_GT((*decoder)->skippedSeconds(), 0) << lines;
    EXPECT_FALSE(MediaDecoder::open(PELNOR_MEDIA_CORPUS "/stops-after-every-sliver.wav"));
}

TEST_F(MediaDecoderTest, ACutOffFileEndsEarlyWithWhatItHolds) {
    const QString tone = files.toneAt("tone.wav", 1.0, 0.5, 8.0, 44100, 1);
    const QString path = files.encoded("cut.mp3", tone, 44100, 1);
    ASSERT_FALSE(path.isEmpty()) << files.error().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();
    auto info = MediaDecoder::probe(path);
    ASSERT_TRUE(info);
    QStringList log;
    auto decoder = MediaDecoder::open(path, collectInto(log));
    ASSERT_TRUE(decoder) << decoder.error().description().text().toStdString();
    const Pass pass = decodeAll(**decoder);
    ASSERT_FALSE(pass.failure);
    EXPECT_NEAR(firstSound(pass.samples), 1.0, 0.03);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("[import] the audio ends at 4.0s of 8.0s"))
        << log[0].toStdString();
    EXPECT_NEAR(info->duration, 8.0, 0.1) << "the header still gives the whole length";
    EXPECT_NEAR(static_cast<double>(pass.samples.size()) / 16000, 4.0, 0.3);
    EXPECT_TRUE((*decoder)->endedEarly());
    EXPECT_EQ((*decoder)->reportText().text(),
              "The system could not decode the file from 0:04 on; only the part before it was "
              "processed");
}

// Timestamps that jump ahead. A short jump is audio that went missing: silence on the
// timeline, up to the file's length. A jump longer than any stretch of dropped packets, or
// jumps that would make the file more silence than audio, are damage, and the file's length
// is no bound (it comes from the same timestamps: a one-day jump decoded to a day of
// silence): the pass ends there, keeping what was decoded, and says so.
TEST_F(MediaDecoderTest, ATimestampJumpIsSilenceOnlyWhileItCanBeMissingAudio) {
    struct Case {
        const char* name;
        double seconds;       // of tone in the file
        double jumpSeconds;   // after each second of it
        double headerSeconds; // the length the header claims; 0 leaves it as written
        double length;        // of the decoded audio
        double secondTone;    // where the audio after the first jump starts; 0 for none
        const char* jumpLine; // the log line of a jump taken for damage
    };
    const Case cases[] = {
        {"a short jump", 2, 20, 0, 22, 21, nullptr},
        {"a short jump past the file's length", 2, 20, 2.5, 3.5, 2.5, nullptr},
        {"a jump of two minutes", 2, 120, 0, 1, 0, "from 1.0s to 121.0s"},
        {"a jump of a day", 2, 86400, 0, 1, 0, "from 1.0s to 86401.0s"},
        {"jumps adding up to more silence than audio", 4, 30, 0, 32, 31, "from 32.0s to 62.0s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("jump-%1-%2.mka").arg(c.jumpSeconds).arg(c.seconds);
        QString path = files.withJumps(name, c.seconds, 1, c.jumpSeconds);
        ASSERT_FALSE(path.isEmpty()) << files.error().toStdString();
        if (c.headerSeconds > 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QByteArray bytes = file.readAll();
            // The segment's duration element: its id, an 8-byte size and the big-endian
            // double of milliseconds.
            const qsizetype element = bytes.indexOf(QByteArray::fromHex("448988"));
            ASSERT_GE(element, 0);
            const auto bits = std::bit_cast<std::uint64_t>(c.headerSeconds * 1000);
            for (int i = 0; i < 8; ++i) {
                bytes[element + 3 + i] = static_cast<char>(bits >> (56 - 8 * i));
            }
            path = files.raw("header-" + name, bytes);
        }
        QStringList log;
        auto decoder = MediaDecoder::open(path, collectInto(log));
        ASSERT_TRUE(decoder) << decoder.error().description().text().toStdString();
        const Pass pass = decodeAll(**decoder);
        const std::string lines = log.join('\n').toStdString();
        ASSERT_FALSE(pass.failure);
        EXPECT_TRUE(pass.contiguous);
        for (const std::size_t size : pass.blockSizes) {
            ASSERT_LE(size, MediaDecoder::kBlockSamples);
        }
        EXPECT_NEAR(static_cast<double>(pass.samples.size()) / 16000, c.length, 0.1) << lines;
        if (c.secondTone > 0) {
            const std::vector<float> afterFirst(pass.samples.begin() + 16000 + 800,
                                                pass.samples.end());
            EXPECT_NEAR(firstSound(afterFirst) + 1.05, c.secondTone, 0.03) << lines;
        }
        EXPECT_EQ((*decoder)->endedEarly(), c.jumpLine != nullptr) << lines;
        if (c.jumpLine) {
            EXPECT_TRUE(log.contains(QStringLiteral("[import] the timestamps jump %1: the file is "
                                                    "damaged there; keeping what was read")
                                         .arg(c.jumpLine)))
                << lines;
            EXPECT_EQ((*decoder)->reportText().text(),
                      QStringLiteral("The system could not decode the file from %1 on; only the "
                                     "part before it was processed")
                          .arg(MediaDecoder::clockText(c.length)));
        }
    }
}

// A header's sample rate is believed only within what audio uses: at 1 Hz each 4 KB packet
// of an AIFF was resampled into an hour of samples (a 4 KB file took minutes and gigabytes).
TEST_F(MediaDecoderTest, AbsurdSampleRatesAreRefused) {
    constexpr int kFrames = 4096;
    for (const int rate : {1, 999, 1000, 8000, 768001}) {
        SCOPED_TRACE(rate);
        const QString path = files.aiff(QStringLiteral("rate-%1.aiff").arg(rate), rate, kFrames);
        ASSERT_FALSE(path.isEmpty()) << files.error().toStdString();
        auto decoder = MediaDecoder::open(path);
        if (rate < MediaDecoder::kMinSampleRate || rate > MediaDecoder::kMaxSampleRate) {
            ASSERT_FALSE(decoder);
            EXPECT_EQ(decoder.error().kind, MediaDecoder::Failure::Kind::cannotRead);
            EXPECT_TRUE(decoder.error().description().text().startsWith(
                QStringLiteral("cannot decode the file: the sample rate of %1 Hz is not an audio "
                               "rate [")
                    .arg(rate)))
                << decoder.error().description().text().toStdString();
            continue;
        }
        ASSERT_TRUE(decoder) << decoder.error().description().text().toStdString();
        const Pass pass = decodeAll(**decoder);
        ASSERT_FALSE(pass.failure);
        EXPECT_TRUE(pass.contiguous);
        // The resampler keeps its last few input samples back at the end.
        EXPECT_NEAR(static_cast<double>(pass.samples.size()) / 16000,
                    static_cast<double>(kFrames) / rate, 0.02);
        EXPECT_GT(*std::ranges::max_element(pass.samples), 0.3f);
    }
}

TEST(MediaDecoderReport, NamesTheEarlyEndOrTheSkippedSeconds) {
    L10n::setLang("en");
    EXPECT_EQ(MediaDecoder::reportText(true, 3725.4, 0.3).text(),
              "The system could not decode the file from 1:02:05 on; only the part before it was "
              "processed");
    EXPECT_EQ(MediaDecoder::reportText(true, 75, 0).text(),
              "The system could not decode the file from 1:15 on; only the part before it was "
              "processed");
    EXPECT_EQ(MediaDecoder::reportText(false, 75, 0.05 + 0.1).text(),
              "0.2 s of audio could not be decoded and were skipped (the timeline is unaffected)");
    EXPECT_EQ(MediaDecoder::reportText(false, 75, 0).text(), "");
    L10n::setLang("zh");
    EXPECT_EQ(MediaDecoder::reportText(false, 1, 2.5).text(),
              "有 2.5 秒音频系统无法解码，已跳过（时间轴不受影响）");

    const std::vector<std::pair<double, QString>> clocks = {{-3, "0:00"},      {0.4, "0:00"},
                                                            {59.6, "1:00"},    {3599.4, "59:59"},
                                                            {3600, "1:00:00"}, {36125, "10:02:05"}};
    for (const auto& [seconds, text] : clocks) {
        EXPECT_EQ(MediaDecoder::clockText(seconds), text) << seconds;
    }
}

TEST_F(MediaDecoderTest, AcceptsMediaByExtensionOrContent) {
    const QString tone = files.toneAt("tone.wav", 0.1, 0.1, 0.5, 16000, 1);
    ASSERT_FALSE(tone.isEmpty());
    ASSERT_TRUE(QFile::copy(tone, files.folder() + "/recording.bin"));
    EXPECT_TRUE(MediaDecoder::accepts(tone));
    EXPECT_TRUE(MediaDecoder::accepts(files.folder() + "/recording.bin"))
        << "a WAV without its extension is known by its content";
    EXPECT_TRUE(MediaDecoder::accepts(files.folder() + "/missing.MP4"));
    EXPECT_FALSE(MediaDecoder::accepts(files.raw("notes.md", "# Notes\n\nnothing to hear\n")));
    EXPECT_FALSE(MediaDecoder::accepts(files.raw("nothing.bin", {})));
}

// A picker that filters by media type shows the files the import takes: every named type is
// one the system's media database knows with those extensions, the two generic kinds cover
// the named ones of their kind, and every extension is accepted in any case.
TEST_F(MediaDecoderTest, TheImportableTypesAreKnownMediaTypesWithAcceptedExtensions) {
    const auto& types = MediaDecoder::importableTypes();
    ASSERT_GE(types.size(), 2u);
    ASSERT_EQ(types[0].mimeType, "audio/*");
    ASSERT_EQ(types[1].mimeType, "video/*");
    const QMimeDatabase database;
    for (const auto& type : types) {
        SCOPED_TRACE(type.mimeType.toStdString());
        EXPECT_FALSE(type.suffixes.isEmpty());
        for (const QString& suffix : type.suffixes) {
            EXPECT_TRUE(MediaDecoder::accepts(files.folder() + "/recording." + suffix.toUpper()))
                << suffix.toStdString();
        }
        if (type.mimeType.endsWith("/*")) {
            continue;
        }
        const QMimeType known = database.mimeTypeForName(type.mimeType);
        ASSERT_TRUE(known.isValid());
        const QString generic = type.mimeType.startsWith("video/") ? "video/*" : "audio/*";
        const auto kind =
            std::ranges::find(types, generic, &MediaDecoder::ImportableType::mimeType);
        for (const QString& suffix : type.suffixes) {
            EXPECT_TRUE(known.suffixes().contains(suffix)) << suffix.toStdString();
            EXPECT_TRUE(kind->suffixes.contains(suffix)) << suffix.toStdString();
        }
    }
}

} // namespace
} // namespace corvela
