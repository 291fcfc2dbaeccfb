#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvela {

// The text operations behind speaker name matching and the name offers. A character is a
// user-perceived character (an extended grapheme cluster). Every function is pure, does not
// depend on the user's locale and may be called from any thread.

// Without leading and trailing space separators (Zs) and tabs; line breaks stay.
[[nodiscard]] QString trimSpaces(const QString& text);

// Lower case, without diacritics, full- and half-width forms in their ordinary width, in
// NFC: "ＪＯＳÉ Müller" folds to "jose muller".
[[nodiscard]] QString foldName(const QString& text);

// True for the pair CR LF and for a character of one scalar below 128.
[[nodiscard]] bool isAsciiCharacter(const QString& character);

// True when every character of the text is ASCII (isAsciiCharacter).
[[nodiscard]] bool isAllAscii(const QString& text);

// The text's characters (extended grapheme clusters), in order.
[[nodiscard]] QStringList characters(const QString& text);

// The maximal runs of letters and numbers: a character counts when its first scalar is
// Alphabetic or has a numeric type. "li-na obrien" gives "li", "na", "obrien".
[[nodiscard]] QStringList nameWords(const QString& text);

// The text with every character that is not a letter or number removed.
[[nodiscard]] QString lettersAndDigits(const QString& text);

// True when a scalar of 128 or more with the Alphabetic property occurs.
[[nodiscard]] bool hasNonAsciiLetter(const QString& text);

// The name in Latin letters as folded words ("张三" gives "zhang", "san"), or nullopt for a
// name without a non-ASCII letter, one the transliteration leaves as it was (up to folding),
// or one that gives no words.
[[nodiscard]] std::optional<QStringList> romanizedSyllables(const QString& name);

} // namespace corvela
