#pragma once

#include "kb/KbFile.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvela {

// The text search over the knowledge base's files: the query as one substring, ignoring
// case and accents, in the lines of every listed file and of each record's transcript,
// narrowed to one project, one speaker and a period. Each hit carries the line before and
// after it. The view that owns it calls run() after its pause in typing.
//
// Reads the files itself, on the calling thread, and keeps every file it read, compactly (its
// text once, in UTF-8), with whether it was there at all. The kept copies are trusted until the
// owner passes on a change notice of the knowledge base (filesChanged()): a keystroke reads nothing
// from the disk, and the run after a notice checks each file's modification time once, reading
// again only the files whose time changed. Main thread only.
class KbSearch : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(QStringList speakers READ speakers NOTIFY speakersChanged)

public:
    enum class Period { all, week, month, year };

    static constexpr std::size_t kMaxHits = 300;

    // One matching line.
    struct Hit {
        QString id; // project "/" file name "/" r or t "/" 0-based line index
        pelnor::KbFile file;
        bool inTranscript = false;
        int lineNumber = 0; // 1-based
        QString text;       // trimmed of blanks
        std::optional<QString> before;
        std::optional<QString> after;
        std::optional<QString> speaker; // transcript lines only
        std::optional<QDateTime> date;  // the record document's date
        bool operator==(const Hit&) const = default;
    };

    // A transcript's speaker per line and its heading lines.
    struct Speakers {
        std::vector<std::optional<QString>> speakers;
        std::vector<bool> headers;
    };

    explicit KbSearch(QObject* parent = nullptr);

    QString query() const { return query_; }
    void setQuery(const QString& query);
    std::optional<QString> project;
    std::optional<QString> speaker;
    Period period = Period::all;

    [[nodiscard]] const std::vector<Hit>& hits() const { return hits_; }
    [[nodiscard]] QStringList speakers() const { return speakers_; }
    [[nodiscard]] bool searching() const { return searching_; }
    // The trimmed query is not empty.
    [[nodiscard]] bool hasQuery() const;

    // One search over `files`, which lie at root/<project>/<name>, published when done. A
    // blank query only empties the hits. `now` is the moment the period counts back from.
    void run(const std::vector<pelnor::KbFile>& files, const QString& root, const QDateTime& now);
    // The knowledge base announced a change: files may have been written, added or removed
    // since the last run, which the next run checks.
    void filesChanged() { ++generation_; }

    // Where a hit's text shows the query, to be set bold on a yellow ground: each
    // occurrence's start and length in `text`, ignoring case and accents as the search does.
    struct Span {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Span&) const = default;
    };
    [[nodiscard]] static std::vector<Span> highlight(const QString& text, const QString& query);

    // The first moment a period keeps; none for all.
    [[nodiscard]] static std::optional<QDateTime> cutoff(Period period, const QDateTime& now);
    // A document's date: its "Time: yyyy-MM-dd HH:mm" header line among the first 12 lines,
    // else the "yyyy-MM-dd HHmm" stamp its file name begins with; local time.
    [[nodiscard]] static std::optional<QDateTime> documentDate(const QStringList& lines,
                                                               const QString& name);
    [[nodiscard]] static Speakers transcriptSpeakers(const QStringList& lines);
    // Whether `a` comes before `b`: newest document first, then file name descending,
    // transcript lines before the record's own, then the later line first.
    [[nodiscard]] static bool hitOrder(const Hit& a, const Hit& b);
    // `text` case-folded without accents, for matching; line feeds stay, so a match is
    // found again in its line.
    [[nodiscard]] static QString folded(const QString& text);

signals:
    void queryChanged();
    void hitsChanged();
    void speakersChanged();
    void searchingChanged();

private:
    struct Needle;

    // One file kept for matching. A project of thousands of records keeps all of them, so each
    // is held once: its text as read, with where each line begins, and the speakers of a
    // transcript as one number per line. A folded copy is kept only when folding changes more
    // than the case of ASCII letters; otherwise the text itself is matched, ignoring that case.
    struct Document {
        std::string text; // UTF-8
        std::vector<std::uint32_t> lineStarts;
        std::string folded; // empty while plainFold
        std::vector<std::uint32_t> foldedLineStarts;
        bool plainFold = true;
        QStringList speakerNames; // a transcript's speakers, each once
        // A transcript's speaker per line: kNoSpeaker, kHeading, or an index of speakerNames.
        std::vector<std::uint32_t> speakerOf;
        std::optional<QDateTime> date;

        static constexpr std::uint32_t kNoSpeaker = 0xFFFFFFFF;
        static constexpr std::uint32_t kHeading = 0xFFFFFFFE;

        [[nodiscard]] qsizetype lineCount() const {
            return static_cast<qsizetype>(lineStarts.size());
        }
        [[nodiscard]] QString line(qsizetype index) const;
        [[nodiscard]] bool heading(qsizetype index) const;
        [[nodiscard]] std::optional<QString> speaker(qsizetype index) const;
        [[nodiscard]] std::optional<QString> neighbour(qsizetype index) const;
        // One hit per line that holds the folded query, headings left out.
        void match(const Needle& query, const pelnor::KbFile& file, bool inTranscript,
                   const std::optional<QDateTime>& date, std::vector<Hit>& hits) const;
    };

    // What is kept of one path: its parsed text (none when it is missing or cannot be read)
    // and the modification time it was read at.
    struct Cached {
        std::optional<Document> document;
        QDateTime modified;
        qint64 size = -1;
        std::uint64_t checked = 0; // the generation whose notices it has seen
    };

    // The parsed file, as kept while no change was announced since it was checked, else
    // from the cache while its modification time and size are unchanged; none when it
    // cannot be read. Read as the knowledge base's load reads it: text that is not valid
    // UTF-8 comes with replacement characters.
    const Document* document(const QString& path, bool inTranscript);
    void setSearching(bool searching);

    QString query_;
    std::vector<Hit> hits_;
    QStringList speakers_;
    bool searching_ = false;
    // Node-based, so a document found stays where it is while others are added.
    std::unordered_map<QString, Cached> cache_;
    std::uint64_t generation_ = 1;
};

} // namespace corvela
