/*
 * Turns text into samples by running two programs in turn: one speaks it into a WAV file, the
 * other converts that to raw floats. The toned voice then gets a low sine added in memory.
 */
#include "SpokenVoices.h"

#include <QProcess>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>

namespace corvela::test {

std::vector<float> spokenSamples(const QTemporaryDir& dir, Voice voice, const QString& text) {
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString raw = dir.filePath(QStringLiteral("speech.raw"));
    const QString name = voice == Voice::plain ? QStringLiteral("en-us") : QStringLiteral("en+f3");
    // The second program runs only if the first returned 0. Both files have fixed names, so a
    // later call in the same folder replaces them.
    if (QProcess::execute(QStringLiteral("espeak-ng"),
                          {QStringLiteral("-v"), name, QStringLiteral("-w"), wav, text}) != 0 ||
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-nostdin"), QStringLiteral("-y"),
                           QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-i"), wav, QStringLiteral("-ar"),
                           QString::number(kVoiceRate), QStringLiteral("-ac"), QStringLiteral("1"),
                           QStringLiteral("-f"), QStringLiteral("f32le"), raw}) != 0) {
        return {};
    }
    std::ifstream in(raw.toStdString(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The division drops a trailing part of a float.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    if (voice == Voice::toned) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // One cycle takes 16000 / 40 = 400 samples, so sample 100 gets the full 0.25. The sum
            // is not clipped.
            samples[i] += 0.25F * std::sin(2.0F * std::numbers::pi_v<float> * 40.0F *
                                           static_cast<float>(i) / kVoiceRate);
        }
    }
    return samples;
}

} // namespace corvela::test
