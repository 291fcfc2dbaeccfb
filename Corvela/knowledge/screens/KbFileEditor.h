#pragma once

#include "async/MainTask.h"
#include "languages/Wording.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

Q_MOC_INCLUDE("session/Engine.h")

namespace pelnor {
struct KbFile;
}

namespace corvela {

class AfterMeetingMenuModel;
class Engine;

// The editor of one knowledge-base file as plain Markdown: the text as typed beside the text
// last loaded or saved, the footer's status, saving through the controller (which indexes the
// file again) and the question before unsaved text is dropped. A file that changed on disk
// since it was loaded is not written over silently: the first save says so and keeps the
// edits, a second save writes them.
//
// For a meeting record it also writes the notes again from the transcript, streaming them
// into the text; recognizes the kept recording again through the import pipeline (the text
// is read again once the pipeline is done with this record, whoever started it); offers the
// after-the-meeting menu over the text. The host sets the engine and the file, then calls
// load() each time the editor is shown. Main thread only.
class KbFileEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileChanged)
    Q_PROPERTY(QString fileProject READ fileProject WRITE setFileProject NOTIFY fileChanged)
    Q_PROPERTY(QString recordText READ recordText WRITE setRecordText NOTIFY textChanged)
    Q_PROPERTY(bool unsaved READ unsaved NOTIFY textChanged)
    // The header's title block: the file's name, and its project with its chunks.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY fileChanged)
    // The footer: its text and its kind ("notice", "error", "unsaved" or "hint").
    Q_PROPERTY(QString footerText READ footerText NOTIFY footerChanged)
    Q_PROPERTY(QString footerKind READ footerKind NOTIFY footerChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged)
    Q_PROPERTY(bool confirmDiscard READ confirmDiscard NOTIFY confirmDiscardChanged)
    // The header's record actions.
    Q_PROPERTY(bool regenerating READ regenerating NOTIFY stateChanged)
    Q_PROPERTY(QString regenerationStatus READ regenerationStatus NOTIFY stateChanged)
    Q_PROPERTY(bool showsRegenerate READ showsRegenerate NOTIFY stateChanged)
    Q_PROPERTY(bool canRegenerate READ canRegenerate NOTIFY stateChanged)
    Q_PROPERTY(bool showsRecognizeAgain READ showsRecognizeAgain NOTIFY stateChanged)
    Q_PROPERTY(bool canRecognizeAgain READ canRecognizeAgain NOTIFY stateChanged)
    // The import sheet of a re-recognition is shown; the pipeline works on this file.
    Q_PROPERTY(bool recognizing READ recognizing NOTIFY stateChanged)
    Q_PROPERTY(bool beingRecognized READ beingRecognized NOTIFY stateChanged)
    // The after-the-meeting menu over the text.
    Q_PROPERTY(QString afterMeetingName READ afterMeetingName NOTIFY menuChanged)
    Q_PROPERTY(QString afterMeetingHelp READ afterMeetingHelp NOTIFY menuChanged)
    Q_PROPERTY(QString remindersText READ remindersText NOTIFY menuChanged)
    Q_PROPERTY(bool remindersEnabled READ remindersEnabled NOTIFY menuChanged)
    Q_PROPERTY(bool mailEnabled READ mailEnabled NOTIFY menuChanged)
    Q_PROPERTY(QString menuMessage READ menuMessage NOTIFY menuChanged)

public:
    explicit KbFileEditor(QObject* parent = nullptr);
    ~KbFileEditor() override;

    Engine* engine() const;
    void setEngine(Engine* engine);
    QString fileName() const { return fileName_; }
    void setFileName(const QString& name);
    QString fileProject() const { return fileProject_; }
    void setFileProject(const QString& project);
    QString recordText() const { return recordText_; }
    void setRecordText(const QString& text);
    const QString& savedRecord() const { return savedRecord_; }
    bool unsaved() const { return recordText_ != savedRecord_; }
    QString subtitle() const;
    QString footerText() const;
    QString footerKind() const;
    bool canSave() const { return unsaved() && !beingRecognized_; }
    bool confirmDiscard() const { return confirmDiscard_; }
    const std::optional<Wording>& error() const { return error_; }
    const std::optional<Wording>& notice() const { return notice_; }

    bool regenerating() const { return regenerating_; }
    // In the interface language.
    QString regenerationStatus() const;
    // A record with its companion transcript, or a text holding its transcript.
    bool showsRegenerate() const;
    bool canRegenerate() const;
    // The record has a kept recording.
    bool showsRecognizeAgain() const;
    bool canRecognizeAgain() const;
    bool recognizing() const { return recognizing_; }
    bool beingRecognized() const { return beingRecognized_; }

    QString afterMeetingName() const;
    QString afterMeetingHelp() const;
    QString remindersText() const;
    bool remindersEnabled() const;
    bool mailEnabled() const;
    QString menuMessage() const;

    // The file's place under the knowledge base's root; none for a name that leads out of
    // its project.
    std::optional<QString> location() const;
    // The file as the knowledge base lists it (its name and project when it is not listed).
    pelnor::KbFile file() const;

    Q_INVOKABLE QString text(const QString& bilingual, const QString& uiLang) const;

    // Reads the file (the empty text when it cannot be read) as the text shown and saved.
    Q_INVOKABLE void load();
    // Writes unsaved text and closes (closed()); a failure keeps the editor open with its text.
    Q_INVOKABLE void save();
    // Closes at once without unsaved text, else asks first (confirmDiscard).
    Q_INVOKABLE void cancel();
    // The question's answers.
    Q_INVOKABLE void discard();
    Q_INVOKABLE void keepEditing();
    // Shows the file's folder in the desktop's file manager.
    Q_INVOKABLE void reveal();

    // Writes the notes again from the transcript, showing them as they come; the saved
    // record replaces the text, a failure gives back the text as it was and says why.
    // Nothing while the text has unsaved edits (they are saved or dropped first).
    Q_INVOKABLE void regenerate();
    // Hands the kept recording to the import pipeline with this record as its target; the
    // import sheet shows when the pipeline takes it.
    Q_INVOKABLE void recognizeAgain();
    // The import sheet went away: the pipeline is told and the file read again.
    Q_INVOKABLE void importSheetClosed();

    // The after-the-meeting menu opens, and its items.
    Q_INVOKABLE void openAfterMeeting();
    Q_INVOKABLE void sendToReminders();
    Q_INVOKABLE void mailNotes();
    Q_INVOKABLE void dismissMenuMessage();

signals:
    void engineChanged();
    void fileChanged();
    void textChanged();
    void footerChanged();
    void stateChanged();
    void confirmDiscardChanged();
    void menuChanged();
    // The editor is done: the host closes its sheet.
    void closed();

private:
    static QCoro::Task<> runRegeneration(QPointer<KbFileEditor> self, QPointer<Engine> engine,
                                         pelnor::KbFile record, QString starting);
    std::optional<QString> readDisk() const;
    std::optional<QString> recording() const;
    void setError(std::optional<Wording> error);
    void setNotice(std::optional<Wording> notice);
    void setText(const QString& text);
    void importerChanged();

    QPointer<Engine> engine_;
    QString fileName_;
    QString fileProject_;
    QString recordText_;
    QString savedRecord_;
    // What the file on disk held at the last load or save (none: it could not be read).
    std::optional<QString> diskText_;
    std::optional<Wording> error_;
    std::optional<Wording> notice_;
    bool confirmDiscard_ = false;
    // A quit waiting on the answer to the discard question.
    std::function<void()> quitAfterDiscard_;
    bool regenerating_ = false;
    QString regenerationStatus_;
    bool recognizing_ = false;
    bool beingRecognized_ = false;
    // The text had unsaved edits when the pipeline took this record.
    bool unsavedWhenRecognized_ = false;
    MainTask regeneration_;
    std::unique_ptr<AfterMeetingMenuModel> menu_;
};

} // namespace corvela
