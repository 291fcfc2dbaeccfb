#include "languages/VocabularyCorrector.h"

#include <utility>

namespace corvela {
namespace {

// `lowered` is `text` in lower case: a whole-word match ignoring case is also a plain match
// there, and most lines have neither.
QString applyLatin(const QString& text, const QString& lowered,
                   const Vocabulary::Corrector::Rule& rule) {
    if (!lowered.contains(rule.loweredAlias)) {
        return text;
    }
    QList<std::pair<qsizetype, qsizetype>> matches;
    for (auto it = rule.regex->globalMatch(text); it.hasNext();) {
        auto match = it.next();
        matches.append({match.capturedStart(), match.capturedLength()});
    }
    QString out = text;
    // Last to first, so that a replacement never moves a range still to be visited.
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        const auto [start, length] = *match;
        if (QStringView(text).mid(start).startsWith(rule.term, Qt::CaseInsensitive)) {
            continue; // already reads as the term here
        }
        out.replace(start, length, rule.term);
    }
    return out;
}

QString applyPlain(const QString& text, const Vocabulary::Corrector::Rule& rule) {
    if (!text.contains(rule.alias)) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    qsizetype position = 0;
    while (true) {
        const qsizetype found = text.indexOf(rule.alias, position);
        if (found < 0) {
            out += QStringView(text).mid(position);
            return out;
        }
        out += QStringView(text).mid(position, found - position);
        out += rule.term;
        // Where the text already reads as the term, the term is kept and skipped whole.
        position = QStringView(text).mid(found).startsWith(rule.term) ? found + rule.term.size()
                                                                      : found + rule.alias.size();
    }
}

} // namespace

Vocabulary::Corrector::Corrector(const QList<Entry>& entries, QStringList hotwords, Respell respell)
    : hotwords_(std::move(hotwords)), respell_(std::move(respell)) {
    for (const Entry& entry : entries) {
        // An empty term or form would make the plain scan stand still.
        if (entry.suggested || entry.aliases.isEmpty() || entry.term.isEmpty()) {
            continue;
        }
        QStringList forms = entry.aliases;
        sortLongestFirst(forms);
        for (const QString& form : forms) {
            if (form.isEmpty() || form == entry.term) {
                continue;
            }
            Rule rule{entry.term, form, std::nullopt, form.toLower()};
            if (isLatinTerm(form)) {
                // escape() escapes character by character, so no form can end the quoting.
                QRegularExpression regex(QStringLiteral("(?<![A-Za-z0-9])") +
                                             QRegularExpression::escape(form) +
                                             QStringLiteral("(?![A-Za-z0-9])"),
                                         QRegularExpression::CaseInsensitiveOption);
                if (regex.isValid()) {
                    rule.regex = std::move(regex);
                }
            }
            rules_.append(std::move(rule));
        }
    }
}

QString Vocabulary::Corrector::apply(const QString& text) const {
    QString out = text;
    QString lowered = out.toLower();
    for (const Rule& rule : rules_) {
        QString next = rule.regex ? applyLatin(out, lowered, rule) : applyPlain(out, rule);
        if (next != out) {
            out = std::move(next);
            lowered = out.toLower();
        }
    }
    return respell_ ? respell_(out, hotwords_) : out;
}

} // namespace corvela
