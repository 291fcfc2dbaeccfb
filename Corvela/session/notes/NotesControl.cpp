/*
 * Owns the notes and questions engines, feeds them final lines and publishes their results to the
 * views. The setters emit only on a real difference, so callers may publish the same state
 * repeatedly. Final notes run as a task that can outlast this object: it holds the object weakly
 * and the engine strongly. In demo mode neither that task nor a session reset publishes the
 * engine's document.
 */
#include "session/notes/NotesControl.h"

#include "async/CoreAwait.h"
#include "session/Services.h"
#include "settings/Settings.h"

namespace corvela {

NotesControl::NotesControl(Services& services, const QString& uiCode, QObject* parent)
    : QObject(parent), services_(services),
      questions_(pelnor::QuestionsEngine::create(services.clock)),
      notes_(pelnor::NotesEngine::create(
          (uiCode == u"zh-HK" ? QStringLiteral("zh-Hant") : uiCode).toStdString(),
          services.clock)) {}

void NotesControl::setQuestionsList(QStringList questions) {
    if (questions != questionsList_) {
        questionsList_ = std::move(questions);
        emit questionsListChanged();
    }
}

void NotesControl::setNotesMarkdown(const QString& markdown) {
    if (markdown != notesMarkdown_) {
        notesMarkdown_ = markdown;
        emit notesMarkdownChanged();
    }
}

// The list goes out under its own signal first. Items and error share questionsChanged, emitted
// once after both are stored, so its slots never see new items beside an old error.
void NotesControl::setQuestions(QStringList questions, std::vector<pelnor::QaItem> items,
                                std::optional<QString> error) {
    setQuestionsList(std::move(questions));
    if (items == qaItems_ && error == questionsError_) {
        return;
    }
    qaItems_ = std::move(items);
    questionsError_ = std::move(error);
    emit questionsChanged();
}

void NotesControl::setQaItems(std::vector<pelnor::QaItem> items) {
    setQuestions(questionsList_, std::move(items), questionsError_);
}

void NotesControl::refreshQaItems() {
    setQaItems(questions_->items());
}

// With the remembered texts cleared, the same error coming back counts as new. List and items are
// handed back unchanged, so questionsChanged fires only if an error was shown.
void NotesControl::forgetEngineErrors() {
    lastNotesError_.clear();
    lastQuestionsError_.clear();
    setQuestions(questionsList_, qaItems_, std::nullopt);
}

void NotesControl::applyLowPowerPace() {
    const bool lowPower = services_.settings->boolean(QStringLiteral("lowPower"));
    notes_->set_pace(lowPower ? 300.0 : 150.0, lowPower ? 600.0 : 120.0);
    questions_->set_check_interval(lowPower ? 60.0 : 10.0);
    services_.logInfo(QStringLiteral("[pace] low power ") +
                      (lowPower ? QStringLiteral("on") : QStringLiteral("off")));
}

void NotesControl::applyQuestionSettings() {
    const Settings& settings = *services_.settings;
    questions_->set_auto_answer(settings.boolean(QStringLiteral("qaAutoAnswer"), true));
    questions_->set_general_fallback(settings.boolean(QStringLiteral("qaGeneralFallback"), true));
}

void NotesControl::feedNotesAndQuestions(const QString& line) {
    const Settings& settings = *services_.settings;
    const std::string text = line.toStdString();
    // Both switches are read for each line, so a change applies from the next line; a line skipped
    // here is not fed later.
    if (settings.boolean(QStringLiteral("notesEnabled"), true)) {
        notes_->add_line(text);
    }
    if (settings.boolean(QStringLiteral("qaEnabled"), true)) {
        questions_->add_line(text);
    }
}

void NotesControl::startFinalNotes() {
    finalizeTask_.cancel();
    QPointer<NotesControl> self = this;
    finalizeTask_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return finalNotes(self, notes_, std::move(cancel));
    });
}

QCoro::Task<> NotesControl::finalNotes(QPointer<NotesControl> self,
                                       std::shared_ptr<pelnor::NotesEngine> notes,
                                       std::shared_ptr<CancellationToken> cancel) {
    if (!self) {
        co_return;
    }
    // A failed request already shows in the engine's document; it is not an error here.
    co_await awaitEnd(notes->finalize(false));
    // During the wait the object may have gone, or a newer run or cancelFinalNotes() may have
    // cancelled this one; its document must then not replace the one shown.
    if (!self || cancel->isCancelled()) {
        co_return;
    }
    if (!self->services_.demoLanguage) {
        self->setNotesMarkdown(QString::fromStdString(notes->markdown()));
    }
}

void NotesControl::cancelFinalNotes() {
    finalizeTask_.cancel();
    finalizeTask_ = MainTask();
}

void NotesControl::resetForSession() {
    notes_->reset();
    // The document is read after the engine's reset; read before, it would show the previous
    // session's notes again.
    if (!services_.demoLanguage) {
        setNotesMarkdown(QString::fromStdString(notes_->markdown()));
    }
}

} // namespace corvela
