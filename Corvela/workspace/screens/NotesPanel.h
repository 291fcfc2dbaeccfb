#pragma once

#include "async/MainTask.h"
#include "languages/Wording.h"
#include "workspace/screens/CopyFeedback.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class AfterMeetingMenuModel;
class Engine;

// The live notes panel: the running session's notes as the controller publishes them, the
// file the meeting was saved as, the AI banner, copy all, the after-the-meeting menu, and
// finalize with its alert. Texts are in the interface language. Main thread only.
class NotesPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString markdown READ markdown NOTIFY markdownChanged)
    // "saved to knowledge base: <file>", empty while the session has no record.
    Q_PROPERTY(QString savedText READ savedText NOTIFY savedChanged)
    // The AI banner's text, empty while it is not shown (the AI ready, or demo mode).
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY stateChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString copyText READ copyText NOTIFY copiedChanged)
    Q_PROPERTY(QString copyHelp READ copyHelp NOTIFY languageChanged)
    Q_PROPERTY(bool finalizing READ finalizing NOTIFY finalizingChanged)
    Q_PROPERTY(bool finalizeEnabled READ finalizeEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString finalizeText READ finalizeText NOTIFY languageChanged)
    Q_PROPERTY(QString finalizeHelp READ finalizeHelp NOTIFY languageChanged)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY languageChanged)
    // The finalize alert: shown while there is an outcome to report.
    Q_PROPERTY(bool alertShown READ alertShown NOTIFY alertChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY alertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertChanged)
    // The after-the-meeting menu: its label, help, two items and the alert of the reminders.
    Q_PROPERTY(QString menuLabel READ menuLabel NOTIFY languageChanged)
    Q_PROPERTY(QString menuHelp READ menuHelp NOTIFY languageChanged)
    Q_PROPERTY(QString mailText READ mailText NOTIFY languageChanged)
    Q_PROPERTY(QString remindersTitle READ remindersTitle NOTIFY languageChanged)
    Q_PROPERTY(QString remindersText READ remindersText NOTIFY menuChanged)
    Q_PROPERTY(bool remindersEnabled READ remindersEnabled NOTIFY menuChanged)
    Q_PROPERTY(bool mailEnabled READ mailEnabled NOTIFY menuChanged)
    Q_PROPERTY(QString menuMessage READ menuMessage NOTIFY menuChanged)

public:
    explicit NotesPanel(QObject* parent = nullptr);
    ~NotesPanel() override;

    Engine* engine() const;
    // Once: the controller whose notes the panel shows. Outside demo mode the notes are read
    // again from the notes engine, as each time the panel appears.
    void setEngine(Engine* engine);

    QString markdown() const;
    QString savedText() const;
    QString bannerText() const;
    bool copied() const { return copy_.copied(); }
    QString copyText() const;
    QString copyHelp() const;
    bool finalizing() const { return finalizing_; }
    bool finalizeEnabled() const;
    QString finalizeText() const;
    QString finalizeHelp() const;
    QString waitingText() const;
    bool alertShown() const { return problem_.has_value(); }
    QString alertTitle() const;
    QString alertMessage() const { return problem_ ? problem_->text() : QString(); }
    AfterMeetingMenuModel* afterMeeting() const { return menu_.get(); }
    QString menuLabel() const;
    QString menuHelp() const;
    QString mailText() const;
    QString remindersTitle() const;
    QString remindersText() const;
    bool remindersEnabled() const;
    bool mailEnabled() const;
    QString menuMessage() const;

    // What copy all puts on the clipboard: the notes without a first line in italics or bold.
    [[nodiscard]] static QString copiedText(const QString& markdown);
    // The after-the-meeting menu's title: the calendar event's title when there is one (even
    // empty), "Meeting" without a saved file, else the file's name without ".md".
    [[nodiscard]] static QString menuTitle(const std::optional<QString>& calendarTitle,
                                           const std::optional<QString>& meetingFile);

    // The panel appears: outside demo mode the notes engine's document is published again.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void copyAll();
    // Finalizes the notes and saves the meeting; the outcome, when there is one to tell,
    // opens the alert. Nothing while a run is under way.
    Q_INVOKABLE void finalize();
    Q_INVOKABLE void dismissAlert();
    // The after-the-meeting menu opens (its action items are found again), and its items.
    Q_INVOKABLE void openMenu();
    Q_INVOKABLE void sendToReminders();
    Q_INVOKABLE void mailNotes();
    Q_INVOKABLE void dismissMenuMessage();

signals:
    void engineChanged();
    void markdownChanged();
    void savedChanged();
    void stateChanged();
    void copiedChanged();
    void finalizingChanged();
    void alertChanged();
    void languageChanged();
    void menuChanged();

private:
    static QCoro::Task<> runFinalize(QPointer<NotesPanel> self);
    bool demo() const;

    QPointer<Engine> engine_;
    CopyFeedback copy_;
    MainTask finalize_;
    bool finalizing_ = false;
    std::optional<Wording> problem_;
    std::unique_ptr<AfterMeetingMenuModel> menu_;
};

} // namespace corvela
