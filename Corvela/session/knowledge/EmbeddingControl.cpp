/*
 * Runs embedding passes as a chain of coroutines on the main thread, with the slow work handed to
 * other threads. scheduleEmbedding() starts runEmbeddingPass(), which in rounds takes in shared
 * vectors, loads the model if something is pending, embeds, and ends in endPass(). Requests that
 * come at a bad moment are not lost but kept in flags: embedAgain_ for a running pass,
 * embedWantedWhileHeld_ for a hold. Sessions and holds can begin during a wait, so the state is
 * read again after it instead of being carried across.
 */
#include "session/knowledge/EmbeddingControl.h"

#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "kb/LocalEmbedderAdapter.h"
#include "languages/Wording.h"
#include "llm/LlmClient.h"
#include "recognition/ModelStore.h"
#include "runtime/Runtime.h"
#include "session/ErrorMessage.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "settings/Settings.h"

#include <QUuid>

#include <algorithm>
#include <utility>

namespace corvela {

EmbeddingControl::EmbeddingControl(Services& services, KnowledgeControl& knowledge, Links links,
                                   QObject* parent)
    : QObject(parent), services_(services), knowledge_(knowledge), links_(std::move(links)) {}

// The coroutines also hold a QPointer, so one that resumes after this object has gone finds it
// null and returns.
EmbeddingControl::~EmbeddingControl() {
    embedTask_.cancel();
    ticker_.cancel();
    reload_.cancel();
}

// The hold is tested first, so a request during a hold is noted for its end even while a pass is
// still running.
void EmbeddingControl::scheduleEmbedding() {
    if (recognizerHeld_) {
        embedWantedWhileHeld_ = true;
        return;
    }
    if (passRunning_) {
        embedAgain_ = true;
        return;
    }
    passRunning_ = true;
    QPointer<EmbeddingControl> self = this;
    embedTask_ = MainTask::start(
        [self](std::shared_ptr<CancellationToken>) { return runEmbeddingPass(self); });
}

void EmbeddingControl::setRecognizerHeld(bool held) {
    if (held == recognizerHeld_) {
        return;
    }
    // Set before scheduleEmbedding() below, which would otherwise see the old hold and just note
    // the request again.
    recognizerHeld_ = held;
    knowledge_.kb()->set_embedder_paused(held);
    // A pass that the hold stops takes up its rest afterwards.
    if (held && passRunning_) {
        embedWantedWhileHeld_ = true;
    }
    // exchange() clears the flag as it reads it, so one release answers the request once. If the
    // stopped pass has not ended yet, scheduleEmbedding() turns the request into another round of
    // it.
    if (!held && std::exchange(embedWantedWhileHeld_, false)) {
        scheduleEmbedding();
    }
}

// --- The search model ------------------------------------------------------------------

bool EmbeddingControl::searchModelPresent() const {
    return ModelStore::searchModelPresent(services_.searchModelPath);
}

// The first caller starts the load and stores its future; callers that come before it ends await
// the same one. Whoever resumes first stores the model and emits the signal, and the others find
// it in place.
QCoro::Task<bool> EmbeddingControl::loadSearchModel(QPointer<EmbeddingControl> self) {
    if (!self || !self->searchModelPresent() || self->recognizerHeld_) {
        co_return false;
    }
    if (self->searchModel_) {
        co_return true;
    }
    if (!self->searchModelLoading_) {
        ++self->searchModelLoads_;
        // Path, thread count, clock and log are copied here, so the worker thread reads no member
        // of this object.
        const std::string path = self->services_.searchModelPath.toStdString();
        const auto threads = static_cast<std::uint32_t>(self->services_.searchModelThreads);
        auto clock = self->services_.clock;
        pelnor::LogSink log = self->services_.log;
        self->searchModelLoading_ = pelnor::spawn_blocking(
            [path, threads, clock, log]() -> std::shared_ptr<pelnor::LocalEmbedder> {
                const auto started = clock->monotonic();
                auto loaded = pelnor::LocalEmbedder::load(path, kSearchModelId, true, threads);
                if (!loaded) {
                    if (log) {
                        log(pelnor::LogLevel::Warn,
                            "[search] the model did not load: " + loaded.error().display());
                    }
                    // A null model reports the failure; the waiting side treats it like a failed
                    // wait.
                    return nullptr;
                }
                const double seconds =
                    std::chrono::duration<double>(clock->monotonic() - started).count();
                if (log) {
                    log(pelnor::LogLevel::Info,
                        QString::asprintf("[search] model loaded in %.1f s", seconds)
                            .toStdString());
                }
                return *loaded;
            });
    }
    // Remembers which load this caller waits for. If it waits for load 1 and load 2 has been
    // started by the time it resumes, 1 differs from 2 and the newer future is left in place.
    const quint64 load = self->searchModelLoads_;
    const auto result = co_await awaitCore(*self->searchModelLoading_);
    if (!self) {
        co_return false;
    }
    if (load == self->searchModelLoads_) {
        self->searchModelLoading_.reset();
    }
    // Another caller of the same load was quicker. The model is handed over again, but the change
    // is not announced a second time.
    if (self->searchModel_) {
        self->knowledge_.kb()->set_embedder(pelnor::LocalEmbedderAdapter::wrap(self->searchModel_));
        co_return true;
    }
    if (!result || !*result) {
        co_return false;
    }
    // The file may have been removed while it was loading; the result is then dropped with the
    // local variable.
    if (!self->searchModelPresent()) {
        co_return false;
    }
    self->searchModel_ = *result;
    self->knowledge_.kb()->set_embedder(pelnor::LocalEmbedderAdapter::wrap(self->searchModel_));
    emit self->searchModelChanged();
    co_return true;
}

// The knowledge base stops and gives up its embedder before the reference here is released. The
// model is freed when its last shared pointer goes, so a holder elsewhere can keep it a little
// longer.
void EmbeddingControl::unloadSearchModel() {
    if (!searchModel_) {
        return;
    }
    const auto& kb = knowledge_.kb();
    kb->stop_embedding();
    kb->set_embedder(nullptr);
    searchModel_.reset();
    services_.logInfo(QStringLiteral("[search] model unloaded"));
    emit searchModelChanged();
}

void EmbeddingControl::knowledgeBaseReplaced() {
    const auto& kb = knowledge_.kb();
    kb->set_embedder(pelnor::LocalEmbedderAdapter::wrap(searchModel_));
    // The new knowledge base has not been told of a hold that began earlier, so the current state
    // is passed on.
    kb->set_embedder_paused(recognizerHeld_);
    configureVectorSharing();
}

// --- Vectors shared between devices ----------------------------------------------------

QString EmbeddingControl::vectorShareDeviceId() {
    if (!deviceId_) {
        Settings& settings = *services_.settings;
        QString id = settings.string(QStringLiteral("vectorShareDevice"));
        if (id.isEmpty()) {
            // Without braces a UUID starts with eight hexadecimal digits and then a hyphen, so the
            // first eight characters contain no hyphen. The id is saved at once, so the next start
            // reads the same one.
            id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
            settings.setValue(QStringLiteral("vectorShareDevice"), id);
        }
        deviceId_ = id;
    }
    return *deviceId_;
}

std::optional<QString> EmbeddingControl::vectorShareFolder() const {
    if (!knowledge_.kbInSyncFolder() || services_.kbRootOverride) {
        return std::nullopt;
    }
    return knowledge_.kbRoot() + u'/' + QLatin1String(kShareFolder);
}

// Empty strings stand for "none". With the model present but no share folder, the folder is empty
// while the model is still named. The device id is asked for in every case, so the first call may
// create the setting.
void EmbeddingControl::configureVectorSharing() {
    std::string folder;
    std::string model;
    if (searchModelPresent()) {
        folder = vectorShareFolder().value_or(QString()).toStdString();
        model = kSearchModelId;
    }
    knowledge_.kb()->set_vector_share(folder, vectorShareDeviceId().toStdString(), model);
}

QCoro::Task<> EmbeddingControl::syncSharedVectors(QPointer<EmbeddingControl> self) {
    if (!self || !self->searchModelPresent() || !self->vectorShareFolder()) {
        co_return;
    }
    // The sync folder's files are local: there is nothing to fetch before the take-in.
    auto kb = self->knowledge_.kb();
    // The lambda owns a copy of the pointer, so the knowledge base outlives the exchange even if
    // another one replaces it meanwhile.
    const auto taken =
        co_await awaitCore(pelnor::spawn_blocking([kb] { return kb->sync_shared_vectors(); }));
    // Nothing taken means nothing changed, so the refresh is skipped.
    if (!self || !taken || *taken == 0) {
        co_return;
    }
    self->services_.logInfo(
        QStringLiteral("[search] %1 vectors taken from the other devices").arg(*taken));
    self->knowledge_.refreshKnowledgeBase();
}

// --- Progress --------------------------------------------------------------------------

void EmbeddingControl::updateVectorProgress(std::optional<bool> running) {
    // Without the model file there is no progress to show; the signal goes out just when a value
    // was there before.
    if (!searchModelPresent()) {
        if (vectorProgress_) {
            vectorProgress_.reset();
            emit vectorProgressChanged();
        }
        return;
    }
    std::int64_t total = 0;
    for (const auto& file : knowledge_.kbFiles()) {
        total += file.chunks;
    }
    // The two counts come from different sources and can disagree for a moment, so pending is
    // capped. With 40 chunks in the list and 55 pending, 40 are used and the done count is 0, not
    // -15.
    const std::int64_t pending = std::min<std::int64_t>(knowledge_.kb()->vectors_pending(), total);
    // Without a given value, a pass counts as computing while it runs, the local model is loaded
    // and chunks are pending.
    const bool computing = running.value_or(passRunning_ && searchModel_ != nullptr && pending > 0);
    const VectorProgress progress{static_cast<int>(total - pending), static_cast<int>(total),
                                  computing};
    if (progress != vectorProgress_) {
        vectorProgress_ = progress;
        emit vectorProgressChanged();
    }
}

QCoro::Task<> EmbeddingControl::progressTicker(QPointer<EmbeddingControl> self,
                                               std::shared_ptr<pelnor::Clock> clock,
                                               std::shared_ptr<CancellationToken> cancel) {
    for (;;) {
        const auto slept = co_await awaitCore(cancellableSleep(*clock, kProgressTick, cancel));
        // The token is tested as well as the sleep's result, because the cancellation can come
        // after the sleep ended but before this resumes.
        if (!self || cancel->isCancelled() || !slept || !*slept) {
            co_return;
        }
        self->updateVectorProgress(true);
    }
}

// --- The pass --------------------------------------------------------------------------

QCoro::Task<> EmbeddingControl::runEmbeddingPass(QPointer<EmbeddingControl> self) {
    // Once set it stays set over the later rounds, and tells endPass() whether the model was put
    // to use.
    bool usedDeviceModel = false;
    for (;;) {
        if (!self) {
            co_return;
        }
        // Cleared at the start of the round, so a request made during any of its waits is still
        // seen at the end.
        self->embedAgain_ = false;
        // The shared vectors are taken in before the pending count is read, so chunks that another
        // device has covered need neither the model nor a computation here.
        if (!self->eventActive()) {
            co_await syncSharedVectors(self);
            if (!self) {
                co_return;
            }
            // Asked again because a session may have begun during the exchange. The model is
            // loaded just when something is left to embed.
            if (!self->eventActive() && self->knowledge_.kb()->vectors_pending() > 0) {
                co_await loadSearchModel(self);
                if (!self) {
                    co_return;
                }
            }
        }

        // Fetched after the waits, since the knowledge base may have been replaced during them;
        // the rest of the round stays with this one.
        const auto kb = self->knowledge_.kb();
        const bool onDevice = self->searchModel_ != nullptr;
        const std::uint32_t pending = kb->vectors_pending();
        self->updateVectorProgress(std::nullopt);

        bool embed = false;
        // A loaded model works while no session runs. A model that is on this computer but not
        // loaded gives no embedding in this round, and the provider is not used in its place.
        if (onDevice) {
            embed = !self->eventActive();
        } else if (!self->searchModelPresent()) {
            // The provider's embeddings, when it has them: a session does not hold them back.
            const auto llm = self->links_.llm ? self->links_.llm() : nullptr;
            embed = llm && llm->has_embeddings();
        }
        if (!embed || pending == 0) {
            break;
        }

        QPointer<EmbeddingControl> weak = self;
        auto clock = self->services_.clock;
        self->ticker_ = MainTask::start([weak, clock](std::shared_ptr<CancellationToken> cancel) {
            return progressTicker(weak, clock, std::move(cancel));
        });
        // Called before anything is announced: a meeting that starts in answer to the
        // announcement stops this very pass.
        auto embedding = kb->embed_pending();
        // With 99 chunks pending the pass stays quiet, with 100 it is announced. The provider's
        // passes are not announced.
        const bool announced = onDevice && pending > kQuietPending;
        if (announced) {
            self->knowledge_.setKbPassLine(Wording::pair(
                QStringLiteral("知识库：正在为 %@ 段内容计算向量，完成后可以按意思搜索"),
                QStringLiteral("Knowledge base: computing vectors for %@ passages; search by "
                               "meaning works once it is done"),
                {QString::number(pending)}));
        }
        const auto embedded = co_await awaitCore(embedding);
        if (!self) {
            co_return;
        }
        // Stopped before the result is looked at, so that success and failure both end the ticker.
        self->ticker_.cancel();
        self->ticker_ = MainTask();
        if (!embedded) {
            self->services_.logWarning(QStringLiteral("[kb] embedding failed: ") +
                                       QString::fromStdString(embedded.error().display()));
            self->knowledge_.setKbPassLine(Wording::of(
                QStringLiteral("向量化失败（仅用关键词检索）/ embeddings failed, keyword search "
                               "only: ") +
                QString::fromStdString(embedded.error().message())));
            // A failure ends the pass instead of starting another round, so a lasting error cannot
            // keep the loop going.
            break;
        }
        if (*embedded > 0) {
            self->services_.logInfo(QStringLiteral("[kb] embedded %1 chunks (%2)")
                                        .arg(*embedded)
                                        .arg(onDevice ? QStringLiteral("on the device")
                                                      : QStringLiteral("by the API")));
            usedDeviceModel = usedDeviceModel || onDevice;
        }
        // The finished line appears just when nothing is left; a pass that was stopped halfway
        // says nothing. The number is what this round embedded.
        if (announced && kb->vectors_pending() == 0) {
            self->knowledge_.setKbPassLine(Wording::pair(
                QStringLiteral("知识库：%@ 段内容现在可以按意思搜索"),
                QStringLiteral("Knowledge base: %@ passages can now be found by meaning"),
                {QString::number(*embedded)}));
        }
        self->knowledge_.refreshKnowledgeBase();
        if (!self->embedAgain_) {
            break;
        }
    }
    if (self) {
        self->endPass(usedDeviceModel);
    }
}

QCoro::Task<> EmbeddingControl::loadForSession(QPointer<EmbeddingControl> self) {
    co_await loadSearchModel(std::move(self));
}

// passRunning_ is cleared first because the progress is derived from it; the other way round, it
// could still show a computation.
void EmbeddingControl::endPass(bool usedDeviceModel) {
    passRunning_ = false;
    updateVectorProgress(std::nullopt);
    // A model that embedded nothing in this pass stays loaded, for instance when a session began
    // right after the load.
    if (!usedDeviceModel || !searchModel_) {
        return;
    }
    // The model is let go even if a session has begun meanwhile; a new load then follows, which is
    // not waited for.
    unloadSearchModel();
    if (eventActive()) {
        // The meeting's questions keep their search by meaning.
        sessionStarted();
    }
}

void EmbeddingControl::sessionStarted() {
    QPointer<EmbeddingControl> self = this;
    reload_ = MainTask::start(
        [self](std::shared_ptr<CancellationToken>) { return loadForSession(self); });
}

} // namespace corvela
