/*
 * Connects the transcript page to its reader: the reader's signals come in through setReader() and
 * are passed on as the page's own signals and rebuilt rows, while clicks go out as calls on the
 * reader. The page itself holds only the prompt, the edited line and the picks. Picking mode
 * belongs to the reader, so starting or stopping it is a request whose effect comes back through
 * modesChanged. Line numbers are checked with isLine(), which is false for every number without a
 * reader or document, so code after that check may use both.
 */
#include "reader/screens/TranscriptPageModel.h"

#include "languages/L10n.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvela {

TranscriptPageModel::TranscriptPageModel(QObject* parent) : QObject(parent) {}

void TranscriptPageModel::setReader(RecordReaderModel* reader) {
    if (reader_ == reader) {
        return;
    }
    if (reader_) {
        // Removes every connection from the old reader to this page, the lambdas included, since
        // they were connected with this as their context object.
        disconnect(reader_, nullptr, this, nullptr);
    }
    reader_ = reader;
    if (reader_) {
        connect(reader_, &RecordReaderModel::documentChanged, this, [this] {
            emit recordChanged();
            refreshRows();
        });
        connect(reader_, &RecordReaderModel::pickChanged, this, &TranscriptPageModel::refreshRows);
        connect(reader_, &RecordReaderModel::playingLineChanged, this,
                &TranscriptPageModel::refreshRows);
        connect(reader_, &RecordReaderModel::operationsChanged, this,
                &TranscriptPageModel::actionsChanged);
        // The rows carry translated text too, the heading of a line without a speaker, so they are
        // rebuilt along with the page's own texts.
        connect(reader_, &RecordReaderModel::languageChanged, this, [this] {
            emit textsChanged();
            refreshRows();
        });
        connect(reader_, &RecordReaderModel::modesChanged, this, [this] {
            // Picks do not outlive picking mode, whoever ended it. They are cleared before
            // pickingChanged goes out, so pickedCount already reads 0.
            if (!reader_->picking() && !picked_.empty()) {
                picked_.clear();
                refreshRows();
            }
            emit actionsChanged();
            emit pickingChanged();
            reportOpen();
        });
    }
    // Everything that depends on the reader is announced again; with a null reader the getters
    // fall back to empty or false and refreshRows() empties the list.
    emit readerChanged();
    emit recordChanged();
    emit actionsChanged();
    refreshRows();
}

int TranscriptPageModel::lineCount() const {
    const auto* doc = reader_ && reader_->document() ? &*reader_->document() : nullptr;
    return doc ? static_cast<int>(doc->record.lines.size()) : 0;
}

void TranscriptPageModel::refreshRows() {
    if (!reader_ || !reader_->document()) {
        lines_.reset({});
        return;
    }
    auto rows = TranscriptLinesModel::rowsOf(reader_->document()->record, reader_->highlighted(),
                                             reader_->playingLine(), picked_);
    // With an unchanged count each row is updated in place, which covers moves of the playhead and
    // changes of marks. Every row is passed on, so this also holds for another record of the same
    // length. A different count replaces the list.
    if (static_cast<std::size_t>(lines_.rowCount()) == rows.size()) {
        for (std::size_t j = 0; j < rows.size(); ++j) {
            lines_.changeAt(static_cast<int>(j), std::move(rows[j]));
        }
    } else {
        lines_.reset(std::move(rows));
    }
}

// Tells the reader whether a line is in its editor or lines are being picked. Has to be called
// after each change of either.
void TranscriptPageModel::reportOpen() {
    if (reader_) {
        reader_->setLineOpen(editingLine_ >= 0 || reader_->picking());
    }
}

QString TranscriptPageModel::title() const {
    return reader_ ? reader_->title() : QString();
}

QString TranscriptPageModel::timeText() const {
    if (!reader_ || !reader_->document()) {
        return {};
    }
    const TranscriptRecord& record = reader_->document()->record;
    return record.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
           QStringLiteral(" – ") + record.end.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString TranscriptPageModel::location() const {
    if (!reader_ || !reader_->document()) {
        return {};
    }
    return reader_->document()->record.location.value_or(QString());
}

QString TranscriptPageModel::project() const {
    return reader_ ? reader_->project() : QString();
}

bool TranscriptPageModel::canPlay() const {
    return reader_ && reader_->hasAudio();
}

bool TranscriptPageModel::canName() const {
    return reader_ && reader_->canChange();
}

bool TranscriptPageModel::canEdit() const {
    // The same condition as naming, under its own name so that callers ask for what they mean to
    // do.
    return canName();
}

bool TranscriptPageModel::linesTappable() const {
    return canPlay() || (reader_ && reader_->editingTranscript() && canEdit());
}

bool TranscriptPageModel::picking() const {
    return reader_ && reader_->picking();
}

// This and the other L10n getters look their text up on each call, so textsChanged is enough for
// bindings to show the new language.
QString TranscriptPageModel::emptyText() const {
    return L10n::text(QStringLiteral("这条记录没有保存转写 / This record has no transcript"));
}

QString TranscriptPageModel::copyHelp() const {
    return L10n::text(
        QStringLiteral("把转写文本复制到剪贴板 / Copy the transcript text to the clipboard"));
}

QString TranscriptPageModel::speakerHelp() const {
    return L10n::text(QStringLiteral("改说话人 / Change the speaker"));
}

QString TranscriptPageModel::playText() const {
    return L10n::text(QStringLiteral("播放这一段 / Play this passage"));
}

QString TranscriptPageModel::copyLineText() const {
    return L10n::text(QStringLiteral("拷贝 / Copy"));
}

QString TranscriptPageModel::pickText() const {
    return L10n::text(QStringLiteral("选择多句… / Select lines…"));
}

QString TranscriptPageModel::editText() const {
    return L10n::text(QStringLiteral("修改文字… / Edit text…"));
}

QString TranscriptPageModel::someoneElseText() const {
    return L10n::text(QStringLiteral("这一句是别人说的… / Someone else said this line…"));
}

// The order decides: picking wins over everything, then a click in the open editor is left alone,
// and only then does editing mode come before playing. In editing mode with changes not allowed, a
// click still plays if there is audio.
void TranscriptPageModel::tap(int i) {
    if (!isLine(i)) {
        return;
    }
    if (picking()) {
        togglePicked(i);
        return;
    }
    if (i == editingLine_) {
        return;
    }
    if (reader_->editingTranscript() && canEdit()) {
        beginEditing(i);
    } else if (canPlay()) {
        play(i);
    }
}

bool TranscriptPageModel::hasMenu(int i) const {
    return isLine(i) && !picking() && i != editingLine_ && (canPlay() || canName() || canEdit());
}

void TranscriptPageModel::play(int i) {
    if (isLine(i) && canPlay()) {
        reader_->playLine(i);
    }
}

// Replaces a prompt that is already open, as there is one slot for it. promptLine_ of 0 or more
// means open.
void TranscriptPageModel::askSpeaker(int i, bool single) {
    if (!isLine(i) || !canName()) {
        return;
    }
    promptLine_ = i;
    promptSingle_ = single;
    emit promptChanged();
}

void TranscriptPageModel::dismissPrompt(int i, bool single) {
    // A closing message may come after the next prompt has opened. If (3, false) gave way to (5,
    // true), dismissing (3, false) matches neither value and leaves the new one open.
    if (promptLine_ == i && promptSingle_ == single) {
        closePrompt();
    }
}

void TranscriptPageModel::closePrompt() {
    if (promptLine_ >= 0) {
        promptLine_ = -1;
        promptSingle_ = false;
        emit promptChanged();
    }
}

// May be called while another line is in the editor: the editor moves to the new line without
// endEditing() in between.
void TranscriptPageModel::beginEditing(int i) {
    if (!isLine(i) || !canEdit()) {
        return;
    }
    editingLine_ = i;
    emit editingLineChanged();
    // hasMenu() depends on the edited line but has no notify signal of its own, so actionsChanged
    // is sent as well as editingLineChanged.
    emit actionsChanged();
    reportOpen();
}

void TranscriptPageModel::endEditing() {
    if (editingLine_ >= 0) {
        editingLine_ = -1;
        emit editingLineChanged();
        emit actionsChanged();
        reportOpen();
    }
}

void TranscriptPageModel::startPicking(int i) {
    if (!isLine(i) || !reader_) {
        return;
    }
    // Drops earlier picks and starts with this line alone. Set before the reader is asked to
    // change mode, so a pickingChanged sent from the modesChanged handler already finds a count of
    // 1.
    picked_ = {i};
    if (reader_->picking()) {
        refreshRows();
        emit pickingChanged();
    } else {
        reader_->setPicking(true);
    }
}

void TranscriptPageModel::togglePicked(int i) {
    if (!isLine(i) || !picking()) {
        return;
    }
    // erase() returns how many entries it removed, so 0 means the line was not picked and is
    // added. Taking away the last pick leaves picking mode on with a count of 0.
    if (!picked_.erase(i)) {
        picked_.insert(i);
    }
    refreshRows();
    emit pickingChanged();
}

void TranscriptPageModel::stopPicking() {
    if (reader_) {
        reader_->setPicking(false);
    }
}

void TranscriptPageModel::copyPicked() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The text has to be built before stopPicking(), since the end of picking mode empties
    // picked_. With nothing picked, the clipboard ends up without text.
    clipboard->setText(pickedText());
    stopPicking();
}

QString TranscriptPageModel::pickedText() const {
    if (!reader_ || !reader_->document()) {
        return {};
    }
    const auto& lines = reader_->document()->record.lines;
    QStringList entries;
    // A std::set runs in ascending order, so lines picked as 4 then 2 are copied as 2 then 4.
    // Numbers beyond the current record are skipped.
    for (const int i : picked_) {
        if (i < 0 || i >= static_cast<int>(lines.size())) {
            continue;
        }
        const TranscriptRecord::Line& line = lines[static_cast<std::size_t>(i)];
        QString entry = line.speaker ? *line.speaker + QStringLiteral(": ") : QString();
        entry += line.text;
        if (line.translation && !line.translation->isEmpty()) {
            entry += QStringLiteral("\n  → ") + *line.translation;
        }
        entries.append(entry);
    }
    return entries.join(u'\n');
}

// Plain text for a single line: unlike pickedText(), neither the speaker nor an arrow is added.
QString TranscriptPageModel::lineCopyText(const TranscriptRecord::Line& line) {
    QStringList parts;
    for (const QString& part : {line.text, line.translation.value_or(QString())}) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(u'\n');
}

void TranscriptPageModel::copyLine(int i) const {
    if (!isLine(i)) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(
        lineCopyText(reader_->document()->record.lines[static_cast<std::size_t>(i)]));
}

} // namespace corvela
