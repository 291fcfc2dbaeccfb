#pragma once

#include "languages/Vocabulary.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvela {

// The tests a language model's caption correction or translation must pass before it is
// used, and the glossary lines put into those prompts. Pure: no state, no settings, no
// logging (the callers log the outcome); any thread.
struct ModelOutputChecks {
    static constexpr qsizetype kMaxPromptLines = 80;

    // The accepted (not suggested) entries, at most the first 80, each as its term alone or
    // "term | alias, alias"; notes are left out.
    [[nodiscard]] static QStringList vocabularyPromptLines(const QList<Vocabulary::Entry>& entries);

    // The lower-cased text cut into tokens: runs of letters and digits of scripts below
    // U+2E80, and each letter or digit at or above it on its own. Other characters separate.
    [[nodiscard]] static QStringList comparisonTokens(const QString& text);

    // The length of the longest common subsequence of two token lists (exact comparison).
    [[nodiscard]] static qsizetype commonTokenCount(const QStringList& a, const QStringList& b);

    // Whether `corrected` may replace the recognized `original`: not empty and not the same
    // after trimming, a script mix within 0.5 of the original's, a length ratio strictly
    // between 0.6 and 1.6, and at least 60 % of the original's tokens kept in order.
    [[nodiscard]] static bool isPlausibleCaptionFix(const QString& original,
                                                    const QString& corrected);

    // Whether `output` is a usable translation of `source` into `target`: not empty, not the
    // source again (ignoring white space and punctuation), and written in the target's
    // script: East Asian text for Hans, Hant, Jpan and Kore; mostly English letters for an
    // English target; letters and no East Asian text for other Latin targets. Targets of
    // other or unknown scripts pass once the first two tests did.
    [[nodiscard]] static bool isUsableTranslation(const QString& output, const QString& source,
                                                  const QString& target);
};

} // namespace corvela
