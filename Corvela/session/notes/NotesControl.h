#pragma once

#include "async/MainTask.h"
#include "notes/NotesEngine.h"
#include "questions/QuestionsEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace corvela {

struct Services;

// The notes concern: the core's live notes and questions engines (made once, never
// replaced), their pace, what final lines they are fed, and the notes document the views
// show. Main thread only; the engines themselves may be called from any thread.
class NotesControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString notesMarkdown READ notesMarkdown NOTIFY notesMarkdownChanged)
    Q_PROPERTY(QStringList questionsList READ questionsList NOTIFY questionsListChanged)
    Q_PROPERTY(QString questionsError READ questionsErrorText NOTIFY questionsChanged)

public:
    // The notes engine writes in `uiCode`, the interface language ("zh-HK" as "zh-Hant").
    NotesControl(Services& services, const QString& uiCode, QObject* parent = nullptr);

    const std::shared_ptr<pelnor::NotesEngine>& notes() const { return notes_; }
    const std::shared_ptr<pelnor::QuestionsEngine>& questions() const { return questions_; }

    QString notesMarkdown() const { return notesMarkdown_; }
    void setNotesMarkdown(const QString& markdown);

    // The questions detected so far, as texts.
    const QStringList& questionsList() const { return questionsList_; }
    void setQuestionsList(QStringList questions);
    // The questions engine's items as last published, and the one error the questions view
    // shows: the questions tick's, or a typed question's that failed since, as the core gave it
    // (a bilingual literal is worded where it is shown).
    const std::vector<pelnor::QaItem>& qaItems() const { return qaItems_; }
    const std::optional<QString>& questionsError() const { return questionsError_; }
    QString questionsErrorText() const { return questionsError_.value_or(QString()); }
    void setQuestions(QStringList questions, std::vector<pelnor::QaItem> items,
                      std::optional<QString> error);
    // Publishes `items` (the questions engine's list as a whole, or the demo's); the error
    // stays.
    void setQaItems(std::vector<pelnor::QaItem> items);
    // Publishes the questions engine's list as it stands.
    void refreshQaItems();
    // The errors of the notes and questions ticks that were last reported, so that an
    // unchanged error is reported once; read and replaced by the tick loop.
    QString& lastNotesError() { return lastNotesError_; }
    QString& lastQuestionsError() { return lastQuestionsError_; }
    // The language model became usable: old errors are no longer shown or remembered.
    void forgetEngineErrors();

    // Minutes every 150 s, key points every 120 s and questions checked every 10 s; with
    // "lowPower" 300 s, 600 s and 60 s. Logs "[pace] low power on" or "off".
    void applyLowPowerPace();
    // "qaAutoAnswer" and "qaGeneralFallback" to the questions engine.
    void applyQuestionSettings();

    // One final line with its speaker prefix, to the notes engine when "notesEnabled" is on
    // and to the questions engine when "qaEnabled" is on.
    void feedNotesAndQuestions(const QString& line);

    // Makes the final notes of the session that just ended and publishes them (outside demo
    // mode); a failure leaves the live notes shown. Cancels an older run first.
    void startFinalNotes();
    const MainTask& finalizeTask() const { return finalizeTask_; }
    // Cancels the final notes' run, if any, and forgets it.
    void cancelFinalNotes();
    // A new session's notes: the engines start empty, and outside demo mode the empty
    // document is shown.
    void resetForSession();

signals:
    void notesMarkdownChanged();
    void questionsListChanged();
    // The items or the error of the questions changed.
    void questionsChanged();

private:
    static QCoro::Task<> finalNotes(QPointer<NotesControl> self,
                                    std::shared_ptr<pelnor::NotesEngine> notes,
                                    std::shared_ptr<CancellationToken> cancel);

    Services& services_;
    std::shared_ptr<pelnor::QuestionsEngine> questions_;
    std::shared_ptr<pelnor::NotesEngine> notes_;
    QString notesMarkdown_;
    QStringList questionsList_;
    std::vector<pelnor::QaItem> qaItems_;
    std::optional<QString> questionsError_;
    QString lastNotesError_;
    QString lastQuestionsError_;
    MainTask finalizeTask_;
};

} // namespace corvela
