/*
 * Holds the drafts of one transcript line and its translation while the user corrects them, and
 * passes them to the reader on Save. begin() fills the drafts and keeps the opened text beside
 * them; unsaved() compares the two, and save() sends both, so the reader can tell whether the
 * stored line has changed. The editor registers itself as unsaved work: a quit hands in a
 * callback, which waits until discard() runs it or keepEditing() drops it.
 */
#include "reader/screens/LineEditor.h"

#include "binding/Assign.h"
#include "binding/UnsavedWork.h"
#include "languages/L10n.h"

namespace corvela {

LineEditor::LineEditor(QObject* parent) : QObject(parent) {
    // Both callbacks capture `this`, so the destructor has to take the entry out again. The quit
    // does not get its answer here: `settled` is stored and the question opens through
    // confirmDiscard.
    UnsavedWork::add({.owner = this,
                      .unsaved = [this] { return unsaved(); },
                      .ask =
                          [this](std::function<void()> settled) {
                              quitAfterDiscard_ = std::move(settled);
                              assign(this, confirmDiscard_, true, &LineEditor::draftChanged);
                          }});
}

LineEditor::~LineEditor() {
    UnsavedWork::remove(this);
}

void LineEditor::setReader(RecordReaderModel* reader) {
    // The first reader stays for the editor's life; a later one or a null is ignored, so the
    // connections below are made once.
    if (reader_ || !reader) {
        return;
    }
    reader_ = reader;
    connect(reader, &RecordReaderModel::documentChanged, this, &LineEditor::inputsChanged);
    connect(reader, &RecordReaderModel::languageChanged, this, &LineEditor::textsChanged);
    emit inputsChanged();
    emit textsChanged();
}

void LineEditor::setLine(int line) {
    assign(this, line_, line, &LineEditor::inputsChanged);
}

void LineEditor::setDraft(const QString& draft) {
    assign(this, draft_, draft, &LineEditor::draftChanged);
}

void LineEditor::setDraftTranslation(const QString& draft) {
    assign(this, draftTranslation_, draft, &LineEditor::draftChanged);
}

// The pointer leads into the reader's document and dies when the reader loads again, so use it at
// once and do not store it. With three lines, indices 0 to 2 give a line; -1 and 3 give null.
const TranscriptRecord::Line* LineEditor::shownLine() const {
    if (!reader_ || !reader_->document()) {
        return nullptr;
    }
    const auto& lines = reader_->document()->record.lines;
    return line_ >= 0 && line_ < static_cast<int>(lines.size())
               ? &lines[static_cast<std::size_t>(line_)]
               : nullptr;
}

bool LineEditor::hasTranslation() const {
    const TranscriptRecord::Line* shown = shownLine();
    return shown && shown->translation && !shown->translation->isEmpty();
}

void LineEditor::begin() {
    if (const TranscriptRecord::Line* shown = shownLine()) {
        opened_ = shown->text;
        // A line without a translation opens as an empty string, which is also what the reader
        // compares it with on saving.
        openedTranslation_ = shown->translation.value_or(QString());
        setDraft(shown->text);
        setDraftTranslation(shown->translation.value_or(QString()));
    }
}

void LineEditor::save() {
    const QString text = savedText(draft_);
    if (text.isEmpty() || !reader_) {
        return;
    }
    const int line = line_;
    const QString translation = savedTranslation(draftTranslation_);
    emit finished();
    // Checked against the line the user corrected: a reload meanwhile must not let the
    // correction of an older text through.
    reader_->editLine(line, text, translation, opened_, openedTranslation_);
}

void LineEditor::discard() {
    // Moved to a local first: the member is already empty when finished() runs the host's code,
    // and the last call needs nothing from the editor.
    const std::function<void()> quit = std::exchange(quitAfterDiscard_, {});
    confirmDiscard_ = false;
    // The drafts dropped, the editor holds nothing a quit would ask about.
    setDraft(opened_);
    setDraftTranslation(openedTranslation_);
    emit finished();
    if (quit) {
        quit();
    }
}

void LineEditor::keepEditing() {
    quitAfterDiscard_ = {};
    assign(this, confirmDiscard_, false, &LineEditor::draftChanged);
}

QString LineEditor::savedText(const QString& draft) {
    // Line feeds turn into blanks before the trim, so "a\nb\n" saves as "a b", and a draft of line
    // feeds alone becomes empty and cannot be saved.
    return savedTranslation(draft).trimmed();
}

QString LineEditor::savedTranslation(const QString& draft) {
    QString flat = draft;
    return flat.replace(u'\n', u' ');
}

QString LineEditor::textLabel() const {
    return L10n::text(QStringLiteral("原文 / Text"));
}

QString LineEditor::translationLabel() const {
    return L10n::text(QStringLiteral("译文 / Translation"));
}

QString LineEditor::discardTitle() const {
    return L10n::text(QStringLiteral("放弃修改？ / Discard changes?"));
}

QString LineEditor::discardText() const {
    return L10n::text(QStringLiteral("放弃 / Discard"));
}

QString LineEditor::keepEditingText() const {
    return L10n::text(QStringLiteral("继续编辑 / Keep editing"));
}

QString LineEditor::cancelText() const {
    return L10n::text(QStringLiteral("取消 / Cancel"));
}

QString LineEditor::saveText() const {
    return L10n::text(QStringLiteral("保存 / Save"));
}

} // namespace corvela
