/*
 * Presents the captions control's current quote as a sheet with one row per line. The quote stays
 * with the controller: shown() asks for it on each read, while lines_ holds a copy that
 * takeQuote() replaces whenever the controller signals a change. dismiss() therefore only clears
 * the controller's quote and leaves the sheet's own state alone.
 */
#include "workspace/screens/QuoteSheet.h"

#include "languages/L10n.h"
#include "session/Engine.h"

#include <QDateTime>

namespace corvela {

QHash<int, QByteArray> QuoteLinesModel::roleNames() const {
    return {{TimeRole, "time"},
            {TextRole, "text"},
            {TranslationRole, "translation"},
            {TargetRole, "target"}};
}

QString QuoteLinesModel::timeText(std::chrono::system_clock::time_point time) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
}

QVariant QuoteLinesModel::roleData(const TranscriptQuote::Line& line, int role) const {
    switch (role) {
    case TimeRole:
        return timeText(line.time);
    case Qt::DisplayRole:
    case TextRole:
        return line.text;
    case TranslationRole:
        return line.translation.value_or(QString());
    case TargetRole:
        return line.isTarget;
    default:
        return {};
    }
}

QuoteSheet::QuoteSheet(QObject* parent) : QObject(parent) {}

Engine* QuoteSheet::engine() const {
    return engine_;
}

void QuoteSheet::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(&engine->captions(), &CaptionControl::quoteChanged, this, &QuoteSheet::takeQuote);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &QuoteSheet::languageChanged);
    emit engineChanged();
    // A quote may have been published before this sheet existed, and no signal would come for it.
    takeQuote();
}

void QuoteSheet::takeQuote() {
    // engine_ needs no check, as this runs only from setEngine() and from a signal of the engine's
    // own captions.
    const auto& quote = engine_->captions().quote();
    // Each quote is a sheet of its own.
    lines_.reset(quote ? quote->lines : std::vector<TranscriptQuote::Line>());
    // Sent after the rows are replaced, because targetRow() searches lines_ when QML reads it
    // again.
    emit quoteChanged();
}

bool QuoteSheet::shown() const {
    return engine_ && engine_->captions().quote().has_value();
}

// The first target line counts: the third of five gives 2, and no target or no quote gives -1.
int QuoteSheet::targetRow() const {
    const auto& rows = lines_.rows();
    const auto target = std::ranges::find_if(rows, &TranscriptQuote::Line::isTarget);
    return target == rows.end() ? -1 : int(target - rows.begin());
}

QString QuoteSheet::title() const {
    return L10n::text(QStringLiteral("原话 / What was said"));
}

QString QuoteSheet::closeText() const {
    return L10n::text(QStringLiteral("关闭 / Close"));
}

void QuoteSheet::dismiss() {
    if (engine_) {
        engine_->captions().clearQuote();
    }
}

} // namespace corvela
