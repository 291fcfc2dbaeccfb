/*
 * Merges a corrected caption line into the recognized one, stretch by stretch. merge() cuts both
 * texts into tokens, aligns them by their longest common subsequence, groups the result into
 * alternating equal and changed pieces, and puts each changed piece to acceptChange(), which
 * compares numbers, then negations, then sound. Changes made of Chinese characters alone are
 * scored by pinyin syllable, all others by Latin letters. The word lists are built once and then
 * only read, while the ICU transforms exist once per thread.
 */
#include "recognition/CaptionFix.h"

#include "languages/Graphemes.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

namespace corvela {
namespace {

using Tokens = std::vector<CaptionFix::Token>;
using Kind = CaptionFix::Kind;

struct WordLists {
    QSet<QString> sentenceEnds;
    QSet<QString> hanFillers;
    QSet<QString> wordFillers;
    QSet<QString> hanNumerals;
    QSet<QString> negations;
    QHash<QString, QString> fuzzyInitials;
    QStringList pinyinInitials;
};

// The function-local static is initialized once even when several threads arrive together, and it
// is const afterwards, so readers need no lock.
const WordLists& lists() {
    static const WordLists built = [] {
        WordLists w;
        for (const char* e : {"。", "？", "！", ".", "?", "!", "…"}) {
            w.sentenceEnds.insert(QString::fromUtf8(e));
        }
        for (const char* e : {"呃", "嗯", "啊", "哦", "唉", "哎", "欸", "诶", "噢", "哈"}) {
            w.hanFillers.insert(QString::fromUtf8(e));
        }
        // Lower case, because callers lower a word before looking it up. The same holds for the
        // negations below.
        for (const char* e : {"um", "uh", "uhm", "erm", "er", "ah", "hmm", "mm"}) {
            w.wordFillers.insert(QString::fromUtf8(e));
        }
        for (const char* e : {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十",
                              "百", "千", "万", "亿", "两", "半"}) {
            w.hanNumerals.insert(QString::fromUtf8(e));
        }
        for (const char* e :
             {"not", "no", "never", "cannot", "neither", "nor", "none", "nothing", "nobody"}) {
            w.negations.insert(QString::fromUtf8(e));
        }
        // Folds initials that are easily confused onto one of them. Since both l and r map to n,
        // the three count as alike; an initial without an entry stands for itself.
        w.fuzzyInitials = {{"zh", "z"}, {"ch", "c"}, {"sh", "s"},
                           {"l", "n"},  {"h", "f"},  {"r", "n"}};
        // The two-letter initials must come first: pinyinParts() takes the first match, and "z"
        // would otherwise split "zhang" into "z" and "hang".
        w.pinyinInitials = {"zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l",
                            "g",  "k",  "h",  "j", "q", "x", "r", "z", "c", "s"};
        return w;
    }();
    return built;
}

// Joins a surrogate pair into one code point. Empty text gives 0, which counts as neither a letter
// nor a number.
char32_t firstCodePoint(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(text[0], text[1]);
    }
    return text[0].unicode();
}

bool isLetterOrNumber(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isNumber(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

QString lastGrapheme(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype end = finder.position();
    // For empty text there is no earlier boundary and the finder returns -1, hence the check
    // below.
    const qsizetype start = finder.toPreviousBoundary();
    return start < 0 ? QString() : text.mid(start, end - start);
}

// The key that alignment compares: words ignore letter case.
QString alignKey(const CaptionFix::Token& token) {
    return token.kind == Kind::word ? token.text.toLower() : token.text;
}

bool isFiller(const CaptionFix::Token& token) {
    if (token.kind == Kind::word) {
        return lists().wordFillers.contains(token.text.toLower());
    }
    return token.kind == Kind::han && lists().hanFillers.contains(token.text);
}

// Leaves only the tokens that carry content, so the checks on numbers, negations and sound are not
// disturbed by punctuation or fillers. The result may be empty, and callers must handle that.
Tokens core(const Tokens& tokens) {
    Tokens out;
    for (const auto& token : tokens) {
        if (token.kind != Kind::mark && !isFiller(token)) {
            out.push_back(token);
        }
    }
    return out;
}

// ICU transliterators are not safe to share between threads: one set per thread.
struct Transforms {
    std::unique_ptr<icu::Transliterator> anyToLatin;
    std::unique_ptr<icu::Transliterator> hanToLatin;
};

std::unique_ptr<icu::Transliterator> makeTransform(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transform(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    // A failed creation becomes null, which transliterate() answers by handing its input back.
    return U_SUCCESS(status) ? std::move(transform) : nullptr;
}

Transforms& transforms() {
    // Decomposing and then removing the nonspacing marks strips the tones, so "zhōng" becomes
    // "zhong". The dots of "ü" go the same way, which makes "nü" and "nu" equal.
    thread_local Transforms t{
        makeTransform("Any-Latin; NFD; [:Nonspacing Mark:] Remove; NFC"),
        makeTransform("Han-Latin; NFD; [:Nonspacing Mark:] Remove; NFC"),
    };
    return t;
}

// Runs a transform; the input stays when the transform is missing or produces nothing.
QString transliterate(icu::Transliterator* transform, const QString& text) {
    if (transform == nullptr) {
        return text;
    }
    // QString and ICU both hold UTF-16, so the buffer is reinterpreted instead of converted.
    icu::UnicodeString value(reinterpret_cast<const UChar*>(text.utf16()),
                             static_cast<int32_t>(text.size()));
    transform->transliterate(value);
    if (value.isEmpty()) {
        return text;
    }
    return QString(reinterpret_cast<const QChar*>(value.getBuffer()), value.length());
}

std::u32string lettersAndNumbers(const QString& text) {
    std::u32string out;
    for (const char32_t c : text.toLower().toUcs4()) {
        if (isLetterOrNumber(c)) {
            out.push_back(c);
        }
    }
    return out;
}

// Reduces a token to the letters and digits of its sound. A Chinese character uses the respelled
// parts from pinyinParts(), so "yi" gives "i". The key is empty when nothing but marks is left,
// and soundsAlike() drops such keys.
std::u32string soundKey(const CaptionFix::Token& token) {
    if (token.kind == Kind::han) {
        const auto parts = CaptionFix::pinyinParts(token.text);
        return lettersAndNumbers(parts.initial + parts.final);
    }
    return lettersAndNumbers(transliterate(transforms().anyToLatin.get(), token.text));
}

// Length of the longest common subsequence, computed with two rows. "kitten" and "sitting" share
// "ittn", which gives 4.
size_t commonLength(const std::u32string& a, const std::u32string& b) {
    if (a.empty() || b.empty()) {
        return 0;
    }
    std::vector<size_t> previous(b.size() + 1, 0);
    std::vector<size_t> current(b.size() + 1, 0);
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) {
            current[j + 1] = a[i] == b[j] ? previous[j] + 1 : std::max(previous[j + 1], current[j]);
        }
        std::swap(previous, current);
    }
    // The last swap moved the finished row into `previous`.
    return previous[b.size()];
}

// Twice the common length over the total length, from 0 to 1: "kitten" and "sitting" give 8 / 13,
// about 0.62. At least one key must be non-empty, or this divides zero by zero.
double similarity(const std::u32string& a, const std::u32string& b) {
    return 2.0 * static_cast<double>(commonLength(a, b)) / static_cast<double>(a.size() + b.size());
}

// The best total score of an order-keeping alignment of two lists, two rows at a time.
double alignScore(size_t n, size_t m, const std::function<double(size_t, size_t)>& score) {
    std::vector<double> previous(m + 1, 0);
    std::vector<double> current(m + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        current[0] = 0;
        for (size_t j = 0; j < m; ++j) {
            // Skipping an item on either side costs nothing here. Callers divide the total by the
            // longer list's length, and that is what makes unmatched items count against a change.
            current[j + 1] = std::max({current[j], previous[j + 1], previous[j] + score(i, j)});
        }
        std::swap(previous, current);
    }
    return previous[m];
}

// Lists the numbers in order. Each Chinese numeral is an entry of its own, so 二十 gives two, while
// the digits inside any other token are joined into one entry, so "mp3" gives "3".
std::vector<QString> numerals(const Tokens& tokens) {
    std::vector<QString> out;
    for (const auto& token : tokens) {
        if (token.kind == Kind::han && lists().hanNumerals.contains(token.text)) {
            out.push_back(token.text);
            continue;
        }
        QString digits;
        for (const auto& character : Graphemes::split(token.text)) {
            if (isNumber(firstCodePoint(character))) {
                digits += character;
            }
        }
        if (!digits.isEmpty()) {
            out.push_back(digits);
        }
    }
    return out;
}

int negationCount(const Tokens& tokens) {
    int count = 0;
    for (const auto& token : tokens) {
        if (token.kind != Kind::word) {
            continue;
        }
        // A typographic apostrophe is turned into the plain one so that "don’t" also ends in
        // "n't".
        const QString word = token.text.toLower().replace(QChar(0x2019), QLatin1Char('\''));
        if (lists().negations.contains(word) || word.endsWith(QStringLiteral("n't"))) {
            ++count;
        }
    }
    return count;
}

std::vector<QString> lowerWords(const Tokens& tokens) {
    std::vector<QString> out;
    for (const auto& token : tokens) {
        if (token.kind != Kind::mark) {
            out.push_back(token.text.toLower());
        }
    }
    return out;
}

bool acceptDeletion(const Tokens& oldCore, const Tokens& before, const Tokens& after) {
    std::vector<QString> deleted;
    for (const auto& token : oldCore) {
        deleted.push_back(token.text.toLower());
    }
    const auto previous = lowerWords(before);
    const auto next = lowerWords(after);
    const size_t k = deleted.size();
    // The size check comes first because std::equal reads k words from the neighbour's side.
    if (next.size() >= k && std::equal(deleted.begin(), deleted.end(), next.begin())) {
        return true;
    }
    if (previous.size() >= k && std::equal(deleted.begin(), deleted.end(), previous.end() - k)) {
        return true;
    }
    const auto allEqual = [&](const QString& word) {
        return std::ranges::all_of(deleted, [&](const QString& d) { return d == word; });
    };
    return (!next.empty() && allEqual(next.front())) ||
           (!previous.empty() && allEqual(previous.back()));
}

bool acceptChange(const Tokens& oldTokens, const Tokens& newTokens, const Tokens& before,
                  const Tokens& after) {
    const Tokens oldCore = core(oldTokens);
    const Tokens newCore = core(newTokens);
    // With no content on the recognized side, the correction may change punctuation or fillers but
    // may not bring in words.
    if (oldCore.empty()) {
        return newCore.empty();
    }
    if (newCore.empty()) {
        return acceptDeletion(oldCore, before, after);
    }
    const auto oldNumerals = numerals(oldCore);
    const auto newNumerals = numerals(newCore);
    // Blocks the change only when both sides have numbers and these differ: "3" against "5" is
    // refused, while a number facing none goes on to the tests below.
    if (!oldNumerals.empty() && !newNumerals.empty() && oldNumerals != newNumerals) {
        return false;
    }
    // Must come before the sound test, which would let a reversed meaning through: "can" and
    // "can't" have the keys "can" and "cant", whose similarity is 6 / 7, about 0.86, above the
    // 0.85 limit.
    if (negationCount(oldCore) != negationCount(newCore)) {
        return false;
    }
    const auto notHan = [](const CaptionFix::Token& t) { return t.kind != Kind::han; };
    // One token that is not Chinese on either side is enough to move the whole change to the Latin
    // comparison, where both scripts have keys of the same kind.
    if (std::ranges::any_of(oldCore, notHan) || std::ranges::any_of(newCore, notHan)) {
        return CaptionFix::soundsAlike(oldCore, newCore);
    }
    std::vector<QString> p;
    std::vector<QString> q;
    for (const auto& t : oldCore) {
        p.push_back(t.text);
    }
    for (const auto& t : newCore) {
        q.push_back(t.text);
    }
    return CaptionFix::pinyinAlike(p, q);
}

// Appends a step to the alignment, growing the last piece when it is of the same sort. Steps must
// arrive in text order without gaps, because growing moves just the ends. The pieces therefore
// alternate between equal and changed and together cover both texts.
void addPiece(bool same, int oldStart, int oldEnd, int newStart, int newEnd,
              std::vector<CaptionFix::Piece>& pieces) {
    // Lets merge() add the remaining tail without checking whether one exists.
    if (oldStart == oldEnd && newStart == newEnd) {
        return;
    }
    if (!pieces.empty() && pieces.back().same == same) {
        pieces.back().oldEnd = oldEnd;
        pieces.back().newEnd = newEnd;
        return;
    }
    pieces.push_back({same, oldStart, oldEnd, newStart, newEnd});
}

// Fillers count as content here, unlike in core().
bool hasNonMark(const Tokens& tokens, int start, int end) {
    for (int i = start; i < end; ++i) {
        if (tokens[static_cast<size_t>(i)].kind != Kind::mark) {
            return true;
        }
    }
    return false;
}

Tokens slice(const Tokens& tokens, int start, int end) {
    return Tokens(tokens.begin() + start, tokens.begin() + end);
}

} // namespace

// Works grapheme by grapheme: a Chinese character is a token by itself, letters and digits below
// U+2E80 gather into words, and later scripts such as kana get one token per grapheme. "Don't跑3次!"
// becomes "Don't", 跑, "3", 次 and "!". Spaces become marks, so joining the tokens restores the
// text.
std::vector<CaptionFix::Token> CaptionFix::tokenize(const QString& text) {
    Tokens tokens;
    QString word;
    const auto flush = [&] {
        if (!word.isEmpty()) {
            tokens.push_back({word, Kind::word});
            word.clear();
        }
    };
    for (const QString& character : Graphemes::split(text)) {
        const char32_t c = firstCodePoint(character);
        if (isHan(c)) {
            flush();
            tokens.push_back({character, Kind::han});
        } else if (isLetterOrNumber(c)) {
            if (c < 0x2E80) {
                word += character;
            } else {
                flush();
                tokens.push_back({character, Kind::other});
            }
        } else if ((c == U'\'' || c == 0x2019) && !word.isEmpty()) {
            // An apostrophe joins the word already begun, which keeps "don't" whole for
            // negationCount(). One with no word before it is a mark.
            word += character;
        } else {
            // The pending word must go out before the mark to keep the text order.
            flush();
            tokens.push_back({character, Kind::mark});
        }
    }
    flush();
    return tokens;
}

CaptionFix::PinyinParts CaptionFix::pinyinParts(const QString& character) {
    QString syllable = transliterate(transforms().hanToLatin.get(), character).toLower();
    // Undoes the spelling rules for syllables without an initial, so that they compare by sound:
    // "yuan" becomes "van", "ying" becomes "ing" and "wo" becomes "uo". The two-letter cases must
    // be tested first, or "yi" would turn into "ii".
    if (syllable.startsWith(QStringLiteral("yu"))) {
        syllable = QStringLiteral("v") + syllable.mid(2);
    } else if (syllable.startsWith(QStringLiteral("yi"))) {
        syllable = QStringLiteral("i") + syllable.mid(2);
    } else if (syllable.startsWith(QStringLiteral("wu"))) {
        syllable = QStringLiteral("u") + syllable.mid(2);
    } else if (syllable.startsWith(QLatin1Char('y'))) {
        syllable = QStringLiteral("i") + syllable.mid(1);
    } else if (syllable.startsWith(QLatin1Char('w'))) {
        syllable = QStringLiteral("u") + syllable.mid(1);
    }
    for (const QString& initial : lists().pinyinInitials) {
        if (syllable.startsWith(initial)) {
            return {initial, syllable.mid(initial.size())};
        }
    }
    // The respelled syllables end up here, since none of the initials starts with v, i or u.
    return {QString(), syllable};
}

double CaptionFix::syllableScore(const QString& a, const QString& b) {
    const PinyinParts pa = pinyinParts(a);
    const PinyinParts pb = pinyinParts(b);
    if (pa.initial == pb.initial && pa.final == pb.final) {
        return 1;
    }
    const auto fuzzy = [](const QString& initial) {
        return lists().fuzzyInitials.value(initial, initial);
    };
    // Treats the endings -n and -ng as the same, so "ang" matches "an".
    const auto loose = [](QString final) { return final.replace(QStringLiteral("ng"), "n"); };
    const bool finalsAlike = loose(pa.final) == loose(pb.final);
    const bool initialsAlike = fuzzy(pa.initial) == fuzzy(pb.initial);
    // "zhang" and "zan" get 0.75, because zh folds to z and the finals are alike. "bang" and "zan"
    // get 0.5 for the finals alone.
    if (finalsAlike) {
        return initialsAlike ? 0.75 : 0.5;
    }
    // "ba" and "bi" get 0.5 for the shared initial. Two syllables that both lack an initial share
    // nothing, so the empty case must give 0.
    return pa.initial == pb.initial && !pa.initial.isEmpty() ? 0.5 : 0;
}

bool CaptionFix::pinyinAlike(const std::vector<QString>& p, const std::vector<QString>& q) {
    if (p.empty() || q.empty()) {
        return false;
    }
    const double total = alignScore(p.size(), q.size(),
                                    [&](size_t i, size_t j) { return syllableScore(p[i], q[j]); });
    // Dividing by the longer list punishes missing syllables. Scores of 0.75 and 0.5 over two
    // syllables give 0.625 and pass, while one perfect syllable against two gives 0.5 and fails.
    return total / static_cast<double>(std::max(p.size(), q.size())) >= 0.6;
}

bool CaptionFix::soundsAlike(const Tokens& p, const Tokens& q) {
    const auto keys = [](const Tokens& tokens) {
        std::vector<std::u32string> out;
        for (const auto& token : tokens) {
            if (auto key = soundKey(token); !key.empty()) {
                out.push_back(std::move(key));
            }
        }
        return out;
    };
    const auto kp = keys(p);
    const auto kq = keys(q);
    if (kp.empty() || kq.empty()) {
        return false;
    }
    std::u32string sp;
    std::u32string sq;
    for (const auto& k : kp) {
        sp += k;
    }
    for (const auto& k : kq) {
        sq += k;
    }
    // Comparing the joined keys forgives different word breaks. "all ways" and "always" reach 12 /
    // 13, about 0.92, though the word-by-word test below would give them just 0.4.
    if (similarity(sp, sq) >= 0.85) {
        return true;
    }
    const double total = alignScore(kp.size(), kq.size(), [&](size_t i, size_t j) {
        const double s = similarity(kp[i], kq[j]);
        // In a short key a single letter weighs more, so the bar is higher: "cat" and "cut" reach
        // 0.67 and count as 0, while "kitten" and "sitting" pass with 0.62.
        const double needed = std::min(kp[i].size(), kq[j].size()) < 5 ? 0.75 : 0.6;
        return s >= needed ? s : 0.0;
    });
    return total / static_cast<double>(std::max(kp.size(), kq.size())) >= 0.6;
}

QString CaptionFix::merge(const QString& recognizedText, const QString& correctedText) {
    // Both texts are composed the same way first, so that an accented letter matches whether it
    // was stored as one code point or two.
    const Tokens a = tokenize(recognizedText.normalized(QString::NormalizationForm_C));
    const Tokens b = tokenize(correctedText.normalized(QString::NormalizationForm_C));
    if (a.empty() || b.empty()) {
        return recognizedText;
    }
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    // Cell (i, j) holds how many tokens the rest of the recognized text from i and the rest of the
    // correction from j have in common. The extra last row and column stay 0 for the exhausted
    // ends. Filling from the back lets the walk below run forwards. Time and memory grow with the
    // product of the two lengths.
    std::vector<std::vector<int>> table(static_cast<size_t>(n + 1),
                                        std::vector<int>(static_cast<size_t>(m + 1), 0));
    const auto at = [&](int i, int j) -> int& {
        return table[static_cast<size_t>(i)][static_cast<size_t>(j)];
    };
    std::vector<QString> keysA;
    std::vector<QString> keysB;
    for (const auto& t : a) {
        keysA.push_back(alignKey(t));
    }
    for (const auto& t : b) {
        keysB.push_back(alignKey(t));
    }
    const auto matches = [&](int i, int j) {
        return keysA[static_cast<size_t>(i)] == keysB[static_cast<size_t>(j)];
    };
    for (int i = n - 1; i >= 0; --i) {
        for (int j = m - 1; j >= 0; --j) {
            at(i, j) = matches(i, j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        }
    }

    std::vector<Piece> pieces;
    int i = 0;
    int j = 0;
    while (i < n && j < m) {
        if (matches(i, j)) {
            addPiece(true, i, i + 1, j, j + 1, pieces);
            ++i;
            // Otherwise the walk steps to the side that keeps more common tokens ahead. On a tie
            // it consumes the recognized token.
            ++j;
        } else if (at(i + 1, j) < at(i, j + 1)) {
            addPiece(false, i, i, j, j + 1, pieces);
            ++j;
        } else {
            addPiece(false, i, i + 1, j, j, pieces);
            ++i;
        }
    }
    // At least one text is used up here; what remains of the other is a change.
    addPiece(false, i, n, j, m, pieces);

    // A lone shared Chinese character between two word replacements belongs to the change.
    const auto isWordReplacement = [&](const Piece& piece) {
        return !piece.same && hasNonMark(a, piece.oldStart, piece.oldEnd) &&
               hasNonMark(b, piece.newStart, piece.newEnd);
    };
    std::vector<Piece> merged;
    for (size_t k = 0; k < pieces.size(); ++k) {
        Piece piece = pieces[k];
        // The neighbours are looked up in `pieces`, which this loop leaves unmodified, so
        // absorbing one character does not affect the decision on the next.
        const bool absorb = piece.same && piece.oldEnd - piece.oldStart == 1 &&
                            a[static_cast<size_t>(piece.oldStart)].kind == Kind::han && k > 0 &&
                            k + 1 < pieces.size() && isWordReplacement(pieces[k - 1]) &&
                            isWordReplacement(pieces[k + 1]);
        if (absorb) {
            piece.same = false;
        }
        // An absorbed character leaves changed pieces side by side. Joining them lets
        // acceptChange() judge the whole stretch at once.
        if (!piece.same && !merged.empty() && !merged.back().same) {
            merged.back().oldEnd = piece.oldEnd;
            merged.back().newEnd = piece.newEnd;
        } else {
            merged.push_back(piece);
        }
    }

    QString result;
    bool keptStretch = false;
    for (const Piece& piece : merged) {
        const Tokens oldTokens = slice(a, piece.oldStart, piece.oldEnd);
        const Tokens newTokens = slice(b, piece.newStart, piece.newEnd);
        if (piece.same) {
            for (size_t k = 0; k < newTokens.size(); ++k) {
                // Matched tokens can differ only in letter case. After a refused change the first
                // one keeps the recognized case, since the correction's capital may belong to the
                // refused wording: "so we go" corrected to "We go" stays "so we go".
                result += k == 0 && keptStretch ? oldTokens[k].text : newTokens[k].text;
            }
            keptStretch = false;
            continue;
        }
        // The neighbours are taken from the recognized text, because acceptDeletion() looks for
        // repetitions there.
        if (acceptChange(oldTokens, newTokens, slice(a, 0, piece.oldStart),
                         slice(a, piece.oldEnd, n))) {
            for (const auto& token : newTokens) {
                result += token.text;
            }
            keptStretch = false;
            continue;
        }
        QSet<QString> keptFillers;
        for (const auto& token : newTokens) {
            if (isFiller(token)) {
                keptFillers.insert(token.text.toLower());
            }
        }
        bool dropped = false;
        for (const auto& token : oldTokens) {
            if (isFiller(token) && !keptFillers.contains(token.text.toLower())) {
                dropped = true;
            } else if (token.kind == Kind::mark && dropped) {
                const QString last = lastGrapheme(result);
                // The filler opened the line, so the marks after it have nothing to attach to.
                if (last.isEmpty()) {
                    continue;
                }
                // The text ends in a word, so this mark is needed to separate it from what
                // follows, and the tidying ends.
                if (isLetterOrNumber(firstCodePoint(last))) {
                    result += token.text;
                    dropped = false;
                } else if (lists().sentenceEnds.contains(token.text) &&
                           !lists().sentenceEnds.contains(last)) {
                    // A sentence end replaces a weaker mark left before the filler: 好，嗯。 becomes
                    // 好。
                    result.chop(last.size());
                    result += token.text;
                }
            } else {
                result += token.text;
                dropped = false;
            }
        }
        // Marks and fillers alone do not count as kept wording, so the next word may then take the
        // corrected case.
        keptStretch = std::ranges::any_of(
            oldTokens, [](const Token& t) { return t.kind != Kind::mark && !isFiller(t); });
    }
    return result;
}

} // namespace corvela
