#pragma once

#include "languages/Vocabulary.h"

#include <QRegularExpression>

#include <functional>
#include <optional>

namespace corvela {

// Turns the misheard forms of confirmed vocabulary entries into their terms, then hands the
// text to the hot-word respelling. Built from the vocabulary in force (the global entries
// followed by the project's) whenever it is needed; an immutable value that any thread may
// build and apply.
class Vocabulary::Corrector {
public:
    struct Rule {
        QString term;  // written in place of the form
        QString alias; // the misheard form looked for
        // Whole-word, any-case expression of a Latin form; none for other forms, which are
        // matched as plain text in their exact case.
        std::optional<QRegularExpression> regex;
        QString loweredAlias; // for the quick test before the expression runs
    };

    // The recognizer layer's respelling of near-misses of the hot words; the text itself
    // comes back when it is empty.
    using Respell = std::function<QString(const QString& text, const QStringList& hotwords)>;

    // Rules of the confirmed entries with misheard forms, in entry order, each entry's forms
    // longest first. A form equal to its term makes no rule.
    Corrector(const QList<Entry>& entries, QStringList hotwords, Respell respell);

    // The corrected text.
    [[nodiscard]] QString apply(const QString& text) const;

    const QList<Rule>& rules() const { return rules_; }
    const QStringList& hotwords() const { return hotwords_; }

private:
    QList<Rule> rules_;
    QStringList hotwords_;
    Respell respell_;
};

} // namespace corvela
