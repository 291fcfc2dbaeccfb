/*
 * Brings names into a form in which spelling variants compare equal, and cuts them into words.
 * Folding works on Unicode scalars through ICU, while word splitting works on whole characters, so
 * that a combining mark stays with its letter. Romanizing builds on both: it transliterates the
 * text, folds the result to remove accents, then splits it into words. The functions keep no
 * shared state except one transliterator per thread.
 */
#include "speakers/names/NameNormalization.h"

#include "languages/Graphemes.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace corvela {

namespace {

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    // The ICU buffer need not end in a null character, so the length has to be passed along.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Covers the tab and every Unicode space separator, such as the no-break and ideographic spaces,
// but not line breaks.
bool isTrimmed(char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// The alphabetic property includes Chinese characters, and the numeric type covers digits of any
// script.
bool isLetterOrNumber(char32_t c) {
    const auto scalar = static_cast<UChar32>(c);
    return u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(scalar, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

char32_t firstScalar(const QString& character) {
    const auto scalars = character.toUcs4();
    // Empty text gives U+0000, which is neither a letter nor a number, so callers treat it as a
    // separator.
    return scalars.isEmpty() ? U'\0' : scalars.front();
}

// The full- and half-width forms, the ideographic space among them.
bool isWidthForm(UChar32 c) {
    const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
    return type == U_DT_WIDE || type == U_DT_NARROW;
}

// Transliterators are not safe to share between threads: one each.
icu::Transliterator* toLatin() {
    // Made on a thread's first use. If creation fails, the null result is kept for that thread and
    // not tried again.
    thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return transliterator.get();
}

} // namespace

QString trimSpaces(const QString& text) {
    const auto scalars = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = scalars.size();
    while (begin < end && isTrimmed(scalars[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmed(scalars[end - 1])) {
        --end;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()) + begin,
                             end - begin);
}

// Turns "Ｊosé" into "jose": the wide J becomes a plain one, é splits into e and an accent, the
// accent is dropped and the case is folded. The split must come before the marks are removed,
// since a composed é is a single letter.
QString foldName(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return text.toLower();
    }
    // Width: only the half- and full-width forms take their compatibility mapping, so that
    // no other compatibility character changes.
    const icu::UnicodeString source = toIcu(text);
    icu::UnicodeString widened;
    for (int32_t i = 0; i < source.length();) {
        const UChar32 c = source.char32At(i);
        // Steps over one or two UTF-16 units, so a character above U+FFFF is read once and whole.
        i += U16_LENGTH(c);
        if (isWidthForm(c)) {
            widened.append(nfkc->normalize(icu::UnicodeString(c), status));
        } else {
            widened.append(c);
        }
    }
    const icu::UnicodeString decomposed = nfd->normalize(widened, status);
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) != U_NON_SPACING_MARK) {
            bare.append(c);
        }
    }
    bare.foldCase(U_FOLD_CASE_DEFAULT);
    // Recomposes what the decomposition split but the mark filter left, such as Korean syllables.
    const icu::UnicodeString folded = nfc->normalize(bare, status);
    // ICU calls do nothing once the status holds an error, so this one check covers all the
    // normalizations above.
    return U_SUCCESS(status) ? fromIcu(folded) : text.toLower();
}

bool isAsciiCharacter(const QString& character) {
    // A carriage return with its line feed forms one character of two scalars, which the size test
    // below would reject.
    if (character == QStringLiteral("\r\n")) {
        return true;
    }
    const auto scalars = character.toUcs4();
    return scalars.size() == 1 && scalars.front() < 128;
}

// Empty text counts as ASCII, since no character speaks against it.
bool isAllAscii(const QString& text) {
    for (const QString& character : characters(text)) {
        if (!isAsciiCharacter(character)) {
            return false;
        }
    }
    return true;
}

QStringList characters(const QString& text) {
    const auto split = Graphemes::split(text);
    return QStringList(split.begin(), split.end());
}

// Everything that is not a letter or number separates words and is dropped: "o'brien" gives "o"
// and "brien", and "j.smith" gives "j" and "smith".
QStringList nameWords(const QString& text) {
    QStringList words;
    QString word;
    for (const QString& character : characters(text)) {
        if (isLetterOrNumber(firstScalar(character))) {
            word += character;
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    // The last word has no separator after it, so it is added here.
    if (!word.isEmpty()) {
        words.append(word);
    }
    return words;
}

QString lettersAndDigits(const QString& text) {
    QString kept;
    for (const QString& character : characters(text)) {
        if (isLetterOrNumber(firstScalar(character))) {
            kept += character;
        }
    }
    return kept;
}

bool hasNonAsciiLetter(const QString& text) {
    for (char32_t scalar : text.toUcs4()) {
        if (scalar >= 128 && u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC)) {
            return true;
        }
    }
    return false;
}

// "张三" gives "zhang" and "san". The result is nullopt when there is nothing to romanize or no
// transliterator is available.
std::optional<QStringList> romanizedSyllables(const QString& name) {
    if (!hasNonAsciiLetter(name)) {
        return std::nullopt;
    }
    icu::Transliterator* transliterator = toLatin();
    if (transliterator == nullptr) {
        return std::nullopt;
    }
    icu::UnicodeString latin = toIcu(name);
    transliterator->transliterate(latin);
    const QString folded = foldName(fromIcu(latin));
    // A Latin name that differs only by accents ends here: "José" folds to "jose" with or without
    // transliteration, so romanizing adds nothing.
    if (folded == foldName(name)) {
        return std::nullopt;
    }
    QStringList words = nameWords(folded);
    if (words.isEmpty()) {
        return std::nullopt;
    }
    return words;
}

} // namespace corvela
