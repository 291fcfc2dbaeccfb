/*
 * Exposes a list of questions and answers to QML, one role per value a row shows. The item's
 * status drives most of it: it selects the button, the note under the question, and whether the
 * answer and its sources appear. Texts are built on each read, so a language change needs no new
 * items, only a signal to read the rows again.
 */
#include "workspace/screens/QaListModel.h"

#include "languages/L10n.h"

#include <QVariantMap>

namespace corvela {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QString rowKey(const pelnor::QaItem& item) {
    return QString::number(item.id);
}

const QString kPath = QStringLiteral(" \u203A ");

} // namespace

QaListModel::QaListModel(QObject* parent) : ListModel(parent) {}

QHash<int, QByteArray> QaListModel::roleNames() const {
    return {{IdRole, "itemId"},
            {QuestionRole, "question"},
            {AnswerRole, "answer"},
            {StatusRole, "status"},
            {ManualRole, "manual"},
            {FromKbRole, "fromKb"},
            {FromLiveRole, "fromLive"},
            {AskedAtRole, "askedAt"},
            {QuoteShownRole, "quoteShown"},
            {ControlRole, "control"},
            {NoteRole, "note"},
            {NoteFailedRole, "noteFailed"},
            {AnswerHelpRole, "answerHelp"},
            {GeneralNoteRole, "generalNote"},
            {SourcesTitleRole, "sourcesTitle"},
            {SourcesRole, "sources"}};
}

void QaListModel::take(std::vector<pelnor::QaItem> items) {
    // The item's id serves as the row's key, so a changed question, answer or status does not
    // change which row it is.
    replaceAll(std::move(items), rowKey);
}

void QaListModel::retranslate() {
    // An empty list has no last row to name in the signal. The signal carries no role list, which
    // in Qt means that every role may have changed.
    if (count() > 0) {
        emit dataChanged(index(0), index(count() - 1));
    }
}

bool QaListModel::awaitsAnswer(const pelnor::QaItem& item) {
    // Narrower than the statuses for which control() offers "answer": "none" and "waiting" get
    // that button too but do not count here.
    return item.status == "pending" || item.status == "failed";
}

QString QaListModel::control(const std::string& status) {
    if (status == "pending" || status == "none" || status == "waiting" || status == "failed") {
        return QStringLiteral("answer");
    }
    if (status == "answering") {
        return QStringLiteral("progress");
    }
    if (status == "answered") {
        return QStringLiteral("reanswer");
    }
    // An unknown status gets an empty string and so names no control.
    return {};
}

QString QaListModel::sourceTitle(int number, const pelnor::Passage& passage) {
    // Gives "[1] Project › notes.md › Goals", or "[1] Project › notes.md" for a passage without a
    // heading.
    QString title = QStringLiteral("[") + QString::number(number) + QStringLiteral("] ") +
                    q(passage.project) + kPath + q(passage.file);
    if (!passage.heading.empty()) {
        title += kPath + q(passage.heading);
    }
    return title;
}

QString QaListModel::sourcesTitle(const pelnor::QaItem& item) {
    QString title = L10n::key(QStringLiteral("sources")) + QStringLiteral(" (") +
                    QString::number(item.sources.size()) + QStringLiteral(")");
    // Sources can be present on an answer that is not from the knowledge base. The count then gets
    // the "not_from_kb" text after a middle dot.
    if (!item.fromKb) {
        title += QStringLiteral(" \u00B7 ") + L10n::key(QStringLiteral("not_from_kb"));
    }
    return title;
}

QVariant QaListModel::roleData(const pelnor::QaItem& item, int role) const {
    const bool answered = item.status == "answered";
    switch (role) {
    case IdRole:
        return item.id;
    case Qt::DisplayRole:
    case QuestionRole:
        return q(item.question);
    case AnswerRole:
        // The answer field also holds the text for status "none", which NoteRole shows. Requiring
        // "answered" here keeps that text from appearing twice.
        return answered ? q(item.answer) : QString();
    case StatusRole:
        return q(item.status);
    case ManualRole:
        return item.manual;
    case FromKbRole:
        return item.fromKb;
    case FromLiveRole:
        return item.fromLive;
    case AskedAtRole:
        return item.askedAt;
    case QuoteShownRole:
        // A question typed by hand, or one with an askedAt of 0, shows no quote.
        return !item.manual && item.askedAt > 0;
    case ControlRole:
        return control(item.status);
    case NoteRole:
        if (item.status == "none") {
            return q(item.answer);
        }
        if (item.status == "waiting") {
            return L10n::text(QStringLiteral(
                "暂无答案，继续听会上有没有人回答；结束会议时再查一次 / No answer yet; listening "
                "for one in the meeting, checked again at the end"));
        }
        if (item.status == "failed") {
            return QStringLiteral("⚠️ ") + q(item.error);
        }
        return QString();
    case NoteFailedRole:
        return item.status == "failed";
    case AnswerHelpRole:
        return item.status == "waiting"
                   ? L10n::text(QStringLiteral("现在就答，不再等会上回答 / Answer now instead of "
                                               "waiting for the meeting"))
                   : QString();
    case GeneralNoteRole:
        // This note and the sources title exclude each other: one needs an empty source list, the
        // other a filled one. An answer that is from the knowledge base but has no sources gets
        // neither.
        return answered && item.sources.empty() && !item.fromKb
                   ? L10n::key(QStringLiteral("not_from_kb"))
                   : QString();
    case SourcesTitleRole:
        return answered && !item.sources.empty() ? sourcesTitle(item) : QString();
    case SourcesRole: {
        // Before the answer is there, the role gives an empty list and not an invalid value.
        QVariantList sources;
        if (answered) {
            int number = 0;
            for (const pelnor::Passage& passage : item.sources) {
                // The number is raised before use, so titles start at [1] and follow the order of
                // item.sources; a new order there would renumber them.
                sources.append(
                    QVariantMap{{QStringLiteral("title"), sourceTitle(++number, passage)},
                                {QStringLiteral("text"), q(passage.text)}});
            }
        }
        return sources;
    }
    default:
        return {};
    }
}

} // namespace corvela
