// Fuzz target of a saved record read for the reader and rewritten by the record writers: the
// input, split at its first NUL, is the record's JSON (a small timed record when it does not
// decode) and its Markdown document. The document's outline and questions tie only lines the
// record has, and the section rewrites keep the header and the notes they are given.
#include "library/RecordDocument.h"
#include "records/RecordSections.h"

#include <QTimeZone>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace corvela;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "record document fuzz: %s\n", what);
        std::abort();
    }
}

TranscriptRecord smallRecord() {
    TranscriptRecord record;
    record.title = QStringLiteral("Weekly");
    record.start = QDateTime(QDate(2026, 5, 4), QTime(9, 30), QTimeZone::UTC);
    record.end = record.start.addSecs(600);
    for (int i = 0; i < 6; ++i) {
        TranscriptRecord::Line line;
        line.t = 20.0 * i;
        line.text = QStringLiteral("budget line %1 about the release").arg(i);
        record.lines.push_back(line);
    }
    return record;
}

void checkLines(const std::vector<int>& lines, std::size_t count) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        check(lines[i] >= 0 && static_cast<std::size_t>(lines[i]) < count,
              "a tie to a line the record does not have");
        check(i == 0 || lines[i - 1] < lines[i], "ties not ascending or repeated");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\0');
    const auto decoded = TranscriptRecord::fromJson(split < 0 ? QByteArray() : input.left(split));
    const QString markdown = QString::fromUtf8(split < 0 ? input : input.mid(split + 1));

    const RecordDocument document(decoded ? *decoded : smallRecord(), markdown);
    const std::size_t count = document.record.lines.size();
    for (const auto& group : document.outline) {
        check(!group.items.empty(), "an outline group without items");
        for (const auto& item : group.items) {
            checkLines(item.lines, count);
        }
    }
    for (const auto& question : document.questions) {
        checkLines(question.lines, count);
    }
    (void)document.outlineMarkdown();
    (void)document.questionsMarkdown();

    const QString notes = QStringLiteral("## 笔记 / Notes\n\n- new note\n");
    const QString qa = QStringLiteral("## 问答 / Q&A\n\n### Q?\n\nA.\n");
    for (const QString& rewritten :
         {RecordSections::replacingNotesSection(markdown, notes, qa),
          RecordSections::rebuildRecordNotes(markdown, notes, std::nullopt)}) {
        check(rewritten.contains(QStringLiteral("- new note")), "a rewrite lost the new notes");
    }
    check(RecordSections::replacingQaSection(markdown, qa).contains(QStringLiteral("### Q?")),
          "a rewrite lost the new Q&A");
    const QString title = RecordSections::collapseWhitespace(markdown);
    check(!title.contains(u'\n') && !title.contains(u'/') && !title.contains(u':'),
          "a stored title with a line break or a path mark");
    const QString name = RecordSections::safeFileName(markdown);
    check(!name.contains(u'/') && !name.contains(u'\\') && !name.contains(u'\n'),
          "a file name with a path mark or a line break");
    check(markdown.startsWith(RecordSections::recordStampPrefix(markdown)),
          "a stamp that is not the name's beginning");
    return 0;
}
