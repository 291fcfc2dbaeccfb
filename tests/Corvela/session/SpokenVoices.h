#pragma once

#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace corvela::test {

// Two voices the tiny two-voice diarizer model tells apart: espeak-ng speech, and for the
// second voice the same speech over a 40 Hz pilot tone (below what recognizers hear).
enum class Voice { plain, toned };

constexpr int kVoiceRate = 16'000;

// espeak-ng's speech of `text` in the voice as 16 kHz mono samples, made in `dir`; empty when
// a tool failed.
std::vector<float> spokenSamples(const QTemporaryDir& dir, Voice voice, const QString& text);

} // namespace corvela::test
