#include "import/Mp4EditLists.h"

#include "MediaFiles.h"
#include "import/MediaDecoder.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace corvela {
namespace {

using test::MediaFiles;

std::size_t decodedSamples(const QString& path) {
    auto decoder = MediaDecoder::open(path);
    EXPECT_TRUE(decoder);
    std::size_t count = 0;
    while (decoder) {
        auto block = (*decoder)->readChunk();
        if (!block || !*block) {
            break;
        }
        count += (*block)->buffer->samples.size();
    }
    return count;
}

// The length FFmpeg's own probe gives the file, read its full way; -1 when it cannot.
double fullLength(const QString& path) {
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                              "default=noprint_wrappers=1:nokey=1", path});
    if (!ffprobe.waitForFinished(-1) || ffprobe.exitCode() != 0) {
        return -1;
    }
    bool number = false;
    const double seconds = ffprobe.readAllStandardOutput().trimmed().toDouble(&number);
    return number ? seconds : -1;
}

// The FFmpeg-made AAC file's single edit (version 0) with other values.
QByteArray withEdit(QByteArray bytes, qint64 duration, qint64 start, qint32 rate) {
    const qsizetype at = bytes.indexOf("elst") + 12;
    qToBigEndian(static_cast<quint32>(duration), bytes.data() + at);
    qToBigEndian(static_cast<qint32>(start), bytes.data() + at + 4);
    qToBigEndian(rate, bytes.data() + at + 8);
    return bytes;
}

// Which edits count as dropping only leading samples, and that the decoder honours every edit
// either way: the samples each file decodes to, against the file as FFmpeg made it, and the
// length the probe gives, against FFmpeg's.
TEST(Mp4EditListsTest, OnlyEditsDroppingWholeLeadingSamplesToTheEndAreReadThePlainWay) {
    MediaFiles files;
    const QString made = files.toneAt("made.m4a", 0.5, 1.0, 3.0, 44100, 2);
    ASSERT_FALSE(made.isEmpty()) << files.error().toStdString();
    QFile file(made);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype elst = bytes.indexOf("elst");
    ASSERT_GT(elst, 0);
    ASSERT_EQ(bytes[elst + 4], 0) << "version 0";
    ASSERT_EQ(qFromBigEndian<quint32>(bytes.constData() + elst + 8), 1u) << "one edit";
    const qint64 duration = qFromBigEndian<quint32>(bytes.constData() + elst + 12);
    const qint64 priming = qFromBigEndian<qint32>(bytes.constData() + elst + 16);
    ASSERT_EQ(priming, 1024) << "AAC's priming frame";
    const std::size_t reference = decodedSamples(made);
    ASSERT_GT(reference, 40000u);

    constexpr qint32 kNormal = 0x00010000;
    struct Case {
        const char* name;
        qint64 duration;
        qint64 start;
        qint32 rate;
        bool plain;
        // Input samples fewer than the file as made; none where the count is not checked.
        std::optional<qint64> fewer;
    };
    const std::vector<Case> cases = {
        {"as made", duration, priming, kNormal, true, 0},
        {"two frames dropped", duration, 2 * priming, kNormal, true, priming},
        // The edit then ends one frame before the samples do.
        {"from the first sample", duration, 0, kNormal, false, 0},
        {"half a frame dropped", duration, priming / 2, kNormal, false, priming / 2},
        {"ends 300 samples early", duration - 300, priming, kNormal, false, 300},
        {"ends two seconds early", duration - 88200, priming, kNormal, false, 88200},
        {"twice the speed", duration, priming, 2 * kNormal, false, std::nullopt},
        {"an empty edit", duration, -1, kNormal, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = files.raw(QStringLiteral("%1.m4a").arg(&c - cases.data()),
                                       withEdit(bytes, c.duration, c.start, c.rate));
        ASSERT_FALSE(path.isEmpty());
        const std::optional<double> length = Mp4EditLists::plainLength(path);
        EXPECT_EQ(length.has_value(), c.plain);
        const auto info = MediaDecoder::probe(path);
        ASSERT_TRUE(info);
        EXPECT_NEAR(info->duration, fullLength(path), 1e-5);
        if (length) {
            EXPECT_EQ(*length, info->duration);
        }
        if (c.fewer) {
            const double expected =
                static_cast<double>(reference) - static_cast<double>(*c.fewer) * 16000.0 / 44100.0;
            EXPECT_NEAR(static_cast<double>(decodedSamples(path)), expected, 2.0);
        }
    }

    const QString wav = files.toneAt("tone.wav", 0.5, 1.0, 3.0, 16000, 1);
    ASSERT_FALSE(wav.isEmpty());
    EXPECT_FALSE(Mp4EditLists::plainLength(wav)) << "no MP4";
    const QString cut = files.raw("cut.m4a", bytes.left(bytes.size() - 40));
    EXPECT_FALSE(Mp4EditLists::plainLength(cut)) << "its boxes overrun the file";
    EXPECT_FALSE(Mp4EditLists::plainLength(files.folder() + "/none.m4a"));
}

} // namespace
} // namespace corvela
