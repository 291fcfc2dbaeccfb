#pragma once

#include "async/MainTask.h"
#include "embed/LocalEmbedder.h"
#include "runtime/Clock.h"
#include "runtime/Future.h"
#include "session/knowledge/VectorProgress.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pelnor {
class LlmClient;
} // namespace pelnor

namespace corvela {

class KnowledgeControl;
struct Services;

// The knowledge base's search by meaning, the controller's side of it: the local search
// model (loaded on demand, once at a time, and let go after a pass that used it), the
// background embedding passes that give every chunk a vector (one at a time, never with the
// local model while a session runs), the vectors shared with the user's other devices
// through a hidden folder of a knowledge base in the sync folder, and the progress the
// settings show.
//
// Main thread only. The model load, the vector exchange and the embedding itself run off it;
// every field is written on the main thread after the wait. The passes and the loads hold
// the concern weakly and stop touching anything once it has gone.
class EmbeddingControl : public QObject {
    Q_OBJECT
public:
    // The search model's name: the key of its vectors, and their folder in the share.
    static constexpr const char* kSearchModelId = "bge-m3-q4_k_m";
    // The share's folder under a knowledge base in the sync folder.
    static constexpr const char* kShareFolder = ".vectors";
    // The user is told about a pass only with more than this many chunks pending.
    static constexpr std::uint32_t kQuietPending = 99;
    static constexpr std::chrono::seconds kProgressTick{2};

    // What the concern asks of the rest of the controller.
    // Its functions reach into the controller, which owns this part and outlives every call.
    struct Links {
        // A session runs.
        std::function<bool()> eventActive;
        // The language-model client in use; none without one.
        std::function<std::shared_ptr<pelnor::LlmClient>()> llm;
    };

    // The services and the concerns passed in belong to the controller and outlive this one.
    EmbeddingControl(Services& services, KnowledgeControl& knowledge, Links links,
                     QObject* parent = nullptr);
    ~EmbeddingControl() override;

    // --- Passes

    // Starts a pass unless one runs; then that pass runs exactly one more round, however
    // often this is called meanwhile.
    void scheduleEmbedding();
    // A pass runs; its task, the latest one started.
    bool passRunning() const { return passRunning_; }
    const MainTask& embedTask() const { return embedTask_; }
    bool embedAgain() const { return embedAgain_; }

    // --- The recognizer's hold

    // While the recognizer holds the search model back, the knowledge base's embedding is
    // paused, no pass starts and the model is not loaded. A pass asked for meanwhile starts
    // when the hold ends.
    bool recognizerHeld() const { return recognizerHeld_; }
    void setRecognizerHeld(bool held);

    // --- The search model

    // The model file is on this computer: it exists and has exactly the download's size.
    [[nodiscard]] bool searchModelPresent() const;
    // Loads the model unless it is loaded (true), not on this computer or held back by the
    // recognizer (false), and hands it to the knowledge base. Callers while a load runs wait for
    // the same load. A failed load gives false and is logged; a model removed during the load is
    // dropped.
    static QCoro::Task<bool> loadSearchModel(QPointer<EmbeddingControl> self);
    // Lets the model go: the knowledge base stops embedding and forgets it. A running load is
    // not cancelled.
    void unloadSearchModel();
    const std::shared_ptr<pelnor::LocalEmbedder>& searchModel() const { return searchModel_; }

    // --- Vectors shared between devices

    // This device's name in the share: the "vectorShareDevice" setting, made once (eight
    // lower-case hexadecimal digits) when it is missing; kept for this controller's life.
    QString vectorShareDeviceId();
    // The share's folder: ".vectors" in a knowledge base in the sync folder, none under a
    // root override or with a local knowledge base.
    [[nodiscard]] std::optional<QString> vectorShareFolder() const;
    // Tells the knowledge base where vectors are shared; no folder and no model while the
    // search model is not on this computer.
    void configureVectorSharing();
    // Takes in the vectors that the other devices shared, off the main thread.
    static QCoro::Task<> syncSharedVectors(QPointer<EmbeddingControl> self);

    // A session began: the model is loaded for its questions (not waited for).
    void sessionStarted();

    // A new knowledge base replaced the one in use: it gets the loaded model, its embedding
    // is paused only while the recognizer holds the model, and it learns where vectors are
    // shared.
    void knowledgeBaseReplaced();

    // --- Progress

    // Recomputes the progress (none while the model is not on this computer) and publishes
    // a change. `running` says whether a pass computes now; without it the state decides.
    void updateVectorProgress(std::optional<bool> running);
    const std::optional<VectorProgress>& vectorProgress() const { return vectorProgress_; }

signals:
    void vectorProgressChanged();
    void searchModelChanged();

private:
    static QCoro::Task<> runEmbeddingPass(QPointer<EmbeddingControl> self);
    static QCoro::Task<> progressTicker(QPointer<EmbeddingControl> self,
                                        std::shared_ptr<pelnor::Clock> clock,
                                        std::shared_ptr<CancellationToken> cancel);
    static QCoro::Task<> loadForSession(QPointer<EmbeddingControl> self);
    void endPass(bool usedDeviceModel);
    bool eventActive() const { return links_.eventActive && links_.eventActive(); }

    Services& services_;
    KnowledgeControl& knowledge_;
    Links links_;

    bool recognizerHeld_ = false;
    bool embedWantedWhileHeld_ = false;
    // Set before the pass's task starts, which may end before start() returns.
    bool passRunning_ = false;
    MainTask embedTask_;
    bool embedAgain_ = false;
    MainTask ticker_;
    MainTask reload_;

    std::shared_ptr<pelnor::LocalEmbedder> searchModel_;
    std::optional<pelnor::Future<std::shared_ptr<pelnor::LocalEmbedder>>> searchModelLoading_;
    // Counts the loads started, so that a caller back late leaves a newer load alone.
    quint64 searchModelLoads_ = 0;
    std::optional<QString> deviceId_;
    std::optional<VectorProgress> vectorProgress_;
};

} // namespace corvela
