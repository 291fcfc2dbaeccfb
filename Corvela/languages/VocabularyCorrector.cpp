#include "languages/VocabularyCorrector.h"

#include <QSet>

#include <utility>
#include <vector>

namespace corvela {
namespace {

char16_t folded(QChar c) {
    return c.toCaseFolded().unicode();
}

bool isWordCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

Qt::CaseSensitivity caseOf(bool anyCase) {
    return anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

bool readsAs(QStringView text, const QString& pattern, bool anyCase) {
    return text.size() >= pattern.size() &&
           text.first(pattern.size()).compare(pattern, caseOf(anyCase)) == 0;
}

} // namespace

Vocabulary::Corrector::Corrector(const QList<Entry>& entries, QStringList hotwords, Respell respell)
    : hotwords_(std::move(hotwords)), respell_(std::move(respell)) {
    QList<qsizetype> entryOf;
    qsizetype entryNumber = 0;
    for (const Entry& entry : entries) {
        // An empty term or form would make the scan stand still.
        if (entry.suggested || entry.aliases.isEmpty() || entry.term.isEmpty()) {
            continue;
        }
        QStringList forms = entry.aliases;
        sortLongestFirst(forms);
        // A form the entry repeats could never win where its first rule lost, and every
        // repeat would be tried again at each place the text starts like it.
        QSet<QString> made;
        for (const QString& form : forms) {
            if (form.isEmpty() || form == entry.term) {
                continue;
            }
            const bool latin = isLatinTerm(form);
            const QString key = latin ? form.toCaseFolded() : form;
            if (made.contains(key)) {
                continue;
            }
            made.insert(key);
            rules_.append(Rule{entry.term, form, latin});
            ownTerms_.append(entry.term);
            entryOf.append(entryNumber);
        }
        ++entryNumber;
    }

    // A term that a later entry has as a whole misheard form is written as that entry's
    // term, and so on, as if the entries ran one after the other; text written here is never
    // read again. Each step moves to a later entry, so this ends.
    QHash<QString, QList<qsizetype>> byForm; // rule indices, ascending, by folded form
    for (qsizetype i = 0; i < rules_.size(); ++i) {
        byForm[rules_[i].alias.toCaseFolded()].append(i);
    }
    for (qsizetype i = 0; i < rules_.size(); ++i) {
        qsizetype at = i;
        QString& term = rules_[i].term;
        for (bool moved = true; moved;) {
            moved = false;
            for (const qsizetype j : byForm.value(term.toCaseFolded())) {
                const Rule& later = rules_[j];
                if (j > at && entryOf[j] > entryOf[at] &&
                    term.compare(later.alias, caseOf(later.latin)) == 0 &&
                    !readsAs(term, ownTerms_[j], later.latin)) {
                    term = ownTerms_[j];
                    at = j;
                    moved = true;
                    break;
                }
            }
        }
    }

    guards_.fill(-1, rules_.size());
    for (qsizetype i = 0; i < rules_.size(); ++i) {
        const Rule& rule = rules_[i];
        // "New York" with the form "York": the form inside the term is no mishearing.
        if (ownTerms_[i].indexOf(rule.alias, 1, caseOf(rule.latin)) > 0) {
            guards_[i] = guardCount_++;
            patterns_.append(Pattern{ownTerms_[i], rule.latin, i, guards_[i]});
        }
        patterns_.append(Pattern{rule.alias, rule.latin, i, -1});
    }
    for (qsizetype p = 0; p < patterns_.size(); ++p) {
        const Pattern& pattern = patterns_[p];
        if (pattern.anyCase) {
            foldedStarts_[folded(pattern.text.front())].append(p);
        } else {
            exactStarts_[pattern.text.front().unicode()].append(p);
        }
    }
}

QString Vocabulary::Corrector::apply(const QString& text) const {
    if (patterns_.isEmpty()) {
        return respell_ ? respell_(text, hotwords_) : text;
    }
    static const QList<qsizetype> none;
    // Where each guarded term that the scan has passed the start of ends.
    std::vector<qsizetype> guardedUntil(static_cast<std::size_t>(guardCount_), 0);
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = 0; at < text.size();) {
        const auto exact = exactStarts_.constFind(text[at].unicode());
        const auto anyCase = foldedStarts_.constFind(folded(text[at]));
        const QList<qsizetype>& a = exact == exactStarts_.cend() ? none : *exact;
        const QList<qsizetype>& b = anyCase == foldedStarts_.cend() ? none : *anyCase;
        const QStringView rest = QStringView(text).mid(at);
        const Pattern* found = nullptr;
        // Both lists ascend, so merging them tries the patterns in rule order.
        for (qsizetype i = 0, j = 0; found == nullptr && (i < a.size() || j < b.size());) {
            const qsizetype p = j >= b.size() || (i < a.size() && a[i] < b[j]) ? a[i++] : b[j++];
            const Pattern& pattern = patterns_[p];
            if (!readsAs(rest, pattern.text, pattern.anyCase)) {
                continue;
            }
            if (pattern.guard >= 0) {
                auto& until = guardedUntil[static_cast<std::size_t>(pattern.guard)];
                until = std::max(until, at + pattern.text.size());
                continue;
            }
            const Rule& rule = rules_[pattern.rule];
            const qsizetype end = at + pattern.text.size();
            const qsizetype guard = guards_[pattern.rule];
            const bool wordEdge =
                !rule.latin || ((at == 0 || !isWordCharacter(text[at - 1])) &&
                                (end == text.size() || !isWordCharacter(text[end])));
            // Where the text already reads as the term, it stays as it is.
            if (!wordEdge || readsAs(rest, ownTerms_[pattern.rule], rule.latin) ||
                (guard >= 0 && at < guardedUntil[static_cast<std::size_t>(guard)])) {
                continue;
            }
            found = &pattern;
        }
        if (found == nullptr) {
            ++at;
            continue;
        }
        if (out.isEmpty()) {
            out.reserve(text.size() + text.size() / 4);
        }
        out += QStringView(text).mid(copied, at - copied);
        out += rules_[found->rule].term;
        at += found->text.size();
        copied = at;
    }
    QString corrected = copied == 0 ? text : out + QStringView(text).mid(copied);
    return respell_ ? respell_(corrected, hotwords_) : corrected;
}

} // namespace corvela
