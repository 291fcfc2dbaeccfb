#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvela {

// The vocabulary text format, shared by the global list (the setting "hotwords") and each
// project's "词表.md": one entry a line, "term | misheard, forms  # note", with a
// suggestions section under a "## 建议…" heading for terms the language model proposed.
//
// Every operation is a pure function of its arguments: nothing here reads or writes a file
// or a setting, nothing fails (lines that do not fit the grammar are skipped), and every
// operation may run on any thread.
class Vocabulary {
public:
    struct Entry {
        QString term;                // canonical spelling, never empty
        QStringList aliases;         // misheard forms, in the order of the line
        std::optional<QString> note; // absent when missing or empty
        bool suggested = false;      // stands in the suggestions section

        bool operator==(const Entry&) const = default;
    };

    // Turns misheard forms into their terms (VocabularyCorrector.h).
    class Corrector;

    // The confirmed lines (before the suggestions heading) and the suggestion lines.
    struct Parts {
        QStringList confirmed;
        QStringList suggestions;
    };

    // "## 建议（AI 生成，核对后移到上方才会改正误写）/ Suggestions (AI; move a line up to apply
    // its corrections)".
    // Trims white space of every kind, line breaks included.
    [[nodiscard]] static QString trimBlanks(const QString& text);

    static QString suggestionsHeading();

    // The starting text of a new project file: the title, a blank line, the two help lines
    // and a blank line, each line ended by "\n".
    static QString templateText();

    // The entries in text order; the first line of a term wins, ignoring case.
    [[nodiscard]] static QList<Entry> parse(const QString& text);

    // The terms of all entries, suggested ones included, each once ignoring case.
    [[nodiscard]] static QStringList hotwords(const QList<Entry>& entries);

    // Every character ASCII or "’", at least one of them a letter.
    [[nodiscard]] static bool isLatinTerm(const QString& text);

    // Longest first by user-perceived characters; equal lengths keep their order.
    static void sortLongestFirst(QStringList& strings);

    // One entry line: "term | a, b  # note".
    [[nodiscard]] static QString line(const QString& term, const QStringList& aliases,
                                      const std::optional<QString>& note);

    // Whether the line that `line` writes reads back as exactly this entry. The format has no
    // escaping: a term or form holding "|", "｜", "=" or "#", a form holding a comma, a line
    // break, or blanks at either end cannot be written.
    [[nodiscard]] static bool canWrite(const QString& term, const QStringList& aliases,
                                       const std::optional<QString>& note);

    [[nodiscard]] static Parts splitSuggestions(const QString& text);

    // Joins the two parts under the canonical heading. `withTemplate` (a project file) starts
    // an empty confirmed part with the template.
    [[nodiscard]] static QString compose(const QStringList& confirmed,
                                         const QStringList& suggestions, bool withTemplate);

    // Writes the entry of `term`: replaces the first confirmed line of `term` or `oldTerm`,
    // or appends it, and removes the suggestion lines of both. The text comes back unchanged
    // when the entry cannot be written (`canWrite`).
    [[nodiscard]] static QString upsert(const QString& term, const QStringList& aliases,
                                        const std::optional<QString>& note,
                                        const std::optional<QString>& oldTerm, const QString& text,
                                        bool withTemplate);

    // Adds one misheard form to the confirmed entry of `term`, moving a suggested entry of
    // that term into the confirmed part.
    [[nodiscard]] static QString addAlias(const QString& alias, const QString& term,
                                          const QString& text, bool withTemplate);

    // Removes every line of `term` (ignoring case) from one of the two parts.
    [[nodiscard]] static QString remove(const QString& term, bool fromSuggestions,
                                        const QString& text, bool withTemplate);

    // Moves the first suggestion line of `term` into the confirmed part; the text unchanged
    // when there is none.
    [[nodiscard]] static QString acceptSuggestion(const QString& term, const QString& text);

    [[nodiscard]] static QString acceptAllSuggestions(const QString& text);

    // Puts `lines` under the canonical heading in place of everything after the first
    // suggestions heading.
    [[nodiscard]] static QString replacingSuggestions(const QString& text,
                                                      const QStringList& lines);
};

} // namespace corvela
