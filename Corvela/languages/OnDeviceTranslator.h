#pragma once

#include "async/CancellationToken.h"
#include "languages/Translator.h"
#include "platform/translation/OnDeviceTranslation.h"
#include "runtime/AsyncQueue.h"
#include "runtime/Clock.h"
#include "runtime/LogSink.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvela {

// Translates caption lines with on-device translation (Apertium on Linux). It has two
// halves joined by a queue of jobs:
// - the owner (the session controller, or the media import) sets the pair with prepare()
//   and translates lines with translate() at any time;
// - a host (TranslationSessionHost) watches configuration() and, for each new
//   configuration, hands a fresh session of the platform to serve(), which answers the
//   queued lines one at a time, each within 20 s.
// A line that finds no session waits up to 10 s for one. Every wait goes through `clock`.
//
// Everything runs on the main thread. Errors for callers: session errors 3 ("no
// translation session"), 4 ("translation session ended") and 5 ("translation session not
// available"), the 20 s timeout, a cancellation, and the session's own failure. Every call
// of translate() ends, also when its session ends first.
class OnDeviceTranslator : public QObject, public Translator {
    Q_OBJECT
    Q_PROPERTY(bool usable READ usable NOTIFY usableChanged)
    Q_PROPERTY(QString unusableReason READ unusableReason NOTIFY usableChanged)
    Q_PROPERTY(bool hasConfiguration READ hasConfiguration NOTIFY configurationChanged)

public:
    // The pair for the host; `version` grows when the configuration is invalidated, so that
    // the host asks for a new session of the same pair.
    struct Configuration {
        std::optional<QString> source; // none: detect the source language
        QString target;
        int version = 0;
        bool operator==(const Configuration&) const = default;
    };

    static constexpr std::chrono::seconds kSessionWait{10};
    static constexpr std::chrono::seconds kTranslationTimeout{20};

    OnDeviceTranslator(std::shared_ptr<OnDeviceTranslation> platform,
                       std::shared_ptr<pelnor::Clock> clock, pelnor::LogSink log,
                       QObject* parent = nullptr);
    ~OnDeviceTranslator() override;

    // Sets the language pair; an empty `source` means detection. The same language on both
    // sides clears the configuration; the same pair again changes nothing.
    void prepare(const QString& source, const QString& target);

    // Ends the pair: the host ends the running session, and with it the line in flight (an
    // Apertium pipeline is killed); lines waiting for a session end at once.
    void end();

    bool hasConfiguration() const { return configuration_.has_value(); }
    const std::optional<Configuration>& configuration() const { return configuration_; }
    bool usable() const { return usable_; }
    QString unusableReason() const { return unusableReason_; }

    // Receives the status texts (bilingual literals) of notable events; set by the owner.
    std::function<void(const QString&)> onStatus;

    // Serves the queued lines with `session` until `cancel` is cancelled or the session is
    // restarted after two timeouts in a row. Called by the host.
    QCoro::Task<> serve(std::shared_ptr<OnDeviceTranslationSession> session,
                        std::shared_ptr<CancellationToken> cancel);

    // The translation of one line; the context is not used.
    [[nodiscard]] QCoro::Task<Result> translate(QString text, QStringList context) override;

signals:
    void configurationChanged();
    void usableChanged();

private:
    struct Job {
        QString text;
        pelnor::Promise<QString, TranslationError> cont;
    };
    // The jobs of one session, first in first out. A finished queue takes no new job, but
    // hands out the ones it holds before it reports its end.
    using JobQueue = pelnor::AsyncQueue<Job>;

    QCoro::Task<> runJobs(std::shared_ptr<OnDeviceTranslationSession> session,
                          std::shared_ptr<JobQueue> queue,
                          std::shared_ptr<CancellationToken> cancel);
    QCoro::Task<Result> translateWithTimeout(std::shared_ptr<OnDeviceTranslationSession> session,
                                             QString text);
    QCoro::Task<bool> waitForSession();
    QCoro::Task<Result> enqueue(QString text);
    void publish(std::optional<Configuration> configuration);
    void setUsable(bool usable, const QString& reason);
    void status(const QString& text);

    std::shared_ptr<OnDeviceTranslation> platform_;
    std::shared_ptr<pelnor::Clock> clock_;
    pelnor::LogSink log_;
    std::optional<Configuration> configuration_;
    bool usable_ = false;
    QString unusableReason_;
    std::shared_ptr<JobQueue> jobs_;
    bool ready_ = false;
    QList<pelnor::Promise<bool>> waiters_;
    qint64 generation_ = 0;
};

} // namespace corvela
