#pragma once

#include "speakers/voices/Voiceprint.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>
#include <vector>

namespace corvela {

// The voiceprint file's text, "voiceprints.json": a compact JSON array with one object per
// print ("name", "vector", "seconds", "created", "device", optional "project" and
// "session"). Floats are written as the shortest decimal that reads back as the same
// float32, dates as ISO 8601 in UTC with whole seconds ("2026-01-15T08:30:12Z"). Pure
// functions; any thread.
class VoiceprintFile {
public:
    // The prints as the file's text; fails, naming the print, when a vector element or the
    // seconds are not finite (JSON has no such numbers).
    [[nodiscard]] static std::expected<QByteArray, QString>
    encode(const std::vector<Voiceprint>& prints);

    // The prints of a file's text. Member order and unknown members do not matter; null
    // reads as an absent optional member; dates may also carry a fraction of a second or an
    // offset from UTC. Anything else that is wrong (not JSON, a missing required member, a
    // wrong type, a number out of float range, another date form) fails the whole text.
    [[nodiscard]] static std::expected<std::vector<Voiceprint>, QString>
    decode(const QByteArray& text);

    [[nodiscard]] static QString formatTime(Voiceprint::Time time);
    [[nodiscard]] static std::optional<Voiceprint::Time> parseTime(const QString& text);
};

} // namespace corvela
