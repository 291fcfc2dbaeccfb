#pragma once

#include <QString>
#include <QStringList>

namespace corvela {

// What a committed caption line is handed to after the notes feed: the language model's
// caption correction and the translation queue. While correction is active a line's notes
// feed is held back until its correction or translation settles; the follow-up then hands
// the line on (CaptionControl::releasePendingLine). Without a follow-up nothing is held
// back and lines are not translated. Main thread.
class LineFollowUp {
public:
    virtual ~LineFollowUp() = default;

    // Whether a language-model correction of each line will be tried.
    [[nodiscard]] virtual bool captionCorrectionActive() const = 0;
    // Queues the line for translation.
    virtual void enqueueTranslation(int id, const QString& text, const QStringList& context) = 0;
    // Asks for a correction of the line held back in the notes feed.
    virtual void correctCaption(int id, const QString& text, const QStringList& context) = 0;
};

} // namespace corvela
