/*
 * Moves caption lines from a bounded queue through coroutine workers into the captions. Enqueuing
 * a line and finishing a worker both call the pump, so the queue drains without a timer; once it
 * is empty, spare workers take lines from the missed list. A worker picks its path per line:
 * correction alone, the language model with its fallbacks, or the on-device translator. Object
 * state is shared across suspensions without locks, so code resuming after an await first checks
 * that the object still exists, then compares epoch and archive before it touches a caption.
 */
#include "session/translation/TranslationQueue.h"

#include "async/CoreAwait.h"
#include "async/MainTask.h"
#include "languages/L10n.h"
#include "languages/LanguageCatalog.h"
#include "languages/ModelOutputChecks.h"
#include "languages/OnDeviceTranslator.h"
#include "languages/ScriptTests.h"
#include "languages/TranslationBackend.h"
#include "llm/LlmClient.h"
#include "session/ErrorMessage.h"
#include "session/Services.h"
#include "session/ai/AiConcern.h"
#include "session/live/CaptionControl.h"
#include "session/live/RecognizerControl.h"
#include "session/translation/CaptionCorrection.h"
#include "session/translation/TranslationControl.h"
#include "session/vocabulary/VocabularyControl.h"
#include "settings/PerfMonitor.h"
#include "settings/Settings.h"

#include <chrono>

namespace corvela {
namespace {

// Shortest time between two status notices that are held back by the same time mark in the failure
// handling; without it a run of refused lines would fill the captions with notices.
constexpr auto kNoticeInterval = std::chrono::seconds(60);

std::vector<std::string> utf8(const QStringList& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const QString& text : texts) {
        out.push_back(text.toStdString());
    }
    return out;
}

// Whether a line needs no translation because it is already in the target language.
bool inTargetLanguage(const QString& text, const QString& language, const QString& target) {
    // A known recognizer language decides alone, and by its primary part: "zh-CN" gives "zh",
    // which "zh-Hans" starts with, so the line counts as already in the target. The script tests
    // below serve only when no language is set.
    if (!language.isEmpty()) {
        return target.startsWith(language.section(u'-', 0, 0));
    }
    if (target.startsWith(u"zh")) {
        return ScriptTests::looksChinese(text);
    }
    if (target.startsWith(u"ja")) {
        return ScriptTests::containsKana(text);
    }
    if (target.startsWith(u"ko")) {
        return ScriptTests::containsHangul(text);
    }
    if (target.startsWith(u"en")) {
        return ScriptTests::looksEnglish(text);
    }
    // For other targets the text gives no answer here, so the line goes on to be translated.
    return false;
}

QString seconds(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// An error that wraps a core error takes its wording from the shared error messages; one without
// it describes itself.
QString messageOf(const TranslationError& error) {
    return error.coreError() ? errorMessage(*error.coreError()) : error.description();
}

} // namespace

TranslationQueue::TranslationQueue(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(parts) {}

TranslationQueue::~TranslationQueue() = default;

bool TranslationQueue::captionCorrectionActive() const {
    return parts_.correction.captionCorrectionActive();
}

void TranslationQueue::correctCaption(int id, const QString& text, const QStringList& context) {
    parts_.correction.startCorrection(id, text, context);
}

void TranslationQueue::enqueueTranslation(int id, const QString& text, const QStringList& context) {
    // The new line goes in before the limit is checked, so it is the front that makes room: with
    // 30 waiting, the new one makes 31 and the oldest leaves.
    queue_.push_back({id, text, context});
    if (queue_.size() > kQueueLimit) {
        const Entry dropped = std::move(queue_.front());
        queue_.pop_front();
        services_.logWarning(QStringLiteral("[translate] backlog ") + QString::number(kQueueLimit) +
                             QStringLiteral(" exceeded, dropped: ") + dropped.text);
        // A dropped line is not lost for good: it joins the missed lines and may be translated
        // once the queue is empty. Its pending state is released here because no worker will reach
        // the release at the end of translateBody for it now.
        addMissed(dropped);
        parts_.captions.releasePendingLine(dropped.id);
    }
    publishBacklog();
    pumpTranslations();
}

// Worked out afresh on each pump, so a change of backend or a switch to the fallback model takes
// effect with the next one. A lower limit stops no running worker; it only keeps new ones from
// starting until enough have finished.
int TranslationQueue::workerLimit() const {
    const auto llm = parts_.ai.llm();
    const bool gpt =
        translationBackend(services_.settings->string(QStringLiteral("translationBackend"))) ==
        TranslationBackend::languageModel;
    return gpt && llm && llm->api_available() && !llm->using_fallback() ? 3 : 1;
}

void TranslationQueue::pumpTranslations() {
    const int limit = workerLimit();
    while (translateWorkers_ < limit && !queue_.empty()) {
        // The entry is moved out before the pop, which destroys the element at the front.
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        publishBacklog();
        startWorker(std::move(entry));
    }
    if (!queue_.empty()) {
        return;
    }
    // Second tries leave one slot free for a fresh line where they can: a limit of 3 allows 2 of
    // them. A limit of 1 still gives 1, as otherwise missed lines would never get their turn with
    // a single worker.
    const int retryLimit = std::max(limit - 1, 1);
    while (translateWorkers_ < retryLimit) {
        // While the service backs off, the missed lines stay where they are. They are looked at
        // again with the next pump, which a new line, a finishing worker or waitForTranslations
        // brings.
        if (parts_.ai.service().backingOff() || missed_.waiting.isEmpty()) {
            return;
        }
        // The line missed last is taken first. It leaves the list before its worker starts, so no
        // other pump can pick the same item.
        const MissedTranslations::Item item = missed_.waiting.takeLast();
        const int id = static_cast<int>(item.id);
        // A line that has left the captions is discarded without a worker, and the loop goes on to
        // the next item.
        if (parts_.captions.captions().archive.contains(id)) {
            services_.logInfo(
                QStringLiteral("[translate] second try for a line that got no translation, ") +
                QString::number(missed_.waiting.size()) + QStringLiteral(" more waiting"));
            startWorker({id, item.text, item.context});
        }
        // Fresh lines come before second tries, so the loop ends as soon as the queue holds
        // something again.
        if (!queue_.empty()) {
            return;
        }
    }
}

void TranslationQueue::startWorker(Entry entry) {
    // Counted before the task starts, so that a body which finishes at once finds the count
    // already raised when it lowers it, and a pump running meanwhile sees the slot as taken.
    ++translateWorkers_;
    QPointer<TranslationQueue> self = this;
    (void)MainTask::start(
        [&](std::shared_ptr<CancellationToken>) { return workerBody(self, std::move(entry)); });
}

// Static, with the object passed as a weak pointer, because the coroutine can outlive the queue.
// After the line is settled the slot is given back first and the pump called second; the other way
// round the pump would still see this worker as busy and could leave the queue standing.
QCoro::Task<> TranslationQueue::workerBody(QPointer<TranslationQueue> self, Entry entry) {
    co_await translateBody(self, std::move(entry));
    if (self) {
        --self->translateWorkers_;
        self->pumpTranslations();
    }
}

// Runs the same steps as a worker but outside the pool: the count of workers does not change, so
// waitForTranslations does not wait for it, and no pump follows when it ends.
QCoro::Task<> TranslationQueue::translateLine(Entry entry) {
    return translateBody(QPointer<TranslationQueue>(this), std::move(entry));
}

void TranslationQueue::publishBacklog() {
    const int backlog = static_cast<int>(queue_.size());
    // The signal goes out only for a new value; callers can therefore publish after any change to
    // the queue without checking first.
    if (backlog != translateBacklog_) {
        translateBacklog_ = backlog;
        emit translateBacklogChanged();
    }
}

bool TranslationQueue::current(std::uint64_t epoch, int id) const {
    // Both tests are needed: the epoch rules out a line started before a reset, whatever the
    // archive now holds, and the archive rules out a line removed within the same session.
    return epoch == epoch_ && parts_.captions.captions().archive.contains(id);
}

void TranslationQueue::addMissed(const Entry& entry) {
    missed_.add(entry.id, entry.text, entry.context);
}

void TranslationQueue::report(const QString& message) {
    services_.logInfo(message);
    // In demo mode the message ends in the log and leaves the captions unchanged.
    if (!services_.demoLanguage) {
        parts_.captions.editCaptions(
            [&](CaptionModel& model) { model.addStatus(Wording::of(message)); });
    }
}

QCoro::Task<> TranslationQueue::translateBody(QPointer<TranslationQueue> self, Entry entry) {
    // Taken before the first suspension. If resetSession runs during an await, the stored value no
    // longer equals epoch_ and the result is not put into the captions.
    const std::uint64_t epoch = self->epoch_;
    const Settings& settings = *self->services_.settings;
    const bool gpt = translationBackend(settings.string(QStringLiteral("translationBackend"))) ==
                     TranslationBackend::languageModel;
    QString target = settings.string(QStringLiteral("targetLanguage"));
    if (target.isEmpty()) {
        target = QStringLiteral("zh-Hans");
    }
    // A reference into the coroutine's own copy of the entry, so it stays valid across every await
    // below.
    const QString& text = entry.text;
    const int id = entry.id;

    // Written Cantonese reads as Chinese but is no Mandarin text; only the model turns it.
    const bool forced =
        LanguageCatalog::isMandarin(target) && LanguageCatalog::looksCantonese(text);
    // A forced line is never treated as already translated, although the script test for Chinese
    // may accept it.
    const bool same = !forced && inTargetLanguage(text, self->parts_.recognizer.language(), target);
    const auto started = self->services_.clock->monotonic();
    // Reads the clock through self, so it may be called only after the check that follows an
    // await.
    const auto elapsed = [&] {
        return std::chrono::duration<double>(self->services_.clock->monotonic() - started).count();
    };

    if (same) {
        if (self->parts_.correction.captionCorrectionActive()) {
            co_await self->parts_.correction.correctCaption(id, text, entry.context);
            if (!self) {
                co_return;
            }
        }
    } else if (gpt || forced) {
        const auto llm = self->parts_.ai.llm();
        if (!llm || !llm->available()) {
            // The missing model is reported to the user once, and only if the language model is
            // the chosen backend. A line sent here just because it is Cantonese leaves a log
            // entry. Neither case adds the line to the missed ones.
            if (gpt && !self->parts_.ai.warnedNoKey()) {
                self->parts_.ai.setWarnedNoKey(true);
                self->report(L10n::key(QStringLiteral("no_api_key")));
            }
            self->services_.logWarning(QStringLiteral("[translate] skip (no model): ") + text);
        } else if (self->parts_.ai.service().backingOff()) {
            self->services_.logWarning(QStringLiteral("[translate] skip (API backoff): ") + text);
            // Nothing is sent during the back-off; the line waits among the missed ones, which the
            // pump does not touch until the back-off is over.
            self->addMissed(entry);
        } else {
            const std::string name = LanguageCatalog::modelLanguageName(target).toStdString();
            const QStringList glossary = ModelOutputChecks::vocabularyPromptLines(
                self->parts_.vocabulary.activeVocabulary());
            auto answer = co_await awaitCore(
                llm->translate(text.toStdString(), utf8(entry.context), name, utf8(glossary)));
            if (!self) {
                co_return;
            }
            // The answer is reduced to either a failure or a translation. A refusal first tries
            // the on-device translator and becomes a failure only if that brings nothing, in which
            // case the refusal itself is kept as the error. Any other error is a failure straight
            // away.
            std::optional<TranslationError> failure;
            std::optional<QString> translation;
            QString corrected;
            if (answer) {
                translation = QString::fromStdString(answer->translation);
                corrected = QString::fromStdString(answer->corrected);
            } else if (answer.error().kind() == pelnor::CoreError::Kind::Refused) {
                self->services_.logWarning(
                    QStringLiteral("[translate] refused by guardrail, trying Apertium | ") + text);
                translation = co_await self->onDeviceTranslationFallback(text);
                if (!self) {
                    co_return;
                }
                if (!translation) {
                    failure = TranslationError::fromCore(answer.error());
                }
            } else {
                failure = TranslationError::fromCore(answer.error());
            }

            if (failure) {
                // Called without asking whether the line is still current, because the state of
                // the service has to follow the failure even when the line is gone.
                self->failed(entry, gpt, *failure);
            } else if (self->current(epoch, id)) {
                // The corrected source is applied before the translation is judged, so it is kept
                // even if the translation turns out to be unusable.
                if (!corrected.isEmpty() && self->parts_.correction.captionCorrectionActive()) {
                    self->parts_.correction.applyCaptionFix(id, text, corrected);
                }
                if (self->parts_.ai.service().failing()) {
                    self->parts_.ai.service().recovered();
                    self->report(QStringLiteral("[翻译/Translate] API 已恢复 / API recovered"));
                }
                const QString label = llm->using_fallback() ? QStringLiteral("AI(on-device)")
                                                            : QStringLiteral("AI(API)");
                if (ModelOutputChecks::isUsableTranslation(*translation, text, target)) {
                    self->deliver(entry, label, elapsed(), *translation);
                } else {
                    self->services_.logWarning(
                        QStringLiteral("[translate] untranslated output, retrying plain | ") +
                        text + QStringLiteral(" -> ") + *translation);
                    auto plain = co_await awaitCore(llm->translate_plain(text.toStdString(), name));
                    if (!self) {
                        co_return;
                    }
                    // If the plain request fails, the first output stands in for it. That text has
                    // already failed the check, so the on-device translator is tried next, except
                    // for a forced line.
                    QString last = plain ? QString::fromStdString(*plain) : *translation;
                    std::optional<QString> kept;
                    if (ModelOutputChecks::isUsableTranslation(last, text, target)) {
                        kept = last;
                    } else if (!forced) {
                        kept = co_await self->onDeviceTranslationFallback(text);
                        if (!self) {
                            co_return;
                        }
                    }
                    // Checked again because the plain retry and the fallback both suspend, and the
                    // line may have been forgotten or the session reset meanwhile.
                    if (kept && self->current(epoch, id)) {
                        self->deliver(entry, label, elapsed(), *kept);
                    } else if (self->current(epoch, id)) {
                        self->services_.logWarning(
                            QStringLiteral("[translate] still untranslated, keeping original | ") +
                            last);
                    }
                }
            } else if (self->parts_.ai.service().failing()) {
                // The line is gone, but an answer did arrive, so the failing state is cleared here
                // too; otherwise it would last until some later line succeeded.
                self->parts_.ai.service().recovered();
                self->report(QStringLiteral("[翻译/Translate] API 已恢复 / API recovered"));
            }
        }
    } else {
        OnDeviceTranslator& translator = self->parts_.translation.onDeviceTranslator();
        // Without a configuration the line simply stays untranslated: no error is raised and no
        // second try noted, but the release at the end still runs.
        if (translator.hasConfiguration()) {
            const auto result = co_await translator.translate(text, {});
            if (!self) {
                co_return;
            }
            if (!result) {
                self->failed(entry, gpt, result.error());
            } else if (self->current(epoch, id)) {
                self->services_.logInfo(QStringLiteral("[translate] Apertium ") +
                                        seconds(elapsed(), 2) + QStringLiteral("s | ") + text +
                                        QStringLiteral(" -> ") + *result);
                if (result->isEmpty()) {
                    self->services_.logWarning(QStringLiteral("[translate] empty result for: ") +
                                               text);
                } else {
                    // Relaxed order is enough for a plain count that guards no other data.
                    PerfMonitor::perfTranslations.fetch_add(1, std::memory_order_relaxed);
                    self->parts_.captions.editCaptions(
                        [&](CaptionModel& model) { model.setTranslation(id, *result); });
                }
            }
        }
    }

    // Every path that still has the object ends here, whether the line was translated, skipped,
    // failed or dropped. An early return added above would leave the line pending.
    self->parts_.captions.releasePendingLine(id);
    self->parts_.ai.noteApiRefusals();
}

// Expects the caller to have checked that the line is still current. An empty text is logged and
// neither counted nor set.
void TranslationQueue::deliver(const Entry& entry, const QString& label, double secs,
                               const QString& translation) {
    services_.logInfo(QStringLiteral("[translate] ") + label + u' ' + seconds(secs, 2) +
                      QStringLiteral("s | ") + entry.text + QStringLiteral(" -> ") + translation);
    if (translation.isEmpty()) {
        services_.logWarning(QStringLiteral("[translate] empty result for: ") + entry.text);
        return;
    }
    PerfMonitor::perfTranslations.fetch_add(1, std::memory_order_relaxed);
    parts_.captions.editCaptions(
        [&](CaptionModel& model) { model.setTranslation(entry.id, translation); });
}

// What a failed translation leaves behind. The service's state follows every failure; the
// line itself only while it is still in the captions of this session.
void TranslationQueue::failed(const Entry& entry, bool modelBackend,
                              const TranslationError& error) {
    const bool current = parts_.captions.captions().archive.contains(entry.id);
    const QString message = messageOf(error);
    if (current) {
        services_.logWarning(QStringLiteral("[translate] FAILED ") + message +
                             QStringLiteral(" | ") + entry.text);
    }
    // With this backend a failure ends here: the API service is not made to back off and the line
    // gets no second try.
    if (!modelBackend) {
        report(QStringLiteral("[翻译/Translate] 本机翻译（Apertium）失败 / Apertium translation "
                              "failed: ") +
               error.description());
        return;
    }
    AiServiceState& service = parts_.ai.service();
    const auto now = services_.clock->monotonic();
    // Asking has an effect: a yes also moves the mark on. After a notice at 100 s, a failure at
    // 130 s stays silent and one at 160 s is shown again. Call it only when the notice will really
    // be given.
    const auto noticeDue = [&] {
        if (now < service.refusalNoticeAfter()) {
            return false;
        }
        service.setRefusalNoticeAfter(now + kNoticeInterval);
        return true;
    };
    // A refusal concerns the sentence, not the service, so there is neither a back-off nor an
    // entry among the missed lines.
    if (error.coreError() && error.coreError()->kind() == pelnor::CoreError::Kind::Refused) {
        if (noticeDue()) {
            report(QStringLiteral("[翻译/Translate] 模型拒绝了部分句子，原文保留 / The model "
                                  "declined some lines; the original is kept"));
        }
        return;
    }
    const auto llm = parts_.ai.llm();
    // Noted before the branches below, so a failure of the local model and one of the API both
    // leave the line for a second try.
    if (current) {
        addMissed(entry);
    }
    // With the on-device model at work there is no API to back off from. The notice shares its
    // time mark with the one for refusals, so either can silence the other for a minute.
    if (llm && (!llm->api_available() || llm->using_fallback())) {
        if (noticeDue()) {
            report(QStringLiteral("[翻译/Translate] 本机模型出错：") + message);
        }
        return;
    }
    parts_.ai.backOffApi(message, QStringLiteral("翻译/Translate"));
}

// A missing configuration, an error and an empty result all come back as none, so callers have a
// single case to test. The text is taken by value because it is read again after the await.
QCoro::Task<std::optional<QString>> TranslationQueue::onDeviceTranslationFallback(QString text) {
    OnDeviceTranslator& translator = parts_.translation.onDeviceTranslator();
    if (!translator.hasConfiguration()) {
        co_return std::nullopt;
    }
    QPointer<TranslationQueue> self = this;
    const auto result = co_await translator.translate(text, {});
    if (!self) {
        co_return std::nullopt;
    }
    if (!result) {
        services_.logWarning(QStringLiteral("[translate] Apertium fallback failed: ") +
                             result.error().description());
        co_return std::nullopt;
    }
    services_.logInfo(QStringLiteral("[translate] Apertium (fallback) | ") + text +
                      QStringLiteral(" -> ") + *result);
    if (result->isEmpty()) {
        co_return std::nullopt;
    }
    co_return *result;
}

QCoro::Task<> TranslationQueue::waitForTranslations(double limit) {
    // Counts queued lines, running workers and missed lines together. It reads members, so it must
    // not be called once the object is gone.
    const auto pending = [this] {
        return static_cast<int>(queue_.size()) + translateWorkers_ +
               static_cast<int>(missed_.waiting.size());
    };
    const int before = pending();
    if (before == 0) {
        co_return;
    }
    QPointer<TranslationQueue> self = this;
    // The clock is held by its own pointer, so that measuring the time and sleeping do not depend
    // on this object surviving the wait.
    const std::shared_ptr<pelnor::Clock> clock = services_.clock;
    const auto started = clock->monotonic();
    const auto waited = [&] {
        return std::chrono::duration<double>(clock->monotonic() - started).count();
    };
    pumpTranslations();
    const auto poll = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(kPollSecs));
    // The object is tested first, since the body reads its members. The limit is checked between
    // sleeps of 0.1 s, so the wait can run over by about one such step.
    while (self && waited() < limit) {
        if (!queue_.empty() || translateWorkers_ > 0) {
            co_await awaitEnd(clock->sleep(poll));
        } else if (!missed_.waiting.isEmpty() && !parts_.ai.service().backingOff()) {
            // Only missed lines are left and the service accepts requests, so they are started
            // here; the sleep then gives them time before the next look.
            pumpTranslations();
            co_await awaitEnd(clock->sleep(poll));
        } else {
            // Either nothing is left, or what is left waits for the back-off to end. Waiting
            // through that would only delay the caller, so the wait ends early.
            break;
        }
    }
    if (!self) {
        co_return;
    }
    services_.logInfo(QStringLiteral("[translate] before saving: ") + QString::number(before) +
                      QStringLiteral(" translation(s) still on the way, waited ") +
                      seconds(waited(), 1) + QStringLiteral("s, ") + QString::number(pending()) +
                      QStringLiteral(" left without"));
}

// The worker count is left alone on purpose: running workers cannot be called back and lower it
// themselves as they end. Setting it to zero here would drive it below zero later.
void TranslationQueue::resetSession() {
    ++epoch_;
    queue_.clear();
    missed_ = MissedTranslations();
    publishBacklog();
}

// Removes only lines that wait. One already with a worker runs to its end, and its result is
// dropped because the archive no longer has the id.
void TranslationQueue::forgetLines(const std::set<int>& ids) {
    std::erase_if(queue_, [&](const Entry& entry) { return ids.contains(entry.id); });
    missed_.waiting.removeIf([&](const MissedTranslations::Item& item) {
        return ids.contains(static_cast<int>(item.id));
    });
    publishBacklog();
}

} // namespace corvela
