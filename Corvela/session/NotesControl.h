#pragma once

#include "async/MainTask.h"
#include "notes/NotesEngine.h"
#include "questions/QuestionsEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace corvela {

struct Services;

// The notes concern: the core's live notes and questions engines (made once, never
// replaced), their pace, what final lines they are fed, and the notes document the views
// show. Main thread only; the engines themselves may be called from any thread.
class NotesControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString notesMarkdown READ notesMarkdown NOTIFY notesMarkdownChanged)
    Q_PROPERTY(QStringList questionsList READ questionsList NOTIFY questionsListChanged)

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

private:
    static QCoro::Task<> finalNotes(QPointer<NotesControl> self,
                                    std::shared_ptr<pelnor::NotesEngine> notes,
                                    std::shared_ptr<CancellationToken> cancel);

    Services& services_;
    std::shared_ptr<pelnor::QuestionsEngine> questions_;
    std::shared_ptr<pelnor::NotesEngine> notes_;
    QString notesMarkdown_;
    QStringList questionsList_;
    MainTask finalizeTask_;
};

} // namespace corvela
