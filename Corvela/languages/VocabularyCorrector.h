#pragma once

#include "languages/Vocabulary.h"

#include <QHash>

#include <functional>

namespace corvela {

// Turns the misheard forms of confirmed vocabulary entries into their terms, then hands the
// text to the hot-word respelling. Built from the vocabulary in force (the global entries
// followed by the project's) whenever it is needed; an immutable value that any thread may
// build and apply.
//
// The text is read once, left to right, and what is written in place of a form is never
// read again: a term that holds its own form cannot grow, and the work is linear in the text.
class Vocabulary::Corrector {
public:
    struct Rule {
        // Written in place of the form: the entry's term, or the term of a later entry that
        // has that whole term as one of its own forms.
        QString term;
        QString alias; // the misheard form looked for
        // A Latin form is matched as a whole word in any case; other forms are matched as
        // plain text in their exact case.
        bool latin = false;
    };

    // The recognizer layer's respelling of near-misses of the hot words; the text itself
    // comes back when it is empty.
    using Respell = std::function<QString(const QString& text, const QStringList& hotwords)>;

    // Rules of the confirmed entries with misheard forms, in entry order, each entry's forms
    // longest first. A form equal to its term makes no rule.
    Corrector(const QList<Entry>& entries, QStringList hotwords, Respell respell);

    // The corrected text. Where several rules could start at one place, the earlier rule
    // wins; where the text already reads as a rule's term, that term is kept whole.
    [[nodiscard]] QString apply(const QString& text) const;

    const QList<Rule>& rules() const { return rules_; }
    const QStringList& hotwords() const { return hotwords_; }

private:
    // What the scan looks for: each rule's form and, where the rule's own term holds that
    // form after its start, the term, so that the form is not rewritten inside it.
    struct Pattern {
        QString text;
        bool anyCase = false;
        qsizetype rule = 0;
        qsizetype guard = -1; // the term's slot among the guarded terms, for a term
    };

    QList<Pattern> patterns_;
    // The term of each rule's own entry, before later entries are followed.
    QStringList ownTerms_;
    // For each rule, the slot of its guarded term, or -1.
    QList<qsizetype> guards_;
    qsizetype guardCount_ = 0;
    QList<Rule> rules_;
    // Pattern indices, ascending, by their first character: as written for exact patterns,
    // case-folded for the others.
    QHash<char16_t, QList<qsizetype>> exactStarts_;
    QHash<char16_t, QList<qsizetype>> foldedStarts_;
    QStringList hotwords_;
    Respell respell_;
};

} // namespace corvela
