#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

namespace corvela {

// The rules the knowledge-base screens apply to a file of a project: whether it is a document
// or a meeting record, its information line, the text a dragged row carries and what a drop
// reads back from it. Pure functions; any thread.
class KbFileRules {
public:
    // The project's vocabulary file: listed like any file, never picked for deletion.
    static QString vocabularyFileName() { return QStringLiteral("词表.md"); }

    // A document unless the name begins with a record's stamp ("yyyy-MM-dd HHmm ") and holds
    // no "/" (a file of a linked folder is a document whatever its name).
    [[nodiscard]] static bool isDocument(const QString& name);

    // "12 KB · 4 chunks", then " · ✓ embedded" when every chunk has a vector (0 of 0
    // included) or " · 3/4 embedded" when some have; in the interface language.
    [[nodiscard]] static QString infoLine(std::uint64_t size, std::uint32_t chunks,
                                          std::uint32_t embedded);

    // The text a dragged file row carries: its project, U+001F and its name.
    [[nodiscard]] static QString dragText(const QString& project, const QString& name);
    // The project and name of a dragged row's text, cut at the first U+001F; none without.
    [[nodiscard]] static std::optional<std::pair<QString, QString>>
    parseDragText(const QString& text);

    // The name without its extension and the record's stamp: what a rename offers.
    [[nodiscard]] static QString renamePrefill(const QString& name);

    // The file's name with every ".md" taken out, as a search hit's header shows it.
    [[nodiscard]] static QString hitTitle(const QString& name);

    // A document's title in the reader: the last part of its name without its extension,
    // or the fixed index title for a linked folder's index document; in the interface
    // language.
    [[nodiscard]] static QString documentTitle(const QString& name);
    // The subfolders a document lies in inside its project; empty at the top.
    [[nodiscard]] static QString documentFolder(const QString& name);
};

} // namespace corvela
