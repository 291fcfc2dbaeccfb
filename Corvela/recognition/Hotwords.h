#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace corvela {

// Puts the spelling of a vocabulary's Latin-script terms into recognized text: runs of words
// close enough to a term (letter case only for terms of 3 or 4 characters, one edit per five
// characters for longer ones, same first letter) are replaced by the term as written. Terms
// of 1 or 2 characters are never put in, and a common English word is only replaced by a
// term that differs from it in letter case alone.
//
// Pure: every function may be called from any thread.
class Hotwords {
public:
    // A word of the text and the range of UTF-16 indices it takes.
    struct Token {
        qsizetype start = 0;
        qsizetype end = 0;
        QString text;
    };

    // The text with the terms' spellings put in; unchanged when nothing matches. Conforms to
    // the vocabulary corrector's respell function.
    [[nodiscard]] static QString apply(const QString& text, const QStringList& terms);

    // Maximal runs of ASCII letters, digits, "'" and "-".
    [[nodiscard]] static std::vector<Token> wordTokens(const QString& text);
    // Any scalar from U+3040 to U+9FFF.
    [[nodiscard]] static bool hasCJK(const QString& text);
    // Edit distance with adjacent swaps counting as one edit.
    [[nodiscard]] static int distance(const std::vector<QString>& a, const std::vector<QString>& b);
};

} // namespace corvela
