/*
 * Supplies the clear dialog's texts and carries out its answers on the engine. The texts are
 * looked up at each call, so a language change only has to emit textsChanged. Saving runs as a
 * task that outlives the call to saveAndClear, and the session is reset at its end, only after the
 * record was written. The other answers act at once.
 */
#include "captions/screens/TranscriptClearing.h"

#include "languages/L10n.h"
#include "notes/NotesEngine.h"
#include "session/Engine.h"
#include "session/records/RecordsControl.h"

namespace corvela {

TranscriptClearing::TranscriptClearing(QObject* parent) : QObject(parent) {}

Engine* TranscriptClearing::engine() const {
    return engine_;
}

void TranscriptClearing::setEngine(Engine* engine) {
    // A later engine is ignored, so the language signal stays connected once.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &TranscriptClearing::textsChanged);
    emit engineChanged();
    emit textsChanged();
}

QString TranscriptClearing::clearText() {
    return L10n::key(QStringLiteral("clear"));
}

QString TranscriptClearing::title() {
    return L10n::key(QStringLiteral("clear_title"));
}

QString TranscriptClearing::message() {
    return L10n::key(QStringLiteral("clear_msg"));
}

QString TranscriptClearing::saveAndClearText() {
    return L10n::key(QStringLiteral("save_clear"));
}

QString TranscriptClearing::clearOnlyText() {
    return L10n::key(QStringLiteral("direct_clear"));
}

QString TranscriptClearing::cancelText() {
    return L10n::key(QStringLiteral("cancel"));
}

QString TranscriptClearing::forgetTitle() {
    return L10n::text(QStringLiteral("删除最近… / Forget the last…"));
}

QStringList TranscriptClearing::forgetTexts() {
    QStringList texts;
    for (const int minutes : forgetChoices()) {
        // Only the English wording has a singular: 1 gives "1 minute", 5 gives "5 minutes".
        texts << L10n::pair(QStringLiteral("%@ 分钟"),
                            minutes == 1 ? QStringLiteral("%@ minute")
                                         : QStringLiteral("%@ minutes"),
                            {QString::number(minutes)});
    }
    return texts;
}

void TranscriptClearing::saveAndClear() {
    if (!engine_) {
        return;
    }
    engine_->records().saveOverlayTranscript();
    // The text is taken now, before the task starts, so captions that arrive during the save are
    // not part of it.
    const QString transcript = engine_->captions().captions().textWithTranslations();
    // The task holds a QPointer and not the raw pointer, because the engine may be destroyed while
    // the save is under way.
    const QPointer<Engine> engine = engine_;
    saveTask_ = MainTask::start([engine, transcript](const std::shared_ptr<CancellationToken>&) {
        return saveThenReset(engine, transcript);
    });
}

// Both parameters are taken by value so that the coroutine keeps its own copies across the wait;
// references into the lambda that starts it could dangle.
QCoro::Task<> TranscriptClearing::saveThenReset(QPointer<Engine> engine, QString transcript) {
    // The record is made from the live session's lines and times, so the session starts
    // afresh only once it is written.
    const auto saved = co_await engine->saveRecordNow(std::move(transcript));
    // Checked again after the wait, as the engine may have gone in the meantime; then there is
    // nothing left to report to or reset.
    if (!engine) {
        co_return;
    }
    if (!saved) {
        engine->captions().statusLine(Wording::of(
            QStringLiteral("保存失败，字幕未清空 / Saving failed; nothing was cleared")));
        co_return;
    }
    engine->session().resetSession();
}

void TranscriptClearing::clearOnly() {
    if (!engine_) {
        return;
    }
    engine_->notes().notes()->reset();
    engine_->session().resetSession();
}

void TranscriptClearing::forgetLast(int minutes) {
    if (engine_) {
        engine_->forgetLast(minutes);
    }
}

} // namespace corvela
