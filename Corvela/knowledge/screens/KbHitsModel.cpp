/*
 * Turns search hits into rows a QML list can show, with the query marked in the matching line. The
 * hits and the query arrive together through show(), and roleData() derives its texts from them on
 * demand. Some of those texts depend on more than the hit itself, namely on the query or the
 * interface language, so show() and retranslate() announce those roles separately.
 */
#include "knowledge/screens/KbHitsModel.h"

#include "knowledge/KbFileRules.h"
#include "languages/L10n.h"

#include <QLocale>

namespace corvela {

// The query is stored before the rows are replaced, so a view that reads MarkedRole during the
// replacement already gets the new one. A hit found by both the old and the new query keeps its id
// and content while its marking differs, hence the extra signal over the rows.
void KbHitsModel::show(std::vector<KbSearch::Hit> hits, const QString& query) {
    const bool queryChanged = query != query_;
    query_ = query;
    replaceAll(std::move(hits), [](const KbSearch::Hit& hit) { return hit.id; });
    if (queryChanged && count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {MarkedRole});
    }
}

// KindRole and DateRole are the roles roleData() words by language; another translated role has to
// join this list or it keeps its old wording after a switch. An empty model has no last index to
// signal.
void KbHitsModel::retranslate() {
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1), {KindRole, DateRole});
    }
}

// `at` is the first character not yet written. In an 8-character text, a span at 2 of length 3
// writes characters 0 and 1 plain and 2 to 4 bold, then moves `at` to 5; a further span starting
// at 4 would overlap and is skipped. Pieces are escaped one by one after cutting, because escaping
// first would shift the span positions.
QString KbHitsModel::marked(const QString& text, const QString& query) {
    QString html;
    qsizetype at = 0;
    for (const auto& span : KbSearch::highlight(text, query)) {
        if (span.start < at || span.start + span.length > text.size()) {
            continue; // an occurrence that does not map into the text stays plain
        }
        html += text.mid(at, span.start - at).toHtmlEscaped();
        html += QStringLiteral("<b><span style=\"background-color: rgba(255, 214, 0, 0.35)\">") +
                text.mid(span.start, span.length).toHtmlEscaped() + QStringLiteral("</span></b>");
        at = span.start + span.length;
    }
    return html + text.mid(at).toHtmlEscaped();
}

QVariant KbHitsModel::roleData(const KbSearch::Hit& hit, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return KbFileRules::hitTitle(QString::fromStdString(hit.file.name));
    case ProjectRole:
        return QString::fromStdString(hit.file.project);
    case DateRole:
        if (!hit.date) {
            return QString();
        }
        // Year, abbreviated month and day in the order the language writes them.
        return L10n::lang().startsWith(u"zh")
                   ? QLocale(QLocale::Chinese).toString(hit.date->date(), u"yyyy年M月d日")
                   : QLocale().toString(hit.date->date(), u"MMM d, yyyy");
    case SpeakerRole:
        return hit.speaker.value_or(QString());
    case KindRole:
        return L10n::text(hit.inTranscript ? QStringLiteral("转写 / transcript")
                                           : QStringLiteral("记录 / record"));
    case BeforeRole:
        return hit.before.value_or(QString());
    case AfterRole:
        return hit.after.value_or(QString());
    case MarkedRole:
        return marked(hit.text, query_);
    case RowNameRole:
        return QStringLiteral("kb-hit-") + hit.id;
    default:
        return {};
    }
}

// QML reads the roles by these names. A new role needs an entry here as well as a case in
// roleData().
QHash<int, QByteArray> KbHitsModel::roleNames() const {
    return {{TitleRole, "title"},     {ProjectRole, "project"}, {DateRole, "date"},
            {SpeakerRole, "speaker"}, {KindRole, "kind"},       {BeforeRole, "before"},
            {AfterRole, "after"},     {MarkedRole, "marked"},   {RowNameRole, "rowName"}};
}

} // namespace corvela
