/*
 * Matches caption lines with platform sessions that come and go. prepare() publishes a pair,
 * serve() readies a session for it, installs a new job queue and releases the callers waiting in
 * translate(), whose lines then pass through that queue to runJobs(). Each line carries a promise
 * that is settled by the loop, by the clean-up in serve(), or at once when the queue refuses it.
 * Coroutines that touch members after a wait first check a QPointer, because the object may be
 * destroyed meanwhile, and a generation number keeps an older session from overwriting the state
 * of a newer one.
 */
#include "languages/OnDeviceTranslator.h"

#include "languages/Graphemes.h"

#include "async/CoreAwait.h"
#include "languages/LanguageCatalog.h"

#include <QPointer>

#include <utility>

namespace corvela {

namespace {

QString pairText(const OnDeviceTranslator::Configuration& configuration) {
    const QString source =
        LanguageCatalog::minimalIdentifier(configuration.source.value_or(QString()));
    const QString target = configuration.target.isEmpty()
                               ? QStringLiteral("?")
                               : LanguageCatalog::minimalIdentifier(configuration.target);
    return source + QStringLiteral(" → ") + target;
}

} // namespace

OnDeviceTranslator::OnDeviceTranslator(std::shared_ptr<OnDeviceTranslation> platform,
                                       std::shared_ptr<pelnor::Clock> clock, pelnor::LogSink log,
                                       QObject* parent)
    : QObject(parent), platform_(std::move(platform)), clock_(std::move(clock)),
      log_(std::move(log)) {}

OnDeviceTranslator::~OnDeviceTranslator() {
    // Waiting callers and queued lines end now rather than never.
    for (auto& waiter : waiters_) {
        waiter.set(false);
    }
    if (jobs_) {
        jobs_->finish();
    }
}

void OnDeviceTranslator::prepare(const QString& source, const QString& target) {
    std::optional<QString> from;
    if (!source.isEmpty()) {
        from = source;
    }
    if (from && LanguageCatalog::language(*from) == LanguageCatalog::language(target)) {
        if (configuration_) {
            publish(std::nullopt);
        }
        setUsable(false, QStringLiteral("源语言和目标语言相同 / same language"));
        return;
    }
    // The version is left out of the comparison, so asking again for a pair whose session was
    // restarted does not disturb it.
    if (configuration_ && configuration_->source == from && configuration_->target == target) {
        return;
    }
    // Reset before publish(), because a directly connected slot may start serve() during the
    // signal and its results must not be overwritten here. With ready_ false, new lines wait for
    // the next session instead of joining the old queue.
    ready_ = false;
    setUsable(false, QStringLiteral("正在准备本机翻译（Apertium）… / preparing on-device "
                                    "translation (Apertium)…"));
    publish(Configuration{from, target, 0});
}

void OnDeviceTranslator::end() {
    ready_ = false;
    // The list is emptied before the promises are set, so a caller that resumes and waits again
    // cannot change the list being walked.
    for (auto& waiter : std::exchange(waiters_, {})) {
        waiter.set(false);
    }
    if (configuration_) {
        publish(std::nullopt);
    }
}

QCoro::Task<> OnDeviceTranslator::serve(std::shared_ptr<OnDeviceTranslationSession> session,
                                        std::shared_ptr<CancellationToken> cancel) {
    QPointer<OnDeviceTranslator> self(this);
    // Taken before the first wait: a later serve() call raises generation_, and this one finds out
    // by comparing its number after preparing.
    const qint64 number = ++generation_;

    bool pairUsable = true;
    QString reason;
    if (configuration_ && configuration_->source) {
        const Configuration asked = *configuration_;
        const auto availability = co_await platform_->availability(*asked.source, asked.target);
        if (!self) {
            co_return;
        }
        const QString pair = pairText(asked);
        log_(pelnor::LogLevel::Info, (QStringLiteral("[translation] ") + pair +
                                      QStringLiteral(" status: ") + availabilityName(availability))
                                         .toStdString());
        // A missing language pack is only reported here; pairUsable stays true, and the outcome of
        // prepare() below decides.
        if (availability == OnDeviceTranslation::Availability::Supported) {
            status(
                QStringLiteral("[翻译] 需要安装 ") + pair +
                QStringLiteral(" 语言包（用系统的软件包管理器安装 Apertium 语言对）/ language pack "
                               "install needed"));
        } else if (availability == OnDeviceTranslation::Availability::Unsupported) {
            status(QStringLiteral("[翻译] 本机翻译（Apertium）不支持 ") + pair +
                   QStringLiteral("，请在设置里改用 AI / pair unsupported, switch to AI"));
            pairUsable = false;
            reason = QStringLiteral("本机翻译不支持 ") + pair +
                     QStringLiteral(" / on-device translation (Apertium) does not support ") + pair;
        }
    }

    const auto prepared = co_await session->prepare();
    if (!self) {
        co_return;
    }
    if (!prepared) {
        log_(pelnor::LogLevel::Info,
             (QStringLiteral("[translation] prepare failed: ") + prepared.error()).toStdString());
        // An unsupported pair keeps its more exact reason. Serving goes on after a failed
        // preparation, so waiting lines are released and get the session's answer.
        if (pairUsable) {
            reason = QStringLiteral("语言包未就绪 / language pack not ready: ") + prepared.error();
        }
        pairUsable = false;
    }
    if (number != generation_ || (cancel && cancel->isCancelled())) {
        co_return; // a newer session took over, or the pair ended, while this one prepared
    }

    // The local pointer ties the loop and the cancel callback to this session's queue, even after
    // a newer session has replaced jobs_. The queue must be in place before the waiters are
    // released, since translate() looks for it when it resumes.
    auto queue = std::make_shared<JobQueue>();
    jobs_ = queue;
    ready_ = true;
    setUsable(pairUsable, reason);
    for (auto& waiter : std::exchange(waiters_, {})) {
        waiter.set(true);
    }
    if (cancel) {
        // The line in flight is stopped too: waiting for its answer or its time-out would keep
        // the session's process running after its end.
        cancel->onCancel([queue, weak = std::weak_ptr(session)] {
            queue->finish();
            if (const auto session = weak.lock()) {
                session->cancel();
            }
        });
    }

    co_await runJobs(session, queue, cancel);

    // The loop answers no job left behind when it ends; each of them fails now.
    queue->finish();
    for (Job& job : queue->takeAll()) {
        job.cont.set(std::unexpected(TranslationError::session(4)));
    }
    // A newer session may have installed its own queue by now, which must stay.
    if (self && number == generation_) {
        jobs_.reset();
        ready_ = false;
    }
}

QCoro::Task<> OnDeviceTranslator::runJobs(std::shared_ptr<OnDeviceTranslationSession> session,
                                          std::shared_ptr<JobQueue> queue,
                                          std::shared_ptr<CancellationToken> cancel) {
    QPointer<OnDeviceTranslator> self(this);
    int timeoutsInRow = 0;
    while (true) {
        auto next = co_await awaitCore(queue->next());
        if (!next || !*next) {
            co_return;
        }
        Job job = std::move(**next);
        if (!self) {
            // This job has already left the queue, so the clean-up in serve() would not find it;
            // it has to be answered here.
            job.cont.set(std::unexpected(TranslationError::session(4)));
            co_return;
        }
        // Goes on rather than returning: the finished queue still hands out its remaining jobs,
        // and each ends as cancelled.
        if (cancel && cancel->isCancelled()) {
            job.cont.set(std::unexpected(TranslationError::cancelled()));
            continue;
        }
        auto result = co_await translateWithTimeout(session, job.text);
        if (!self) {
            job.cont.set(std::move(result));
            co_return;
        }
        if (result) {
            timeoutsInRow = 0;
            job.cont.set(std::move(result));
            continue;
        }
        // Other failures leave the count as it is, so a timeout, a backend error and another
        // timeout add up to two and restart the session; a success in between sets it back to 0.
        if (result.error().kind() != TranslationError::Kind::TranslationTimeout) {
            job.cont.set(std::move(result));
            continue;
        }
        ++timeoutsInRow;
        log_(pelnor::LogLevel::Warn,
             (QStringLiteral("[translation] timed out after 20 s (%1 in a row): ")
                  .arg(timeoutsInRow) +
              Graphemes::first(job.text, 60))
                 .toStdString());
        job.cont.set(std::move(result));
        if (timeoutsInRow >= 2) {
            log_(
                pelnor::LogLevel::Warn,
                (QStringLiteral("[translation] restarting the translation session")).toStdString());
            status(QStringLiteral("[翻译] 本机翻译无响应，正在重建会话 / on-device translation "
                                  "(Apertium) hung, restarting the session"));
            // The higher version makes the configuration differ for the host, which then brings a
            // new session. If the pair has ended meanwhile, there is nothing to renew.
            if (configuration_) {
                Configuration renewed = *configuration_;
                ++renewed.version;
                publish(renewed);
            }
            co_return;
        }
    }
}

QCoro::Task<Translator::Result>
OnDeviceTranslator::translateWithTimeout(std::shared_ptr<OnDeviceTranslationSession> session,
                                         QString text) {
    // The session's answer and the clock race to settle one promise, and the code relies on the
    // first set() deciding. Nothing here stops the sleep after an early answer, so its callback
    // still runs later. Both callbacks hold the promise by value and do not touch this object.
    pelnor::Promise<QString, TranslationError> decided;
    session->translate(text).then([decided](const std::expected<QString, QString>& result) {
        if (result) {
            decided.set(*result);
        } else {
            decided.set(std::unexpected(TranslationError::backend(result.error())));
        }
    });
    clock_->sleep(kTranslationTimeout).then([decided](const auto&) {
        decided.set(std::unexpected(TranslationError::timeout()));
    });
    auto result = co_await awaitCore(decided.future());
    // Stops the hung line before the loop starts the next one. After an error of its own the
    // session has already answered, so it is not cancelled.
    if (!result && result.error().kind() == TranslationError::Kind::TranslationTimeout) {
        session->cancel();
    }
    co_return result;
}

QCoro::Task<bool> OnDeviceTranslator::waitForSession() {
    pelnor::Promise<bool> released;
    // Settled with true by serve(), or with false by end(), the destructor or the clock. A promise
    // that timed out stays in the list until the next release.
    waiters_.append(released);
    clock_->sleep(kSessionWait).then([released](const auto&) { released.set(false); });
    auto result = co_await awaitCore(released.future());
    co_return result.value_or(false);
}

QCoro::Task<Translator::Result> OnDeviceTranslator::enqueue(QString text) {
    pelnor::Promise<QString, TranslationError> completion;
    // A finished queue refuses the job, and no loop would ever answer it, so its promise is failed
    // here. The caller must have checked that jobs_ is set.
    if (!jobs_->yield(Job{std::move(text), completion})) {
        completion.set(std::unexpected(TranslationError::session(4)));
    }
    co_return co_await awaitCore(completion.future());
}

QCoro::Task<Translator::Result> OnDeviceTranslator::translate(QString text, QStringList) {
    QPointer<OnDeviceTranslator> self(this);
    if (!ready_) {
        const bool released = co_await waitForSession();
        if (!self) {
            co_return std::unexpected(TranslationError::session(5));
        }
        if (!released) {
            log_(pelnor::LogLevel::Warn,
                 (QStringLiteral("[translation] no session after 10 s, line left untranslated"))
                     .toStdString());
            co_return std::unexpected(TranslationError::session(5));
        }
    }
    // The session may have ended between the release of the waiters and this point, which clears
    // jobs_.
    if (!jobs_) {
        co_return std::unexpected(TranslationError::session(3));
    }
    co_return co_await enqueue(std::move(text));
}

void OnDeviceTranslator::publish(std::optional<Configuration> configuration) {
    // Stored before the signal, so that slots read the new value.
    configuration_ = std::move(configuration);
    emit configurationChanged();
}

void OnDeviceTranslator::setUsable(bool usable, const QString& reason) {
    if (usable_ == usable && unusableReason_ == reason) {
        return;
    }
    usable_ = usable;
    unusableReason_ = reason;
    emit usableChanged();
}

void OnDeviceTranslator::status(const QString& text) {
    if (onStatus) {
        onStatus(text);
    }
}

} // namespace corvela
