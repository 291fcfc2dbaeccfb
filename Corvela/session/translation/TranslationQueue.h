#pragma once

#include "languages/MissedTranslations.h"
#include "languages/TranslationError.h"
#include "session/live/LineFollowUp.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <optional>
#include <set>

namespace corvela {

class AiConcern;
class CaptionControl;
class CaptionCorrection;
class RecognizerControl;
class TranslationControl;
class VocabularyControl;
struct Services;

// The live translation queue, and what a committed caption line is handed to after the notes
// feed (LineFollowUp). With translation on, every final line waits here (at most 30; the
// oldest gives way) for one of up to three workers: three with an API model (the language model
// translating), one with the on-device translator or the on-device model. The language-model path
// also brings a corrected source text, applied as a caption correction. Output that is not really
// a translation is retried plainly, then on the device. Lines that missed their translation
// for a reason that may pass get one second try when nothing else waits. A line already in
// the target language is only corrected.
//
// A translation or a correction that returns for a line the user has since forgotten, or
// after a new session began, is dropped: nothing of it reaches the captions, the second tries
// or the log. Every outcome is logged; the notices the user must see go to the captions as
// status lines outside demo mode. Main thread only; each translation is a main-thread task
// that holds this object weakly.
class TranslationQueue : public QObject, public LineFollowUp {
    Q_OBJECT
    Q_PROPERTY(int translateBacklog READ translateBacklog NOTIFY translateBacklogChanged)

public:
    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        CaptionControl& captions;
        CaptionCorrection& correction;
        AiConcern& ai;
        TranslationControl& translation;
        RecognizerControl& recognizer;
        VocabularyControl& vocabulary;
    };

    struct Entry {
        int id = 0;
        QString text;
        QStringList context;
    };

    static constexpr int kQueueLimit = 30;
    static constexpr double kPollSecs = 0.1;

    TranslationQueue(Services& services, Parts parts, QObject* parent = nullptr);
    ~TranslationQueue() override;

    // --- LineFollowUp
    [[nodiscard]] bool captionCorrectionActive() const override;
    void enqueueTranslation(int id, const QString& text, const QStringList& context) override;
    void correctCaption(int id, const QString& text, const QStringList& context) override;

    // Starts workers up to the limit, and second tries when no line waits.
    void pumpTranslations();
    // Translates one line; every outcome is settled and logged inside. Never fails.
    [[nodiscard]] QCoro::Task<> translateLine(Entry entry);
    // The on-device translation of `text`, or none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> onDeviceTranslationFallback(QString text);
    // Waits until nothing is left to translate, or `seconds` have passed; logs what was left.
    [[nodiscard]] QCoro::Task<> waitForTranslations(double seconds);

    // A new session: the waiting lines and the second tries are dropped, and whatever is
    // still being translated will be dropped when it returns.
    void resetSession();
    // These lines are gone from the captions: they are not translated any more.
    void forgetLines(const std::set<int>& ids);

    int translateBacklog() const { return translateBacklog_; }
    int translateWorkers() const { return translateWorkers_; }
    const std::deque<Entry>& queue() const { return queue_; }
    const MissedTranslations& missedTranslations() const { return missed_; }

signals:
    void translateBacklogChanged();

private:
    int workerLimit() const;
    void startWorker(Entry entry);
    void publishBacklog();
    // The line still belongs to this session and is still in the captions.
    bool current(std::uint64_t epoch, int id) const;
    void addMissed(const Entry& entry);
    void deliver(const Entry& entry, const QString& label, double seconds,
                 const QString& translation);
    void failed(const Entry& entry, bool modelBackend, const TranslationError& error);
    void report(const QString& message);
    static QCoro::Task<> translateBody(QPointer<TranslationQueue> self, Entry entry);
    static QCoro::Task<> workerBody(QPointer<TranslationQueue> self, Entry entry);

    Services& services_;
    Parts parts_;
    std::deque<Entry> queue_;
    int translateWorkers_ = 0;
    int translateBacklog_ = 0;
    MissedTranslations missed_;
    // Grows with every new session; a translation started under an older value is dropped.
    std::uint64_t epoch_ = 0;
};

} // namespace corvela
