#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace corvela {

class AiConcern;
class CaptionControl;
class VocabularyControl;
struct Services;

// The language model's correction of live caption lines. A final line whose notes feed is
// held back (CaptionControl::pendingAnalysis) gets one correction request; the answer, when
// it is a plausible fix, is merged into the line's text and the recent-lines context, and the
// line is then handed on to the notes and questions engines with its current wording. A
// failed request is dropped silently: the line goes on uncorrected.
//
// An answer for a line that is no longer in the captions (forgotten by the user, or gone with
// a new session) changes nothing and logs nothing of its text. Main thread only; each
// correction is a main-thread task that holds this object weakly.
class CaptionCorrection : public QObject {
    Q_OBJECT

public:
    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        CaptionControl& captions;
        VocabularyControl& vocabulary;
        AiConcern& ai;
    };

    CaptionCorrection(Services& services, Parts parts, QObject* parent = nullptr);
    ~CaptionCorrection() override;

    // A language model with an API is there and "captionCorrection" is not off (a stored
    // value that is not a Boolean counts as on).
    [[nodiscard]] bool captionCorrectionActive() const;

    // Starts a task that corrects the held line and then releases it.
    void startCorrection(int id, const QString& text, const QStringList& context);
    // Asks the model for a correction of the line (skipped without an API model or during the
    // service's back-off), applies a usable answer, and in every case releases the line.
    // Never fails.
    [[nodiscard]] QCoro::Task<> correctCaption(int id, QString text, QStringList context);
    // Takes over the parts of `corrected` that pass the plausibility and sound-alike tests.
    void applyCaptionFix(int id, const QString& recognized, const QString& corrected);

    // Corrections started and not yet ended.
    int running() const { return running_; }

private:
    static QCoro::Task<> correctBody(QPointer<CaptionCorrection> self, int id, QString text,
                                     QStringList context);

    Services& services_;
    Parts parts_;
    int running_ = 0;
};

} // namespace corvela
