#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvela {

// What the knowledge screens and the linked-folder sync share about folders linked into a
// project: the saved link, which files of an original folder are taken, the name a folder
// gets in a project, and the order of a folder's documents. Pure functions over the file
// system, any thread.
class KbFolders {
public:
    // A saved link: where a project's copy of a folder came from.
    struct Link {
        QString project;
        QString folder; // the copy's folder in the project
        QString path;   // the original folder when the link was last written
        std::optional<QByteArray> bookmark;
        QDateTime syncedAt;
        bool operator==(const Link&) const = default;
    };

    // One text document of an original folder.
    struct SourceFile {
        QString relative; // below the folder, "/" between names
        QString path;     // where it lies (a link inside the folder: its target)
        qint64 size = 0;  // 0 when unknown
        QDateTime modified;
    };

    // A file that was not taken, and why ("a link out of the folder", …).
    struct Refused {
        QString relative;
        QString reason;
    };

    struct Scan {
        std::vector<SourceFile> documents;
        int other = 0;
        std::vector<Refused> refused;
        // The cap was reached with more of the folder left: the rest was not looked at.
        bool cutShort = false;
        // Entries that could not be looked at and subfolders that could not be listed (also
        // among `refused`): which documents they hold is not known.
        QStringList unknown;
    };

    static constexpr qint64 kMaxDocumentBytes = 2'000'000;
    static constexpr int kMaxDocuments = 3000;

    // "CORVELA.md": the name of every per-folder index document.
    [[nodiscard]] static QString indexFileName();
    // Ends in ".md", ".markdown", ".txt" or ".text", in any letter case.
    [[nodiscard]] static bool isTextDocument(const QString& name);
    // The name a folder is copied in under: trimmed, "/", ":" and "\" in their full-width
    // forms, leading "." removed, "Document" for nothing, and "transcripts (documents)" for
    // "transcripts", which holds the records' companions.
    [[nodiscard]] static QString safeFolderName(const QString& name);

    // The text documents of `folder` and its subfolders and the count of the other files.
    // Hidden files and folders and any "node_modules" are skipped. A document over 2,000,000
    // bytes, or an index-named file at the top, counts as other. Symbolic links are never
    // followed out of the folder: a link whose target lies outside is refused, and a linked
    // folder is not walked (what it holds inside the folder is reached by its own path).
    // At most 3,000 documents: a crowded folder costs one listing of its names past them. A
    // subfolder that cannot be listed and an entry that cannot be looked at are refused. A
    // folder that cannot be walked gives nothing.
    [[nodiscard]] static Scan scan(const QString& folder);

    // Whether document `a` sorts before `b`: by parent folder first, then by whole path, in
    // the locale's order with numbers compared by value ("Doc 2" before "Doc 10").
    [[nodiscard]] static bool pathOrder(const QString& a, const QString& b);
    // Sorts two texts in that order (names of folders, say).
    [[nodiscard]] static bool standardOrder(const QString& a, const QString& b);

    // One entry of a folder's index: a document and what it covers (empty: no line).
    struct Entry {
        QString name;
        QString text;
        bool operator==(const Entry&) const = default;
    };
    // The entries of one first-level subfolder ("<folder>/<sub>/"), or of the documents
    // directly in the folder ("<folder>/").
    struct Group {
        QString key;
        std::vector<Entry> entries;
    };

    // What the language model is shown of a document within `budget` characters: its first
    // 40 headings (when it has more than one), cut to a third of the budget, then its
    // beginning, at least 400 characters.
    [[nodiscard]] static QString documentSketch(const QString& text, qsizetype budget);
    // A model's reply as one paragraph: lines trimmed and joined by blanks, list bullets and
    // surrounding quotes dropped; over 420 characters cut back to the last sentence end past
    // 140 characters, else cut with "…".
    [[nodiscard]] static QString excerpt(const QString& reply);
    // The entries in path order, grouped by first-level subfolder in order of appearance.
    [[nodiscard]] static std::vector<Group> subfolderGroups(std::vector<Entry> entries,
                                                            const QString& folder);
    // The index document: heading, a quote line naming the AI, the number of entries and the
    // time and warning that hand edits are lost, the overview (when not empty), then every
    // entry as a bullet under a heading per parent folder. In Chinese or English.
    [[nodiscard]] static QString renderIndex(const QString& folder, const QString& overview,
                                             const std::vector<Entry>& entries,
                                             const QDateTime& date, bool chinese);

    // The links as the setting stores them: a JSON array of objects with "project",
    // "folder", "path", "bookmark" (Base64, left out when none) and "syncedAt" (seconds since
    // 2001-01-01 UTC). Reading gives no links for bytes that do not decode.
    [[nodiscard]] static QByteArray encodeLinks(const std::vector<Link>& links);
    [[nodiscard]] static std::vector<Link> decodeLinks(const QByteArray& bytes);
};

} // namespace corvela
