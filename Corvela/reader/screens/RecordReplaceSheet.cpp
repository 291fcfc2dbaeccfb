/*
 * Keeps the state behind a find-and-replace form and works out from it what the form may do. Two
 * texts and a flag come in through the setters, while the match count, the status line and the
 * enabled flags go out together through stateChanged. An edit of the find text or a new document
 * leads to recount, which searches the reader's present record. The stored texts stay as typed, so
 * every use trims them first. submit tests the same rule that canApply shows before it calls the
 * reader.
 */
#include "reader/screens/RecordReplaceSheet.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "records/RecordWords.h"

namespace corvela {

RecordReplaceSheet::RecordReplaceSheet(QObject* parent) : QObject(parent) {
    // The status line is worded in the interface language but is announced by stateChanged, so a
    // language change must be passed on to that signal.
    connect(this, &RecordReplaceSheet::textsChanged, this, &RecordReplaceSheet::stateChanged);
}

void RecordReplaceSheet::setReader(RecordReaderModel* reader) {
    // The first reader that is not null stays for good, so the connections below are made once.
    if (reader_ || !reader) {
        return;
    }
    reader_ = reader;
    connect(reader, &RecordReaderModel::documentChanged, this, &RecordReplaceSheet::recount);
    connect(reader, &RecordReaderModel::languageChanged, this, &RecordReplaceSheet::textsChanged);
    emit readerChanged();
    emit textsChanged();
    recount();
}

void RecordReplaceSheet::setFind(const QString& find) {
    const QString before = find_.trimmed();
    // Only the trimmed text is searched for. Going from "foo" to "foo " still announces the find
    // text, but the count cannot differ and the record is not searched again.
    if (assign(this, find_, find, &RecordReplaceSheet::findChanged) && find_.trimmed() != before) {
        recount();
    }
}

void RecordReplaceSheet::setReplacement(const QString& replacement) {
    if (assign(this, replacement_, replacement, &RecordReplaceSheet::replacementChanged)) {
        // The replacement has no part in the count, but canApply depends on it.
        emit stateChanged();
    }
}

void RecordReplaceSheet::setRemember(bool remember) {
    if (assign(this, remember_, remember, &RecordReplaceSheet::rememberChanged)) {
        emit stateChanged();
    }
}

void RecordReplaceSheet::recount() {
    const QString find = find_.trimmed();
    const auto* doc = reader_ ? &reader_->document() : nullptr;
    matchCount_ =
        find.isEmpty() || !doc || !*doc ? 0 : RecordWords::countLinesMatching((*doc)->record, find);
    // Sent even when the count stays the same, because canApply, canRemember and the status line
    // also depend on the find text.
    emit stateChanged();
}

bool RecordReplaceSheet::canApply() const {
    return applies(find_.trimmed(), replacement_.trimmed(), matchCount_, remember_);
}

void RecordReplaceSheet::submit() {
    // Return in a field gets here without the button, so its enabled state cannot be relied on.
    if (!reader_ || !canApply()) {
        return;
    }
    const QString find = find_.trimmed();
    // The flag may still be on after the find text was shortened to one character. With three
    // matches for "a" the replacement goes through, but nothing is asked of the vocabulary.
    reader_->replaceSpelling(find, replacement_.trimmed(), remember_ && remembers(find));
}

void RecordReplaceSheet::cancel() {
    if (reader_) {
        reader_->setReplacing(false);
    }
}

QString RecordReplaceSheet::statusOf(const QString& find, int matchCount) {
    if (find.isEmpty()) {
        return L10n::text(QStringLiteral("输入转写里写错的词，和它应有的写法。 / Type the form the "
                                         "transcript has wrong, and how "
                                         "it should be written."));
    }
    // Shown for 0 matches even when the pair may still be applied for the sake of the vocabulary.
    if (matchCount == 0) {
        return L10n::text(
            QStringLiteral("转写里没有这个写法。 / The transcript does not have this form."));
    }
    return L10n::pair(QStringLiteral("转写里有 %@ 句会改，笔记和问答里的同一写法也一起改。"),
                      matchCount == 1
                          ? QStringLiteral("%@ line of the transcript will change, and so will the "
                                           "same form in the notes and answers.")
                          : QStringLiteral("%@ lines of the transcript will change, and so will "
                                           "the same form in the notes and answers."),
                      {QString::number(matchCount)});
}

bool RecordReplaceSheet::applies(const QString& find, const QString& replacement, int matchCount,
                                 bool remember) {
    // With no matches, "Jon" to "John" applies only while remember is on, and "J" to "John" not
    // even then. The comparison heeds case, so "jon" to "Jon" counts as a change.
    return !find.isEmpty() && !replacement.isEmpty() && find != replacement &&
           (matchCount > 0 || (remember && remembers(find)));
}

bool RecordReplaceSheet::remembers(const QString& find) {
    // Characters as a user counts them: a letter outside the basic plane is one.
    qsizetype characters = 0;
    // A low surrogate is the second half of a pair and is skipped, so a single emoji stored as two
    // code units counts as 1 and gives false. The loop stops at 2 because the exact length does
    // not matter.
    for (qsizetype i = 0; i < find.size() && characters < 2; ++i) {
        if (!find[i].isLowSurrogate()) {
            ++characters;
        }
    }
    return characters >= 2;
}

QString RecordReplaceSheet::titleText() const {
    return L10n::text(QStringLiteral("查找替换 / Find and replace"));
}

QString RecordReplaceSheet::findPlaceholder() const {
    return L10n::text(QStringLiteral("写错的词 / Written as"));
}

QString RecordReplaceSheet::withPlaceholder() const {
    return L10n::text(QStringLiteral("改成 / Change to"));
}

QString RecordReplaceSheet::rememberText() const {
    return L10n::pair(QStringLiteral("记入「%@」的词表"),
                      QStringLiteral("Keep in the vocabulary of %@"),
                      {reader_ ? reader_->project() : QString()});
}

QString RecordReplaceSheet::rememberNote() const {
    return L10n::text(QStringLiteral(
        "本项目的其他转写和以后的会议也照此改正 / The project's other transcripts and later "
        "meetings are corrected the same way"));
}

QString RecordReplaceSheet::cancelText() const {
    return L10n::text(QStringLiteral("取消 / Cancel"));
}

QString RecordReplaceSheet::applyText() const {
    return L10n::text(QStringLiteral("全部替换 / Replace all"));
}

} // namespace corvela
