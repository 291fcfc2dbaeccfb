/*
 * Splits a recognizer's growing partial texts into pieces given out once as final and a rest still
 * shown as partial. partialStep() first checks for a restart, then picks an older text from the
 * history and lets commitPoint() compare it with the new one; remainder() cuts off what was
 * already committed. The caller's State carries the committed text and history from one call to
 * the next, so texts must be passed in the order they arrive.
 */
#include "recognition/PartialCommit.h"

#include "languages/Graphemes.h"

#include <algorithm>
#include <string_view>

namespace corvela {
namespace {

QString join(const std::vector<QString>& chars, size_t from, size_t to) {
    QString out;
    for (size_t i = from; i < to; ++i) {
        out += chars[i];
    }
    return out;
}

// Plain constants, never destroyed: a recognizer's thread may still commit a line while the
// process exits.
bool isOneOf(const QString& grapheme, std::u16string_view marks) {
    return grapheme.size() == 1 && marks.find(grapheme.front().unicode()) != marks.npos;
}

bool isSentenceEnd(const QString& grapheme) {
    return isOneOf(grapheme, u"。！？.!?；;");
}

bool isClauseBreak(const QString& grapheme) {
    return isOneOf(grapheme, u"，,、");
}

// The size test must come first: this form of std::equal would read past the end of a shorter
// text.
bool startsWith(const std::vector<QString>& text, const std::vector<QString>& prefix) {
    return prefix.size() <= text.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

} // namespace

QString PartialCommit::remainder(const QString& text, const QString& committed) {
    if (committed.isEmpty()) {
        return text;
    }
    const auto t = Graphemes::split(text);
    const auto c = Graphemes::split(committed);
    if (startsWith(t, c)) {
        return join(t, c.size(), t.size()).trimmed();
    }
    // The beginning was reworded, so look for where the committed text ends, longest tail first.
    // With "abcdef" committed and "Xbcdef gh" as text, n = 6 finds nothing, n = 5 finds "bcdef" at
    // 1, and "gh" is returned. Fewer than 3 committed characters skip the search, and the whole
    // text comes back.
    for (size_t n = std::min<size_t>(c.size(), 8); n >= 3; --n) {
        const auto tail = c.end() - static_cast<long>(n);
        const auto found = std::search(t.begin(), t.end(), tail, c.end());
        if (found != t.end()) {
            return join(t, static_cast<size_t>(found - t.begin()) + n, t.size()).trimmed();
        }
    }
    return text;
}

bool PartialCommit::looksLikeRestart(const QString& previous, const QString& text) {
    const auto p = Graphemes::split(previous);
    const auto t = Graphemes::split(text);
    // The new text must be under half as long: after 12 characters, 5 can be a restart but 6
    // cannot.
    if (p.size() <= 5 || 2 * t.size() >= p.size()) {
        return false;
    }
    size_t shared = 0;
    while (shared < p.size() && shared < t.size() && p[shared] == t[shared]) {
        ++shared;
    }
    return shared < 2;
}

std::optional<QString> PartialCommit::commitPoint(const QString& text, const QString& committed,
                                                  const QString& older, bool cjk) {
    const auto t = Graphemes::split(text);
    const auto c = Graphemes::split(committed);
    const auto o = Graphemes::split(older);
    // Both texts must extend the committed one, which makes `start` a valid offset into each of
    // them below.
    if (!startsWith(t, c) || !startsWith(o, c)) {
        return std::nullopt;
    }
    const long keep = cjk ? 3 : 8;
    // The last `keep` characters can't be committed yet. With cjk, 20 characters and nothing
    // committed, indexes 0 to 16 are tried: a sentence end counts from index 3 (d = 4), a comma
    // from index 14 (d = 15).
    const long limit = static_cast<long>(t.size()) - keep;
    const long start = static_cast<long>(c.size());
    if (start >= limit) {
        return std::nullopt;
    }
    const long sentence = cjk ? 4 : 12;
    const long clause = cjk ? 15 : 50;
    const long blank = cjk ? 45 : 140;
    std::optional<long> best;
    for (long i = start; i < limit; ++i) {
        const long d = i + 1 - start;
        const QString& x = t[static_cast<size_t>(i)];
        const bool isClause = isClauseBreak(x);
        const bool candidate = (isSentenceEnd(x) && d >= sentence) || (isClause && d >= clause) ||
                               (d >= blank && (isClause || x == QStringLiteral(" ")));
        if (!candidate || static_cast<long>(o.size()) <= i) {
            continue;
        }
        // Everything from `start` through the mark must match the older text. Later matches
        // overwrite earlier ones, so the longest stable piece wins.
        if (std::equal(t.begin() + start, t.begin() + i + 1, o.begin() + start)) {
            best = i;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    // The result runs from the beginning of the text, so it replaces the committed text rather
    // than being appended to it.
    return join(t, 0, static_cast<size_t>(*best + 1));
}

PartialCommit::Step PartialCommit::partialStep(const QString& text, Time now, State& state,
                                               bool cjk) {
    QString leftover;
    // This must run before the new text is pushed, while back() is still the previous one, and the
    // leftover must be taken before `committed` is cleared. With the history emptied, `older`
    // stays empty and commitPoint() finds nothing, so the leftover does reach step.final.
    if (!state.history.empty() && looksLikeRestart(state.history.back().text, text)) {
        leftover = remainder(state.history.back().text, state.committed);
        state.committed.clear();
        state.history.clear();
    }
    QString older;
    // Newest first, to get the latest text that is old enough: with entries at 0, 0.5 and 1.0 s
    // and now at 2.0 s, the one at 0.5 s is taken.
    for (auto it = state.history.rbegin(); it != state.history.rend(); ++it) {
        if (now - it->at >= kStability) {
            older = it->text;
            break;
        }
    }
    state.history.push_back({now, text});
    std::erase_if(state.history, [&](const Entry& e) { return now - e.at > kHistory; });

    Step step;
    if (const auto point = commitPoint(text, state.committed, older, cjk)) {
        step.final = state.committed.isEmpty() ? *point : remainder(*point, state.committed);
        state.committed = *point;
    } else {
        step.final = leftover;
    }
    // Uses the updated committed text, so a piece just given out as final is not shown again as
    // partial.
    step.partial = remainder(text, state.committed);
    return step;
}

PartialCommit::Step PartialCommit::closingStep(const QString& text, Time now, State& state) {
    Step step;
    step.final = remainder(text, state.committed);
    state.committed = text;
    // The closed text is the base the next partial texts grow from (or restart against).
    state.history = {{now, text}};
    return step;
}

QString PartialCommit::finalStep(const QString& text, const QString& committed) {
    return remainder(text, committed);
}

} // namespace corvela
