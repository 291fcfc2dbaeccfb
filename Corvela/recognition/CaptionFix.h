#pragma once

#include <QString>

#include <vector>

namespace corvela {

// Decides how much of a language model's correction of a caption line is taken over. The two
// texts are aligned token by token; what both agree on is kept (in the corrected letter
// case), and a changed stretch is taken over only when it is a plausible mishearing of the
// same sounds: same numbers, same count of negations, and similar pronunciation (pinyin for
// Chinese characters, a Latin transliteration for everything else), or only punctuation,
// fillers and repeated neighbouring words removed. A rejected stretch keeps the recognized
// text less the fillers that the model removed.
//
// Stateless and pure: every function may be called from any thread at once.
class CaptionFix {
public:
    enum class Kind { han, word, other, mark };

    struct Token {
        QString text;
        Kind kind = Kind::mark;
        bool operator==(const Token&) const = default;
    };

    // A stretch of the alignment over half-open token ranges of both texts.
    struct Piece {
        bool same = false;
        int oldStart = 0;
        int oldEnd = 0;
        int newStart = 0;
        int newEnd = 0;
    };

    struct PinyinParts {
        QString initial;
        QString final;
    };

    // The merged text; the recognized text unchanged when either side is empty. Never fails.
    [[nodiscard]] static QString merge(const QString& recognized, const QString& corrected);

    [[nodiscard]] static std::vector<Token> tokenize(const QString& text);
    [[nodiscard]] static bool soundsAlike(const std::vector<Token>& p, const std::vector<Token>& q);
    [[nodiscard]] static bool pinyinAlike(const std::vector<QString>& p,
                                          const std::vector<QString>& q);
    [[nodiscard]] static PinyinParts pinyinParts(const QString& character);
    // The score of two Chinese syllables: 1, 0.75, 0.5 or 0.
    [[nodiscard]] static double syllableScore(const QString& a, const QString& b);
};

} // namespace corvela
