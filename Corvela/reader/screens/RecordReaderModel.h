#pragma once

#include "kb/KbFile.h"
#include "library/RecordDocument.h"
#include "records/RecordSpeakerScope.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>

namespace corvela {

class Engine;

// The record reader's state for one saved record: the record parsed for reading, loaded
// again whenever the knowledge base's listing changes, and the corrections the reader hands
// to the session controller. A line edit is written only when the saved line still reads as
// the reader showed it; otherwise the edit is dropped and the record shown afresh. The
// controller must outlive the reader. Main thread only.
class RecordReaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the record reader for one record")
    Q_PROPERTY(bool loaded READ loaded NOTIFY documentChanged)
    Q_PROPERTY(QString title READ title NOTIFY documentChanged)
    Q_PROPERTY(QString project READ project CONSTANT)
    // The picked outline item or question (its id, -1 for none) and the transcript lines it
    // covers, highlighted.
    Q_PROPERTY(int selectedItem READ selectedItem NOTIFY pickChanged)
    Q_PROPERTY(QList<int> highlighted READ highlightedList NOTIFY pickChanged)
    // The line the transcript page scrolls to (-1 for none), and a count that rises at every
    // pick with lines, so that the page scrolls again even to the same line.
    Q_PROPERTY(int focusLine READ focusLine NOTIFY focusChanged)
    Q_PROPERTY(int focusToken READ focusToken NOTIFY focusChanged)
    // The record is a meeting record, whose notes may be written again.
    Q_PROPERTY(bool showsRegenerate READ showsRegenerate CONSTANT)
    // Its notes may be written again now: it has lines, a language model answers, no session
    // runs, no regeneration of a record or a project runs, and no other work holds it.
    Q_PROPERTY(bool canRegenerate READ canRegenerate NOTIFY operationsChanged)
    // This record's notes are being written again: the progress row's text, and the outline
    // shown meanwhile from the notes streamed so far (empty until some arrived).
    Q_PROPERTY(bool regenerating READ regenerating NOTIFY operationsChanged)
    Q_PROPERTY(QString regenerationText READ regenerationText NOTIFY operationsChanged)
    Q_PROPERTY(QString regenerationPreview READ regenerationPreview NOTIFY operationsChanged)
    // The find-and-replace sheet is open.
    Q_PROPERTY(bool replacing READ replacing WRITE setReplacing NOTIFY replacingChanged)

public:
    RecordReaderModel(Engine& engine, pelnor::KbFile file, QObject* parent = nullptr);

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

    [[nodiscard]] bool replacing() const { return replacing_; }
    // Opens the sheet only while the transcript may be corrected; closing always works.
    void setReplacing(bool replacing);

    // Reads the record and its Markdown from disk and parses them.
    Q_INVOKABLE void loadDocument();

    // Writes the user's correction of line `index` (its text and translation) into the saved
    // record, through the record's lock, when the saved line's text still equals the one the
    // user corrected (`shown`, by default the line as the reader shows it now); then shows the
    // record as saved. False when nothing was written.
    bool editLine(int index, const QString& text, const std::optional<QString>& translation,
                  const std::optional<QString>& shown = std::nullopt);

    // The find-and-replace sheet's "Replace all": closes the sheet, has the controller replace
    // `find` by `replacement` through the whole record (and keep the pair in the project's
    // vocabulary when `remember`), then shows the record as saved. The lines changed.
    Q_INVOKABLE int replaceSpelling(const QString& find, const QString& replacement, bool remember);

    // The speaker prompt's name for the scope's lines: the controller relabels them (with
    // every line of a speaker, also the name in the notes); the record is shown again when a
    // line changed. The lines changed.
    int setSpeaker(const QString& name, const RecordSpeakerScope& scope);

signals:
    void documentChanged();
    void replacingChanged();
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

    Engine& engine_;
    pelnor::KbFile file_;
    std::optional<RecordDocument> doc_;
    bool replacing_ = false;
    int selectedItem_ = -1;
    std::set<int> highlighted_;
    int focusLine_ = -1;
    int focusToken_ = 0;
};

} // namespace corvela
