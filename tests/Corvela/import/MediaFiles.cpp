#include "MediaFiles.h"

#include <QFile>
#include <QProcess>

namespace corvela::test {

MediaFiles::MediaFiles() : folder_(dir_.path()) {}

bool MediaFiles::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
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
        const QString padded = folder_ + "/" + name + QString(".part%1.wav").arg(i);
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
    return run("ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-i", wav, "-f", "lavfi", "-i",
                          "sine=frequency=40:sample_rate=16000", "-filter_complex",
                          "[1]volume=2[tone];[0][tone]amix=inputs=2:duration=first:normalize=0",
                          "-ar", "16000", "-ac", "1", path})
               ? path
               : QString();
}

QString MediaFiles::raw(const QString& name, const QByteArray& bytes) {
    const QString path = folder_ + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        error_ = "cannot write " + path;
        return {};
    }
    return path;
}

} // namespace corvela::test
