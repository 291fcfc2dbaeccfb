/*
 * Builds small audio and video files for tests by running espeak-ng, sox and ffmpeg, or by writing
 * the bytes itself. The tool-made files go through run(), which blocks until the tool ends and
 * stores the reason in error_ when it fails; the byte-made ones go through raw(). Results land in
 * one folder under the name the caller gives, so a path from one call can be the input of the
 * next, as when speech is joined and then encoded.
 */
#include "MediaFiles.h"

#include <QFile>
#include <QProcess>

#include <bit>
#include <cstdint>

namespace corvela::test {

// folder_ reads dir_, so dir_ has to stay declared before it in the class.
MediaFiles::MediaFiles() : folder_(dir_.path()) {}

bool MediaFiles::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    // The tools report problems on standard error; merging the channels lets readAll() below pick
    // those up too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A tool that cannot start or runs past two minutes fails here, and a crash is ruled out
    // before the exit code is looked at.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // Only the last 2000 characters of output are kept. A later success does not clear the
        // text, so it means something only right after a failure.
        error_ = program + " " + arguments.join(' ') + ": " +
                 QString::fromUtf8(process.readAll()).right(2000) + process.errorString();
        return false;
    }
    return true;
}

QString MediaFiles::speech(const QString& name, const QString& voice, const QString& text,
                           int wordsPerMinute) {
    const QString spoken = folder_ + "/" + name + ".espeak.wav";
    const QString path = folder_ + "/" + name;
    // sox brings the speech to 16 kHz mono, and is not run when espeak-ng failed.
    if (!run("espeak-ng",
             {"-v", voice, "-s", QString::number(wordsPerMinute), "-w", spoken, text}) ||
        !run("sox", {"--no-dither", spoken, "-r", "16000", "-c", "1", "-b", "16", path})) {
        return {};
    }
    return path;
}

QString MediaFiles::joined(const QString& name, const QStringList& wavs, double leadSeconds,
                           double pauseSeconds) {
    QStringList arguments;
    for (int i = 0; i < wavs.size(); ++i) {
        // The index keeps the parts apart even when the same WAV is listed twice.
        const QString padded = folder_ + "/" + name + QString(".part%1.wav").arg(i);
        // Only the first part gets the lead: two WAVs with lead 1 and pause 0.5 give 1 s, first,
        // 0.5 s, second, 0.5 s.
        if (!run("sox",
                 {"--no-dither", wavs[i], padded, "pad", QString::number(i == 0 ? leadSeconds : 0),
                  QString::number(pauseSeconds)})) {
            return {};
        }
        arguments << padded;
    }
    const QString path = folder_ + "/" + name;
    if (wavs.size() == 1) {
        return QFile::copy(arguments[0], path) ? path : QString();
    }
    // With several inputs sox concatenates them in order and takes the last name as the output.
    arguments.prepend("--no-dither");
    arguments << path;
    return run("sox", arguments) ? path : QString();
}

QString MediaFiles::encoded(const QString& name, const QString& input, int rate, int channels) {
    const QString path = folder_ + "/" + name;
    QStringList arguments = {
        "-nostdin", "-y",  "-loglevel",           "error", "-i",
        input,      "-ar", QString::number(rate), "-ac",   QString::number(channels)};
    if (name.endsWith(".m4a") || name.endsWith(".mp4")) {
        arguments << "-c:a" << "aac" << "-b:a" << "96k";
    }
    arguments << path;
    return run("ffmpeg", arguments) ? path : QString();
}

QString MediaFiles::movie(const QString& name, const QString& audio) {
    const QString path = folder_ + "/" + name;
    // The colour source never ends by itself, so -shortest stops the movie with the audio.
    return run("ffmpeg", {"-nostdin", "-y",    "-loglevel", "error",
                          "-f",       "lavfi", "-i",        "color=c=navy:s=160x120:r=10",
                          "-i",       audio,   "-shortest", "-c:v",
                          "mpeg4",    "-c:a",  "aac",       "-b:a",
                          "96k",      "-ar",   "48000",     "-ac",
                          "2",        path})
               ? path
               : QString();
}

QString MediaFiles::silentMovie(const QString& name, double seconds) {
    const QString path = folder_ + "/" + name;
    return run("ffmpeg",
               {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                QString("color=c=navy:s=160x120:r=10:d=%1").arg(seconds), "-c:v", "mpeg4", path})
               ? path
               : QString();
}

QString MediaFiles::toneAt(const QString& name, double seconds, double toneSeconds, double total,
                           int rate, int channels, bool hole) {
    const QString path = folder_ + "/" + name;
    const QString tone = "0.5*sin(2*PI*1000*t)";
    // The commas are escaped because a bare one would separate filters. With seconds 0.5 and
    // toneSeconds 1, the first expression holds from 0.5 to 1.5 s and the second elsewhere; hole
    // swaps the two.
    const QString filter = QString("aevalsrc=if(between(t\\,%1\\,%2)\\,%5\\,%6):s=%3:d=%4")
                               .arg(seconds)
                               .arg(seconds + toneSeconds)
                               .arg(rate)
                               .arg(total)
                               .arg(hole ? "0" : tone, hole ? tone : "0");
    QStringList arguments = {"-nostdin", "-y", "-loglevel", "error", "-f",
                             "lavfi",    "-i", filter,      "-ac",   QString::number(channels)};
    if (name.endsWith(".m4a")) {
        arguments << "-c:a" << "aac" << "-b:a" << "96k";
    }
    arguments << path;
    return run("ffmpeg", arguments) ? path : QString();
}

QString MediaFiles::withPilot(const QString& name, const QString& wav) {
    const QString path = folder_ + "/" + name;
    // duration=first ends the endless tone with the WAV, and normalize=0 keeps the mixer from
    // turning the voice down.
    return run("ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-i", wav, "-f", "lavfi", "-i",
                          "sine=frequency=40:sample_rate=16000", "-filter_complex",
                          "[1]volume=2[tone];[0][tone]amix=inputs=2:duration=first:normalize=0",
                          "-ar", "16000", "-ac", "1", path})
               ? path
               : QString();
}

QString MediaFiles::aiff(const QString& name, int sampleRate, int frames) {
    QByteArray bytes;
    // Appends the low `size` bytes, highest first: be(18, 4) gives 00 00 00 12.
    auto be = [&bytes](std::uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i) {
            bytes.append(static_cast<char>(value >> (8 * i)));
        }
    };
    bytes.append("FORM");
    // The form type, the whole COMM chunk (8 + 18), the SSND header with its two fields (8 + 8),
    // and one byte per frame.
    be(4 + 26 + 16 + static_cast<std::uint64_t>(frames), 4);
    bytes.append("AIFFCOMM");
    be(18, 4);
    be(1, 2); // channels
    be(static_cast<std::uint64_t>(frames), 4);
    be(8, 2); // bits per sample
    // The rate as an 80-bit extended float: exponent, then the mantissa with its leading 1.
    const int exponent = std::bit_width(static_cast<unsigned>(sampleRate)) - 1;
    be(static_cast<std::uint64_t>(16383 + exponent), 2);
    // Shifts the rate's top bit to bit 63. For 16000 the exponent is 13, stored as 16396, and the
    // mantissa starts FA 00.
    be(static_cast<std::uint64_t>(sampleRate) << (63 - exponent), 8);
    bytes.append("SSND");
    be(8 + static_cast<std::uint64_t>(frames), 4);
    be(0, 8); // offset and block size
    for (int i = 0; i < frames; ++i) {
        // Eight frames high, eight low: a period of 16 frames, at half of full scale.
        bytes.append(static_cast<char>(i / 8 % 2 == 0 ? 0x40 : -0x40));
    }
    return raw(name, bytes);
}

QString MediaFiles::withJumps(const QString& name, double seconds, double everySeconds,
                              double jumpSeconds) {
    const QString path = folder_ + "/" + name;
    // Blocks of 1600 samples make the jumps fall on tenths of a second. With everySeconds 2 and
    // jumpSeconds 5, the block at 1.9 s stays, the one at 2 s moves to 7 s and the one at 4 s to
    // 14 s. Dividing by TB turns seconds into timestamp ticks.
    return run("ffmpeg",
               {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                QString("sine=f=1000:r=16000:samples_per_frame=1600:d=%1").arg(seconds), "-af",
                QString("asetpts=PTS+%1*floor(T/%2)/TB").arg(jumpSeconds).arg(everySeconds), "-c:a",
                "pcm_s16le", path})
               ? path
               : QString();
}

QString MediaFiles::raw(const QString& name, const QByteArray& bytes) {
    const QString path = folder_ + "/" + name;
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        error_ = "cannot write " + path;
        return {};
    }
    return path;
}

} // namespace corvela::test
