#pragma once

#include "async/MainTask.h"
#include "import/ImportPipeline.h"
#include "platform/calendar/CalendarMeeting.h"
#include "start/screens/CalendarMeetingRows.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The start screen of a project: the start button and its action, the last session's
// summary, the session options (audio input, keeping the recording, recording the place) and
// the calendar event that will name the session. The options are the settings themselves,
// stored at once and followed when they change elsewhere. The screen reloads the knowledge
// base's lists and the calendar when it appears, the calendar again when calendar naming is
// switched or the application comes forward. Main thread only.
class StartEvent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // The project sessions started here go into.
    Q_PROPERTY(
        QString fixedProject READ fixedProject WRITE setFixedProject NOTIFY fixedProjectChanged)
    // The start button may be pressed: a project, nothing stopping the start in the checklist,
    // no session running and no start under way.
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY startEnabledChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY startEnabledChanged)
    // The last session's one-line report in the interface language; empty while none.
    Q_PROPERTY(QString lastSummary READ lastSummary NOTIFY lastSummaryChanged)
    // "mic", "system" or "both"; its row among audioSourceTexts.
    Q_PROPERTY(QString audioSource READ audioSource WRITE setAudioSource NOTIFY optionsChanged)
    Q_PROPERTY(int audioSourceIndex READ audioSourceIndex NOTIFY optionsChanged)
    Q_PROPERTY(QStringList audioSourceTexts READ audioSourceTexts NOTIFY textsChanged)
    Q_PROPERTY(bool keepRecording READ keepRecording WRITE setKeepRecording NOTIFY optionsChanged)
    Q_PROPERTY(
        bool recordLocation READ recordLocation WRITE setRecordLocation NOTIFY optionsChanged)
    // The calendar line: "" (none), "picker" (two or more events) or "label" (the one event).
    Q_PROPERTY(QString calendarLine READ calendarLine NOTIFY calendarChanged)
    Q_PROPERTY(QString calendarLabel READ calendarLabel NOTIFY calendarChanged)
    // The picker's selection: 0 for "Work it out", else the row of the picked event plus 1.
    Q_PROPERTY(int pickedRow READ pickedRow NOTIFY calendarChanged)
    // The picker's face: the picked event's entry, or "Work it out".
    Q_PROPERTY(QString pickedTitle READ pickedTitle NOTIFY calendarChanged)
    // The hint beside the picker while no listed event is picked; empty otherwise.
    Q_PROPERTY(QString pickHint READ pickHint NOTIFY calendarChanged)
    Q_PROPERTY(corvela::CalendarMeetingRows* meetings READ meetings CONSTANT)
    // An import runs: the import menu is disabled.
    Q_PROPERTY(bool importing READ importing NOTIFY importChanged)
    // The import status row: the current or last import's progress or outcome; empty while
    // the pipeline is idle.
    Q_PROPERTY(QString importStatus READ importStatus NOTIFY importChanged)
    // The open panel's filters for the files an import takes.
    Q_PROPERTY(QStringList importFilters READ importFilters CONSTANT)

public:
    // What the card's calendar line shows.
    struct Line {
        QString kind;
        QString label;
        bool operator==(const Line&) const = default;
    };

    explicit StartEvent(QObject* parent = nullptr);
    ~StartEvent() override;

    Engine* engine() const;
    // Once: the controller the screen starts sessions on.
    void setEngine(Engine* engine);
    QString fixedProject() const { return fixedProject_; }
    void setFixedProject(const QString& project);

    bool startEnabled() const;
    bool starting() const { return start_.running(); }
    QString lastSummary() const;
    QString audioSource() const;
    // Stores the choice; a capture that runs or is starting switches to it. The choice in
    // force, or a value that is none of the three, changes nothing.
    void setAudioSource(const QString& source);
    int audioSourceIndex() const;
    QStringList audioSourceTexts() const;
    bool keepRecording() const;
    void setKeepRecording(bool on);
    bool recordLocation() const;
    void setRecordLocation(bool on);
    QString calendarLine() const { return line_.kind; }
    QString calendarLabel() const { return line_.label; }
    int pickedRow() const;
    QString pickedTitle() const;
    QString pickHint() const;
    CalendarMeetingRows* meetings() { return &meetings_; }
    bool importing() const;
    QString importStatus() const;
    QStringList importFilters() const;

    // The start button: starts a session in the project; once started, the project is
    // remembered as "lastProject" and started() follows. A refused start does nothing more
    // (the controller reports why in the summary).
    Q_INVOKABLE void start();
    // The screen came into view: the knowledge base's lists and the calendar are read again.
    Q_INVOKABLE void appeared();
    // The picker's entry at `row` (0: "Work it out") becomes the pick.
    Q_INVOKABLE void pick(int row);
    // The open panel chose `file`: it goes to the import pipeline as the user's own file, for a
    // new record. Refused by the pipeline while an import runs.
    Q_INVOKABLE void importFile(const QUrl& file);
    // The status row pressed: the import sheet shows again.
    Q_INVOKABLE void showImport();
    // The source values in menu order, with audioSourceTexts.
    Q_INVOKABLE static QStringList audioSourceValues();

    // An event's title, or the interface side of "(untitled event)".
    static QString meetingTitle(const CalendarMeeting& meeting);
    // A picker entry: title · start time of day · number of people.
    static QString meetingMenuTitle(const CalendarMeeting& meeting, const QLocale& locale);
    // The status row's text for `stage` of the import of `fileName`; `fraction` is the part
    // recognized, 0 to 1. Empty while idle.
    static QString importStatusText(const ImportPipeline::Stage& stage, const QString& fileName,
                                    double fraction);
    // The card's calendar line for the listed events and the one chosen from them.
    static Line lineOf(bool calendarNaming, const std::vector<CalendarMeeting>& meetings,
                       const std::optional<CalendarMeeting>& chosen);

signals:
    void engineChanged();
    void fixedProjectChanged();
    void startEnabledChanged();
    void lastSummaryChanged();
    void optionsChanged();
    void textsChanged();
    void calendarChanged();
    void importChanged();
    // A session started from this screen.
    void started();

private:
    static QCoro::Task<> runStart(QPointer<StartEvent> self, QPointer<Engine> engine,
                                  QString project, bool recordLocation);
    void refreshCalendar();
    void updateCalendar();
    void settingChanged(const QString& key);

    QPointer<Engine> engine_;
    QString fixedProject_;
    MainTask start_;
    MainTask calendarRefresh_;
    CalendarMeetingRows meetings_;
    Line line_;
};

} // namespace corvela
