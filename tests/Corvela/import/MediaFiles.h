#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace corvela::test {

// Media files made for a test with the real tools: espeak-ng speaks, sox joins and
// pads, FFmpeg encodes. Every file lives in the object's own temporary folder. A method
// gives the new file's path, or an empty text when a tool failed (error() says why). The
// same call makes the same samples in every run: sox adds no dither, whose random noise
// would change what a recognizer hears from one run to the next.
class MediaFiles {
public:
    MediaFiles();

    const QString& folder() const { return folder_; }
    const QString& error() const { return error_; }

    // espeak-ng speech of `text` in `voice` ("en-us", "en+f3" …) as 16 kHz mono WAV.
    QString speech(const QString& name, const QString& voice, const QString& text,
                   int wordsPerMinute = 150);
    // The WAV files one after another, each followed by `pauseSeconds` of silence, with
    // `leadSeconds` of silence before the first.
    QString joined(const QString& name, const QStringList& wavs, double leadSeconds,
                   double pauseSeconds);
    // FFmpeg's AAC in an .m4a (or any output name's container) at `rate` Hz, `channels`.
    QString encoded(const QString& name, const QString& input, int rate, int channels);
    // The audio with a picture track (MPEG-4 part 2 video) in an .mp4.
    QString movie(const QString& name, const QString& audio);
    // `seconds` of pictures without any audio.
    QString silentMovie(const QString& name, double seconds);
    // `seconds` of silence, then a 1 kHz tone of `toneSeconds`, then silence to `total`;
    // with `hole` the other way round: tone with a stretch of silence.
    QString toneAt(const QString& name, double seconds, double toneSeconds, double total, int rate,
                   int channels, bool hole = false);
    // The WAV with a 40 Hz tone at a quarter of full scale under it (the sine source gives an
    // eighth, doubled), the mark by which the
    // tiny diarizer model of the tests tells this voice from others.
    QString withPilot(const QString& name, const QString& wav);
    // An 8-bit mono AIFF of `frames` samples of a square wave whose header gives `sampleRate`
    // (any rate, however absurd).
    QString aiff(const QString& name, int sampleRate, int frames);
    // `seconds` of a 1 kHz tone at 16 kHz as 16-bit PCM in Matroska whose timestamps jump
    // ahead by `jumpSeconds` after each whole `everySeconds` of audio.
    QString withJumps(const QString& name, double seconds, double everySeconds, double jumpSeconds);
    // A file holding `bytes` as they are.
    QString raw(const QString& name, const QByteArray& bytes);

    // Runs a tool; false, with error() set, when it did not exit with 0.
    bool run(const QString& program, const QStringList& arguments);

private:
    QTemporaryDir dir_;
    QString folder_;
    QString error_;
};

} // namespace corvela::test
