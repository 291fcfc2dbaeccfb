#pragma once

#include "records/TranscriptRecord.h"

#include <QString>
#include <QStringList>

namespace corvela {

// The word replacements of a saved record's texts: one spelling for another through the
// transcript and the notes, and one speaker name for another in the notes and the record
// document. Pure functions, any thread.
class RecordWords {
public:
    // `text` with the wrong spelling replaced by the right one; unchanged when `wrong` is
    // empty or equals `right`. A Latin term (Vocabulary::isLatinTerm) matches in any letter
    // case as a whole word, only ASCII letters and digits counting as word characters (a
    // Chinese character beside it is a boundary); any other term matches as exact text
    // anywhere. A match where the text already reads the right spelling stays, so that
    // "data" → "data set" leaves "data set" as it is.
    [[nodiscard]] static QString replacingWord(const QString& wrong, const QString& right,
                                               const QString& text);

    // The same for Markdown, leaving link targets ("](…)") untouched: time links and file
    // links keep pointing where they pointed.
    [[nodiscard]] static QString
    replacingWordOutsideLinks(const QString& wrong, const QString& right, const QString& text);

    // Every line's text and translation with the spelling replaced; the number of lines in
    // which either changed.
    static int replaceWord(TranscriptRecord& record, const QString& wrong, const QString& right);

    // The number of lines whose text or translation holds `wrong` under the rule of
    // replacingWord, whether or not a place already reads right: the preview of a
    // replacement, which a user types into, so it reads the lines without copying them.
    static int countLinesMatching(const TranscriptRecord& record, const QString& wrong);

    // `text` with every whole-word occurrence of speaker `oldName` renamed; only for a name of
    // more than one character that differs from the new one. A name that begins (ends) with
    // an ASCII letter or digit does not match right after (before) another one. An occurrence
    // inside one of `otherSpeakers` ("Ann" in "Ann Lee") belongs to that speaker and stays.
    [[nodiscard]] static QString replacingSpeakerName(const QString& oldName,
                                                      const QString& newName, const QString& text,
                                                      const QStringList& otherSpeakers = {});
};

} // namespace corvela
