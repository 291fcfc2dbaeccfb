#pragma once

#include "import/ImportPipeline.h"
#include "import/screens/ImportChoices.h"
#include "import/screens/ImportProgressPage.h"
#include "languages/screens/LanguageEntries.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The import sheet: the options of one import (project, recognizer and language, speakers,
// translation, notes and questions) as a copy of the pipeline's options that reaches the
// pipeline only when Start is pressed, then the progress page of the run, and the action bar
// of each phase (Cancel and Start; cancel the run and Hide; View the record and Done; Retry
// and Close, or only Close for an import kept to be stored once there is room). Closing never
// touches the run: an import goes on after its sheet is gone.
//
// The copy is taken when the sheet is made and again when the pipeline has probed its file;
// a change of recognizer keeps the language when the new one offers it. Main thread only.
class ImportSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(corvela::ImportProgressPage* progress READ progress CONSTANT)
    // "options", "running" or "finished"; the pipeline's stage by its name.
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    // Header: the film or the waveform icon, the title, and the subtitle (in red for an
    // unreadable file).
    Q_PROPERTY(bool movie READ movie NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool subtitleIsError READ subtitleIsError NOTIFY changed)
    // A saved record recognized again, and its name without ".md".
    Q_PROPERTY(bool recognizeAgain READ recognizeAgain NOTIFY changed)
    Q_PROPERTY(QString recordName READ recordName NOTIFY changed)
    Q_PROPERTY(QStringList projects READ projects NOTIFY changed)
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY changed)
    // Why the chosen project cannot take the import (it was removed); empty while it can.
    Q_PROPERTY(QString projectNote READ projectNote NOTIFY changed)
    Q_PROPERTY(corvela::ImportChoices* recognizers READ recognizers CONSTANT)
    Q_PROPERTY(QString asr READ asr WRITE setAsr NOTIFY changed)
    Q_PROPERTY(corvela::LanguageEntries* languages READ languages CONSTANT)
    Q_PROPERTY(corvela::LanguageEntries* moreLanguages READ moreLanguages CONSTANT)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(bool showsSpeakers READ showsSpeakers NOTIFY changed)
    Q_PROPERTY(bool speakers READ speakers WRITE setSpeakers NOTIFY changed)
    // Translation: "off", "apple" (on-device) or "ai".
    Q_PROPERTY(corvela::ImportChoices* translators READ translators CONSTANT)
    Q_PROPERTY(QString translation READ translation WRITE setTranslation NOTIFY changed)
    Q_PROPERTY(bool sameLanguage READ sameLanguage NOTIFY changed)
    Q_PROPERTY(QString targetLanguage READ targetLanguage NOTIFY changed)
    Q_PROPERTY(QString targetName READ targetName NOTIFY changed)
    // "Translated by …" for AI translation; empty otherwise.
    Q_PROPERTY(QString translatedBy READ translatedBy NOTIFY changed)
    // Notes engine: "off", "apple" or api("id").
    Q_PROPERTY(corvela::ImportChoices* notesEngines READ notesEngines CONSTANT)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY changed)
    Q_PROPERTY(bool makeNotes READ makeNotes WRITE setMakeNotes NOTIFY changed)
    Q_PROPERTY(bool makeQa READ makeQa WRITE setMakeQa NOTIFY changed)
    Q_PROPERTY(bool notesTogglesEnabled READ notesTogglesEnabled NOTIFY changed)
    Q_PROPERTY(bool aiAvailable READ aiAvailable NOTIFY changed)
    Q_PROPERTY(bool showsNoEngineNote READ showsNoEngineNote NOTIFY changed)
    // Action bar.
    Q_PROPERTY(bool eventActive READ eventActive NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY changed)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)
    Q_PROPERTY(bool showsViewRecord READ showsViewRecord NOTIFY changed)
    // Retry after a cancel or a failure; not for an import kept to be stored later.
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    // The saved record the user asked to see; empty until then.
    Q_PROPERTY(QString viewingProject READ viewingProject NOTIFY viewingChanged)
    Q_PROPERTY(QString viewingName READ viewingName NOTIFY viewingChanged)

public:
    explicit ImportSheet(QObject* parent = nullptr);
    ~ImportSheet() override;

    Engine* engine() const;
    // Once: the controller whose import pipeline the sheet sets up and follows.
    void setEngine(Engine* engine);
    ImportProgressPage* progress() { return &progress_; }

    QString phase() const;
    QString stage() const;
    bool movie() const;
    QString title() const;
    QString subtitle() const;
    bool subtitleIsError() const;
    bool recognizeAgain() const;
    QString recordName() const;
    QStringList projects() const;
    QString project() const { return config_.project; }
    void setProject(const QString& project);
    QString projectNote() const;
    ImportChoices* recognizers() { return &recognizers_; }
    QString asr() const { return storedName(config_.asr); }
    void setAsr(const QString& asr);
    LanguageEntries* languages() { return &languages_; }
    LanguageEntries* moreLanguages() { return &moreLanguages_; }
    QString language() const { return config_.language; }
    void setLanguage(const QString& language);
    bool showsSpeakers() const;
    bool speakers() const { return config_.speakers; }
    void setSpeakers(bool on);
    ImportChoices* translators() { return &translators_; }
    QString translation() const;
    void setTranslation(const QString& tag);
    bool sameLanguage() const;
    QString targetLanguage() const;
    QString targetName() const;
    QString translatedBy() const;
    ImportChoices* notesEngines() { return &notesEngines_; }
    QString notes() const { return config_.notes.text(); }
    void setNotes(const QString& tag);
    bool makeNotes() const { return config_.makeNotes; }
    void setMakeNotes(bool on);
    bool makeQa() const { return config_.makeQa; }
    void setMakeQa(bool on);
    bool notesTogglesEnabled() const;
    bool aiAvailable() const;
    bool showsNoEngineNote() const;
    bool eventActive() const;
    bool canStart() const;
    bool cancelling() const;
    bool canCancel() const;
    bool showsViewRecord() const { return savedRecord().has_value(); }
    bool canRetry() const;
    QString viewingProject() const;
    QString viewingName() const;

    // The sheet's options as they stand.
    const ImportPipeline::Config& config() const { return config_; }
    // When the elapsed time of the run counts from.
    QDateTime startedAtGuess() const { return startedAt_; }

    // Start: the options go to the pipeline and the run starts.
    Q_INVOKABLE void start();
    // Cancel, Hide, Done and Close: the sheet asks to go; the run is left alone.
    Q_INVOKABLE void close();
    // Cancel during the run.
    Q_INVOKABLE void cancelRun();
    Q_INVOKABLE void retry();
    // View the record: the saved record becomes the one to show.
    Q_INVOKABLE void viewRecord();
    // The record view went away.
    Q_INVOKABLE void clearViewing();

    // --- The sheet's rules

    // The language kept after a change of recognizer whose languages are `codes`.
    [[nodiscard]] static QString languageFor(const QString& language, const QStringList& codes);
    // The recognition language and the target name the same language and script; never for
    // automatic detection.
    [[nodiscard]] static bool sameLanguageAs(const QString& language, const QString& target);
    // The engine AI translation uses: the notes engine, else the chosen provider.
    [[nodiscard]] static ImportPipeline::Notes effectiveEngine(const ImportPipeline::Notes& notes,
                                                               const QString& apiProvider);
    [[nodiscard]] static QString engineName(const ImportPipeline::Notes& engine);
    // A speaker model that can tell the file's speakers apart is at hand.
    [[nodiscard]] static bool speakerModelAtHand(bool speakerModel, bool efficientModel,
                                                 bool preciseAllowed, bool nemotron);
    // "Duration 4:05", with " · recorded …" when the file says when.
    [[nodiscard]] static QString fileLine(double duration, const std::optional<QDateTime>& created);
    [[nodiscard]] static QString phaseOf(ImportPipeline::Stage::Kind kind);

signals:
    void engineChanged();
    void changed();
    void viewingChanged();
    // The sheet is to go away.
    void closed();

private:
    void pipelineChanged();
    // The pickers' rows and the language lists, read again.
    void refreshChoices();
    void refreshLanguages();
    std::optional<pelnor::KbFile> savedRecord() const;
    QDateTime now() const;

    QPointer<Engine> engine_;
    ImportPipeline* importer_ = nullptr;
    ImportProgressPage progress_;
    ImportPipeline::Config config_;
    ImportPipeline::Stage::Kind lastStage_ = ImportPipeline::Stage::Kind::idle;
    QDateTime startedAt_;
    std::optional<pelnor::KbFile> viewing_;
    ImportChoices recognizers_;
    ImportChoices translators_;
    ImportChoices notesEngines_;
    LanguageEntries languages_;
    LanguageEntries moreLanguages_;
};

} // namespace corvela
