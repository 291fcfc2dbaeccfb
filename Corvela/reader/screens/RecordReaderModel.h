#pragma once

#include "async/MainTask.h"
#include "kb/KbFile.h"
#include "languages/Wording.h"
#include "library/RecordDocument.h"
#include "reader/LineRanges.h"
#include "reader/screens/RecordingPlayer.h"
#include "records/RecordSpeakerScope.h"
#include "records/screens/RecordSource.h"
#include "session/speakers/SpeakerRetellControl.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The record reader's state for one saved record: the record parsed for reading, loaded
// again whenever the knowledge base's listing changes, and the corrections the reader hands
// to the session controller. A line edit is written only when the saved line still reads as
// the reader showed it; otherwise the edit is dropped and the record shown afresh. The
// controller must outlive the reader. Made by the reader's screen for the record it is given
// (loaded once the screen is complete, and again for every other record it is given), or in
// C++ for one record. It is the export menu's source: the record as last loaded. Main thread
// only.
class RecordReaderModel : public RecordSource, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY fileChanged REQUIRED)
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY fileChanged REQUIRED)
    // The record's Markdown file name in the project's folder.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fileChanged REQUIRED)
    Q_PROPERTY(bool loaded READ loaded NOTIFY documentChanged)
    Q_PROPERTY(QString title READ title NOTIFY documentChanged)
    // The record has audio spans (a record with a kept recording always has): its lines play
    // when tapped and the playback bar shows.
    Q_PROPERTY(bool hasAudio READ hasAudio NOTIFY documentChanged)
    // The speaker names offered while naming a speaker: the project's recent names, and the
    // names known for the project.
    Q_PROPERTY(QStringList nameSuggestions READ nameSuggestions NOTIFY documentChanged)
    Q_PROPERTY(QStringList knownNames READ knownNames NOTIFY documentChanged)
    // Speakers may be named and lines corrected: no other work holds the record.
    Q_PROPERTY(bool canChange READ canChange NOTIFY operationsChanged)
    // The side panel lists the outline ("outline") or the questions ("questions").
    Q_PROPERTY(QString side READ side WRITE setSide NOTIFY sideChanged)
    // The record's notes are still being finalized: the outline waits for them.
    Q_PROPERTY(bool pending READ pending NOTIFY operationsChanged)
    // The transcript's modes: a click on a line edits it; lines are being picked; the page
    // has a line editor open or lines picked, which hides the playback bar.
    Q_PROPERTY(bool editingTranscript READ editingTranscript WRITE setEditingTranscript NOTIFY
                   modesChanged)
    Q_PROPERTY(bool picking READ picking WRITE setPicking NOTIFY modesChanged)
    Q_PROPERTY(bool lineOpen READ lineOpen WRITE setLineOpen NOTIFY modesChanged)
    // The documents opened from the answers' sources, as tabs after the transcript's: their
    // titles, and the tab shown (-1 for the transcript, else the document's position); the
    // shown document's project and name, empty on the transcript.
    Q_PROPERTY(QStringList documentTitles READ documentTitles NOTIFY tabsChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabsChanged)
    Q_PROPERTY(QString shownProject READ shownProject NOTIFY tabsChanged)
    Q_PROPERTY(QString shownName READ shownName NOTIFY tabsChanged)
    // The player of the kept recording, with one time range per line.
    Q_PROPERTY(corvela::RecordingPlayer* player READ player CONSTANT)
    // The kept recording's file, empty for none.
    Q_PROPERTY(QString recording READ recording NOTIFY documentChanged)
    // The line under the playhead, -1 for none.
    Q_PROPERTY(int playingLine READ playingLine WRITE setPlayingLine NOTIFY playingLineChanged)
    // The picked outline item or question (its id, -1 for none) and the transcript lines it
    // covers, highlighted.
    Q_PROPERTY(int selectedItem READ selectedItem NOTIFY pickChanged)
    Q_PROPERTY(QList<int> highlighted READ highlightedList NOTIFY pickChanged)
    // The line the transcript page scrolls to (-1 for none), and a count that rises at every
    // pick with lines, so that the page scrolls again even to the same line.
    Q_PROPERTY(int focusLine READ focusLine NOTIFY focusChanged)
    Q_PROPERTY(int focusToken READ focusToken NOTIFY focusChanged)
    // The record is a meeting record, whose notes may be written again.
    Q_PROPERTY(bool showsRegenerate READ showsRegenerate NOTIFY fileChanged)
    // Its notes may be written again now: it has lines, a language model answers, no session
    // runs, no regeneration of a record or a project runs, and no other work holds it.
    Q_PROPERTY(bool canRegenerate READ canRegenerate NOTIFY operationsChanged)
    // This record's notes are being written again: the progress row's text, and the outline
    // shown meanwhile from the notes streamed so far (empty until some arrived).
    Q_PROPERTY(bool regenerating READ regenerating NOTIFY operationsChanged)
    Q_PROPERTY(QString regenerationText READ regenerationText NOTIFY operationsChanged)
    Q_PROPERTY(QString regenerationPreview READ regenerationPreview NOTIFY operationsChanged)
    // Why the last regeneration failed, worded by the view; empty when it did not.
    Q_PROPERTY(
        corvela::Wording regenerationFailure READ regenerationFailure NOTIFY operationsChanged)
    // The find-and-replace sheet is open.
    Q_PROPERTY(bool replacing READ replacing WRITE setReplacing NOTIFY replacingChanged)
    // The editor of the record's notes and Q&A is open; closing it reads the record again.
    Q_PROPERTY(bool editing READ editing WRITE setEditing NOTIFY editingChanged)
    // The speakers may be told apart again from the recording now.
    Q_PROPERTY(bool canRetell READ canRetell NOTIFY operationsChanged)
    // This record's speakers are being told apart again: the progress row's fraction and text.
    Q_PROPERTY(bool retelling READ retelling NOTIFY operationsChanged)
    Q_PROPERTY(double retellFraction READ retellFraction NOTIFY retellProgressChanged)
    Q_PROPERTY(QString retellText READ retellText NOTIFY retellProgressChanged)
    // The outcome of the last re-telling of this record, shown once: its alert's texts and
    // whether it offers to undo it.
    Q_PROPERTY(bool hasRetellResult READ hasRetellResult NOTIFY retellResultChanged)
    Q_PROPERTY(QString retellTitle READ retellTitle NOTIFY retellResultChanged)
    Q_PROPERTY(QString retellMessage READ retellMessage NOTIFY retellResultChanged)
    Q_PROPERTY(bool retellOffersUndo READ retellOffersUndo NOTIFY retellResultChanged)
    // The record may be recognized again from its recording now: no session runs, no import
    // is under way, no other work holds the record.
    Q_PROPERTY(bool canRecognizeAgain READ canRecognizeAgain NOTIFY operationsChanged)
    // The import sheet recognizing this record again is up.
    Q_PROPERTY(bool recognizing READ recognizing NOTIFY recognizingChanged)

public:
    explicit RecordReaderModel(QObject* parent = nullptr);
    RecordReaderModel(Engine& engine, pelnor::KbFile file, QObject* parent = nullptr);
    ~RecordReaderModel() override;

    Engine* engine() const;
    void setEngine(Engine* engine);
    void setProject(const QString& project);
    [[nodiscard]] QString name() const { return QString::fromStdString(file_.name); }
    void setName(const QString& name);
    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] bool hasAudio() const;
    [[nodiscard]] QString recording() const { return recording_; }
    RecordingPlayer* player() { return &player_; }
    [[nodiscard]] const LineRanges::Ranges& lineRanges() const { return lineRanges_; }
    [[nodiscard]] QStringList nameSuggestions() const { return nameSuggestions_; }
    [[nodiscard]] QStringList knownNames() const { return knownNames_; }
    [[nodiscard]] bool canChange() const;
    [[nodiscard]] QString side() const { return side_; }
    void setSide(const QString& side);
    [[nodiscard]] bool pending() const;
    [[nodiscard]] bool editingTranscript() const { return editingTranscript_; }
    void setEditingTranscript(bool on);
    [[nodiscard]] bool picking() const { return picking_; }
    void setPicking(bool on);
    [[nodiscard]] bool lineOpen() const { return lineOpen_; }
    void setLineOpen(bool open);
    [[nodiscard]] int playingLine() const { return playingLine_; }
    void setPlayingLine(int line);

    // The side panel's copy: the outline or the questions as Markdown, by `side`; empty
    // before the record is loaded.
    Q_INVOKABLE QString panelText() const;
    [[nodiscard]] QStringList documentTitles() const;
    [[nodiscard]] int tab() const { return tab_; }
    void setTab(int tab);
    [[nodiscard]] QString shownProject() const;
    [[nodiscard]] QString shownName() const;
    // Opens the file as a tab (once) and shows it.
    void openDocument(const pelnor::KbFile& file);
    // Closes the document's tab; the transcript shows when it was the one shown.
    Q_INVOKABLE void closeTab(int tab);
    // The knowledge base's file a source names; none when it is gone.
    [[nodiscard]] std::optional<pelnor::KbFile>
    resolveSource(const RecordDocument::SourceRef& source) const;
    // A cited source: this meeting's transcript, or its file as a tab; a file no longer in
    // the knowledge base is ignored.
    void openSource(const RecordDocument::SourceRef& source);

    // A bilingual literal in the interface language `uiLang` (named so that a binding
    // follows a switch of it).
    Q_INVOKABLE QString text(const QString& bilingual, const QString& uiLang) const;

    // A tap on line `i` plays its stretch of the recording: the run of highlighted lines
    // around it, else the line alone; nothing while a session runs or a line has no range.
    Q_INVOKABLE void playLine(int i);

    // The record's whole transcript as plain text.
    Q_INVOKABLE QString transcriptText() const;

    [[nodiscard]] bool loaded() const { return doc_.has_value(); }
    // The record's title once loaded, else its file name's title.
    [[nodiscard]] QString title() const;
    [[nodiscard]] const std::optional<RecordDocument>& document() const { return doc_; }
    [[nodiscard]] QString project() const { return QString::fromStdString(file_.project); }

    // The transcript may be corrected: the record is loaded, has lines, and no other work
    // (the live session, its finishing, a re-telling or a regeneration) holds it.
    [[nodiscard]] bool canEditTranscript() const;

    [[nodiscard]] bool showsRegenerate() const;
    [[nodiscard]] bool canRegenerate() const;
    [[nodiscard]] bool regenerating() const;
    [[nodiscard]] QString regenerationText() const;
    [[nodiscard]] QString regenerationPreview() const;

    [[nodiscard]] int selectedItem() const { return selectedItem_; }
    [[nodiscard]] const std::set<int>& highlighted() const { return highlighted_; }
    [[nodiscard]] QList<int> highlightedList() const;
    [[nodiscard]] int focusLine() const { return focusLine_; }
    [[nodiscard]] int focusToken() const { return focusToken_; }
    // An outline item or question picked in the side panel: it is selected, its lines are
    // highlighted, and with lines the page scrolls to the first. A reload keeps the pick.
    Q_INVOKABLE void pickItem(int id, const QList<int>& lines);

    [[nodiscard]] Wording regenerationFailure() const { return regenerationFailure_; }
    // The confirmed regeneration: the outline is shown while the controller writes the notes
    // again, the record is read afresh after, and a failure keeps the controller's status.
    Q_INVOKABLE void regenerate();
    Q_INVOKABLE void dismissRegenerationFailure();

    [[nodiscard]] bool replacing() const { return replacing_; }
    // Opens the sheet only while the transcript may be corrected; closing always works.
    void setReplacing(bool replacing);

    // Reads the record and its Markdown from disk and parses them.
    Q_INVOKABLE void loadDocument();
    // The record (re)opened: loaded, then a re-telling result that waited for it is shown.
    void openRecord();

    [[nodiscard]] std::optional<TranscriptRecord> exportedRecord() const override;

    [[nodiscard]] bool editing() const { return editing_; }
    void setEditing(bool editing);

    [[nodiscard]] bool canRetell() const;
    [[nodiscard]] bool retelling() const;
    [[nodiscard]] double retellFraction() const;
    [[nodiscard]] QString retellText() const;
    // The confirmed re-telling: the controller's work starts for this record.
    Q_INVOKABLE void retellSpeakers();
    // The progress row's Cancel.
    Q_INVOKABLE void cancelRetell();
    // A result of this record is kept to be shown and taken from the controller, so that it
    // is shown once; any other value is left where it is.
    void showRetellResult(const std::optional<SpeakerRetellControl::SpeakerRetellResult>& result);
    [[nodiscard]] bool hasRetellResult() const { return retellResult_.has_value(); }
    [[nodiscard]] QString retellTitle() const;
    [[nodiscard]] QString retellMessage() const;
    [[nodiscard]] bool retellOffersUndo() const;
    // The result alert's Undo: the lines get their speakers back, and the record is read again.
    Q_INVOKABLE void undoRetell();
    Q_INVOKABLE void dismissRetellResult();

    [[nodiscard]] bool canRecognizeAgain() const;
    // Hands the kept recording to the media import, to recognize this record again; the sheet
    // shows unless there is no recording or an import is under way.
    Q_INVOKABLE void recognizeAgain();
    [[nodiscard]] bool recognizing() const { return recognizing_; }
    // The import sheet went away: the import lets it go (a run goes on behind it) and the
    // record is read again.
    Q_INVOKABLE void closeRecognizing();

    // Writes the user's correction of line `index` (its text and translation) into the saved
    // record, through the record's lock, when the saved line's text and translation still
    // equal the ones the user corrected (`shown` and `shownTranslation`, the empty text for
    // none; by default the line as the reader shows it now); then shows the record as saved.
    // False when nothing was written.
    bool editLine(int index, const QString& text, const std::optional<QString>& translation,
                  const std::optional<QString>& shown = std::nullopt,
                  const std::optional<QString>& shownTranslation = std::nullopt);

    // The find-and-replace sheet's "Replace all": closes the sheet, has the controller replace
    // `find` by `replacement` through the whole record (and keep the pair in the project's
    // vocabulary when `remember`), then shows the record as saved. The lines changed.
    Q_INVOKABLE int replaceSpelling(const QString& find, const QString& replacement, bool remember);

    // The speaker prompt's name for the scope's lines: the controller relabels them (with
    // every line of a speaker, also the name in the notes); the record is shown again when a
    // line changed. The lines changed.
    int setSpeaker(const QString& name, const RecordSpeakerScope& scope);

signals:
    void fileChanged();
    void documentChanged();
    void sideChanged();
    void modesChanged();
    void playingLineChanged();
    void tabsChanged();
    // The recording is to play from `from` to `to` seconds.
    void playRequested(double from, double to);
    void replacingChanged();
    void editingChanged();
    void retellProgressChanged();
    void retellResultChanged();
    void recognizingChanged();
    void pickChanged();
    // What the operations may do changed (the record, the session, the language model, a
    // regeneration).
    void operationsChanged();
    void focusChanged();
    // The interface language changed: the reader's screens read their texts again.
    void languageChanged();

private:
    // The record key, "project/name".
    [[nodiscard]] QString key() const;

    void connectEngine();
    void connectPlayer();
    void followImport();
    static QCoro::Task<> runRegeneration(QPointer<RecordReaderModel> self, pelnor::KbFile file);

    QPointer<Engine> engine_;
    pelnor::KbFile file_;
    bool complete_ = true;
    std::optional<RecordDocument> doc_;
    LineRanges::Ranges lineRanges_;
    QString recording_;
    RecordingPlayer player_;
    Wording regenerationFailure_;
    MainTask regeneration_;
    std::vector<pelnor::KbFile> documents_;
    int tab_ = -1;
    QStringList nameSuggestions_;
    QStringList knownNames_;
    QString side_ = QStringLiteral("outline");
    bool editingTranscript_ = false;
    bool picking_ = false;
    bool lineOpen_ = false;
    int playingLine_ = -1;
    bool replacing_ = false;
    bool editing_ = false;
    bool recognizing_ = false;
    std::optional<SpeakerRetellControl::SpeakerRetellResult> retellResult_;
    // The import's stage last seen, to tell when it reaches an end.
    int importStage_ = -1;
    int selectedItem_ = -1;
    std::set<int> highlighted_;
    int focusLine_ = -1;
    int focusToken_ = 0;
};

} // namespace corvela
