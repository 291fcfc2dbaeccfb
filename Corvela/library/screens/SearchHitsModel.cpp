/*
 * Shows the first hits of a full-text search as rows, with a header that counts them all. The
 * search owns the hits and the query; each hitsChanged signal makes refresh() copy the leading
 * hits into the model through a diff keyed by hit id. Place names, cleaned text and highlighting
 * are not stored but worked out in roleData() whenever the view reads them.
 */
#include "library/screens/SearchHitsModel.h"

#include "languages/L10n.h"
#include "library/RecordList.h"

#include <QRegularExpression>

namespace corvela {

namespace {

// A line of the notes shows without the Markdown that marks it as a list item, a task, a
// heading or a quote; a transcript line is shown as it is.
QString shownText(const KbSearch::Hit& hit) {
    if (hit.inTranscript) {
        return hit.text;
    }
    // Anchored at the start, so only one leading marker goes: "- [x] Call Ana" becomes "Call Ana"
    // and "3) Ship" becomes "Ship". A heading needs a space after its hashes, so "#tag" stays
    // whole. Static, so the pattern is built once.
    static const QRegularExpression marker(
        QStringLiteral(R"(^\s*(?:(?:[-*+]|\d+[.)])\s+(?:\[[ xX]\]\s+)?|#{1,6}\s+|>\s*))"));
    return QString(hit.text).remove(marker);
}

} // namespace

SearchHitsModel::SearchHitsModel(KbSearch& search, QObject* parent)
    : ListModel(parent), search_(search) {
    connect(&search_, &KbSearch::hitsChanged, this, &SearchHitsModel::refresh);
    refresh();
}

QString SearchHitsModel::header() const {
    const auto count = search_.hits().size();
    return L10n::pair(QStringLiteral("正文和转写里的 %@ 处"),
                      count == 1 ? QStringLiteral("%@ place in the notes and transcripts")
                                 : QStringLiteral("%@ places in the notes and transcripts"),
                      {QString::number(count)});
}

QVariant SearchHitsModel::data(const QModelIndex& index, int role) const {
    // roleData() gets only the hit, not its row, so this role is answered here. An index that
    // fails the check falls through to the base class.
    if (role == ObjectNameRole &&
        checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QStringLiteral("hit-") + QString::number(index.row());
    }
    return ListModel::data(index, role);
}

QVariant SearchHitsModel::roleData(const KbSearch::Hit& hit, int role) const {
    switch (role) {
    case TitleRole:
        return RecordList::recordTitle(QString::fromStdString(hit.file.name));
    case SpeakerRole:
        return hit.speaker.value_or(QString());
    case PlaceRole:
        return L10n::text(hit.inTranscript ? QStringLiteral("转写 / transcript")
                                           : QStringLiteral("笔记 / notes"));
    case Qt::DisplayRole:
    case TextRole:
        return shownText(hit);
    case MarkedTextRole:
        // The query is marked in the cleaned text, so the spans count from the same string that is
        // shown.
        return markedText(shownText(hit), search_.query());
    case BeforeRole:
        return hit.before.value_or(QString());
    case AfterRole:
        return hit.after.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchHitsModel::roleNames() const {
    return {{TitleRole, "title"},           {SpeakerRole, "speaker"},
            {PlaceRole, "place"},           {TextRole, "text"},
            {MarkedTextRole, "markedText"}, {ObjectNameRole, "rowName"},
            {BeforeRole, "before"},         {AfterRole, "after"}};
}

void SearchHitsModel::retranslate() {
    // An empty list has no first and last index to announce.
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {PlaceRole});
    }
    emit headerChanged();
}

QString SearchHitsModel::markedText(const QString& text, const QString& query) {
    QString out;
    qsizetype from = 0;
    // The spans count in unescaped text, so each piece is escaped only after it is cut out;
    // escaping first would shift them, as "<" grows to "&lt;". For "a<b plan" with a span at 4 of
    // length 4, "a<b " is escaped, "plan" is marked and `from` moves to 8. The spans must come in
    // ascending order without overlap.
    for (const KbSearch::Span& span : KbSearch::highlight(text, query)) {
        out += text.mid(from, span.start - from).toHtmlEscaped();
        // The yellow at 35 % opacity.
        out += QStringLiteral("<b><span style=\"background-color:#59ffff00\">") +
               text.mid(span.start, span.length).toHtmlEscaped() + QStringLiteral("</span></b>");
        from = span.start + span.length;
    }
    return out + text.mid(from).toHtmlEscaped();
}

void SearchHitsModel::refresh() {
    const auto& hits = search_.hits();
    // The smaller of the two counts keeps the end iterator in range: 12 hits give 12 rows, 200
    // give 60.
    replaceAll(
        {hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(std::min(hits.size(), kShown))},
        &KbSearch::Hit::id);
    // Sent even when the rows stay the same, because the total may change beyond the last row
    // shown.
    emit headerChanged();
}

} // namespace corvela
