#pragma once

#include "async/MainTask.h"
#include "records/screens/RecordSource.h"
#include "session/live/EndDraft.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The end-of-session form: the title, start, end, place and project the session is saved
// with, filled in each time the form is shown (the calendar's title, else the running one,
// replaced by the title proposed at the end only while the user has not changed it), and the
// three ways out: keep going, discard, save. Listening pauses while the form shows and comes
// back whenever it goes without ending the session. The draft record it gives the export menu
// is the session as the form names it. Main thread only.
class EndSession : public RecordSource {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY fieldsChanged)
    Q_PROPERTY(QDateTime start READ start WRITE setStart NOTIFY fieldsChanged)
    Q_PROPERTY(QDateTime end READ end WRITE setEnd NOTIFY fieldsChanged)
    // The times as the form shows and takes them: "yyyy-MM-dd HH:mm" in local time; a text
    // that is no such time is ignored.
    Q_PROPERTY(QString startText READ startText WRITE setStartText NOTIFY fieldsChanged)
    Q_PROPERTY(QString endText READ endText WRITE setEndText NOTIFY fieldsChanged)
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY fieldsChanged)
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY fieldsChanged)
    // The controller's projects in its order, and the picked one's row (-1: none of them).
    Q_PROPERTY(QStringList projects READ projects NOTIFY projectsChanged)
    Q_PROPERTY(int projectIndex READ projectIndex NOTIFY fieldsChanged)
    Q_PROPERTY(bool hasTranscript READ hasTranscript NOTIFY hasTranscriptChanged)
    Q_PROPERTY(bool preparing READ preparing NOTIFY stateChanged)
    Q_PROPERTY(bool finishing READ finishing NOTIFY stateChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY stateChanged)
    Q_PROPERTY(QString titlePlaceholder READ titlePlaceholder NOTIFY stateChanged)

public:
    explicit EndSession(QObject* parent = nullptr);
    ~EndSession() override;

    Engine* engine() const;
    // Once: the controller whose session the form ends.
    void setEngine(Engine* engine);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QDateTime start() const { return start_; }
    void setStart(const QDateTime& start);
    QDateTime end() const { return end_; }
    void setEnd(const QDateTime& end);
    QString startText() const { return timeText(start_); }
    void setStartText(const QString& text) { setStart(parseTime(text)); }
    QString endText() const { return timeText(end_); }
    void setEndText(const QString& text) { setEnd(parseTime(text)); }
    QString location() const { return location_; }
    void setLocation(const QString& location);
    QString project() const { return project_; }
    void setProject(const QString& project);
    QStringList projects() const;
    int projectIndex() const { return static_cast<int>(projects().indexOf(project_)); }
    bool hasTranscript() const;
    bool preparing() const { return preparing_; }
    bool finishing() const { return finishing_; }
    bool copied() const { return copied_; }
    QString titlePlaceholder() const;

    // The form is shown: listening pauses and the fields are filled in (see the class comment).
    Q_INVOKABLE void prepare();
    // The form went (its buttons or the window's close): listening comes back unless the
    // session ended; a preparation still waiting is dropped.
    Q_INVOKABLE void disappeared();
    // Back to the session.
    Q_INVOKABLE void keepGoing();
    // The draft's plain transcript on the clipboard; "Copied" for 1.5 s.
    Q_INVOKABLE void copyTranscript();
    // Ends the session: saved with the form's fields, or thrown away.
    Q_INVOKABLE void save() { finish(true); }
    Q_INVOKABLE void discard() { finish(false); }

    // The session as the form names it: the trimmed title (none when blank), the times and
    // the place (none when empty).
    std::optional<TranscriptRecord> exportedRecord() const override;
    // What Save hands the controller: the fields as typed, the place none when empty.
    EndDraft draft() const;

    // A time as the form shows it.
    static QString timeText(const QDateTime& time);
    // An invalid time for a text that is not one.
    static QDateTime parseTime(const QString& text);

    // The title after the proposal came: a proposal replaces an empty title, or the running
    // title filled in that the user left as it was; a typed or calendar title stays.
    static QString titleAfterProposal(const QString& title,
                                      const std::optional<QString>& suggestion,
                                      const std::optional<QString>& proposal);

signals:
    void engineChanged();
    void fieldsChanged();
    void projectsChanged();
    void hasTranscriptChanged();
    void stateChanged();
    // The form is done (Keep going, Save, Discard): its window closes.
    void done();

private:
    static QCoro::Task<> runPrepare(QPointer<EndSession> self, QPointer<Engine> engine,
                                    std::shared_ptr<CancellationToken> cancel,
                                    std::optional<QString> suggestion);
    static QCoro::Task<> runCopiedReset(QPointer<EndSession> self, QPointer<Engine> engine);
    void finish(bool save);
    void updateTranscript();
    void setState(bool& field, bool value);

    QPointer<Engine> engine_;
    QString title_;
    QDateTime start_ = QDateTime::currentDateTime();
    QDateTime end_ = start_;
    // The user set the end since the form was filled in.
    bool endSet_ = false;
    QString location_;
    QString project_;
    bool preparing_ = true;
    bool finishing_ = false;
    bool copied_ = false;
    int copies_ = 0;
    bool lastHasTranscript_ = false;
    std::optional<QDateTime> shownFor_;
    MainTask preparation_;
};

} // namespace corvela
