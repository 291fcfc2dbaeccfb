#pragma once

#include "reader/screens/RecordReaderModel.h"
#include "reader/screens/TranscriptLinesModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <set>

namespace corvela {

// The transcript page of the shown record: its header, its rows, and the page's own passing
// state: the one speaker prompt open (for a line alone or for its passage), the one line in
// its editor, and the lines picked while the reader's picking mode is on (emptied whenever it
// goes off). What a click on a line does, and which of its menu items exist, follows what the
// reader allows: playing with audio, naming and editing while no other work holds the record,
// a click editing in the reader's editing mode. The reader must outlive the page. Main thread
// only.
class TranscriptPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::RecordReaderModel* reader READ reader WRITE setReader NOTIFY readerChanged
                   REQUIRED)
    Q_PROPERTY(corvela::TranscriptLinesModel* lines READ lines CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY recordChanged)
    // "2025-03-07 09:05 – 09:47"
    Q_PROPERTY(QString timeText READ timeText NOTIFY recordChanged)
    Q_PROPERTY(QString location READ location NOTIFY recordChanged)
    Q_PROPERTY(QString project READ project NOTIFY recordChanged)
    Q_PROPERTY(bool hasLines READ hasLines NOTIFY recordChanged)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY actionsChanged)
    Q_PROPERTY(bool canName READ canName NOTIFY actionsChanged)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY actionsChanged)
    // A click on a line does something (play, edit or pick), so its text is not selectable.
    Q_PROPERTY(bool linesTappable READ linesTappable NOTIFY actionsChanged)
    Q_PROPERTY(int promptLine READ promptLine NOTIFY promptChanged)
    Q_PROPERTY(bool promptSingle READ promptSingle NOTIFY promptChanged)
    Q_PROPERTY(int editingLine READ editingLine NOTIFY editingLineChanged)
    Q_PROPERTY(bool picking READ picking NOTIFY pickingChanged)
    Q_PROPERTY(int pickedCount READ pickedCount NOTIFY pickingChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY textsChanged)
    Q_PROPERTY(QString copyTitle READ copyTitle CONSTANT)
    Q_PROPERTY(QString copyHelp READ copyHelp NOTIFY textsChanged)
    Q_PROPERTY(QString speakerHelp READ speakerHelp NOTIFY textsChanged)
    Q_PROPERTY(QString playText READ playText NOTIFY textsChanged)
    Q_PROPERTY(QString copyLineText READ copyLineText NOTIFY textsChanged)
    Q_PROPERTY(QString pickText READ pickText NOTIFY textsChanged)
    Q_PROPERTY(QString editText READ editText NOTIFY textsChanged)
    Q_PROPERTY(QString someoneElseText READ someoneElseText NOTIFY textsChanged)

public:
    explicit TranscriptPageModel(QObject* parent = nullptr);

    RecordReaderModel* reader() const { return reader_; }
    void setReader(RecordReaderModel* reader);
    TranscriptLinesModel* lines() { return &lines_; }

    QString title() const;
    QString timeText() const;
    QString location() const;
    QString project() const;
    bool hasLines() const { return lineCount() > 0; }
    bool canPlay() const;
    bool canName() const;
    bool canEdit() const;
    bool linesTappable() const;
    int promptLine() const { return promptLine_; }
    bool promptSingle() const { return promptSingle_; }
    int editingLine() const { return editingLine_; }
    bool picking() const;
    int pickedCount() const { return static_cast<int>(picked_.size()); }
    const std::set<int>& picked() const { return picked_; }

    QString emptyText() const;
    QString copyTitle() const { return QStringLiteral("复制转写 / Copy transcript"); }
    QString copyHelp() const;
    QString speakerHelp() const;
    QString playText() const;
    QString copyLineText() const;
    QString pickText() const;
    QString editText() const;
    QString someoneElseText() const;

    // A click on line `i`: toggles its pick while picking; else opens its editor in the
    // reader's editing mode; else plays it when the record plays. Nothing while it is edited.
    Q_INVOKABLE void tap(int i);
    // The line's menu has items (a line being edited or picked has none).
    Q_INVOKABLE bool hasMenu(int i) const;
    Q_INVOKABLE void play(int i);
    Q_INVOKABLE void askSpeaker(int i, bool single);
    // The prompt of (`i`, `single`) closed from outside; another prompt stays open.
    Q_INVOKABLE void dismissPrompt(int i, bool single);
    Q_INVOKABLE void closePrompt();
    Q_INVOKABLE void beginEditing(int i);
    Q_INVOKABLE void endEditing();
    Q_INVOKABLE void startPicking(int i);
    Q_INVOKABLE void togglePicked(int i);
    // The pick bar's Copy: the picked lines on the clipboard, then picking ends.
    Q_INVOKABLE void copyPicked();
    Q_INVOKABLE void stopPicking();
    // The line's text and translation, each when not empty, a line feed between them.
    Q_INVOKABLE void copyLine(int i) const;

    // The picked lines in order, each "speaker: text" with its translation on a line of its
    // own after "  → ", joined by line feeds without one at the end.
    [[nodiscard]] QString pickedText() const;
    [[nodiscard]] static QString lineCopyText(const TranscriptRecord::Line& line);

signals:
    void readerChanged();
    void recordChanged();
    void actionsChanged();
    void promptChanged();
    void editingLineChanged();
    void pickingChanged();
    void textsChanged();

private:
    int lineCount() const;
    bool isLine(int i) const { return i >= 0 && i < lineCount(); }
    void refreshRows();
    void reportOpen();

    QPointer<RecordReaderModel> reader_;
    TranscriptLinesModel lines_;
    std::set<int> picked_;
    int promptLine_ = -1;
    bool promptSingle_ = false;
    int editingLine_ = -1;
};

} // namespace corvela
