// The speakers concern: the live diarizer's loading and announcements, and the speaker
// decision of every committed line.
#include "session/speakers/SpeakerControl.h"

#include "async/CoreAwait.h"
#include "languages/Wording.h"
#include "recognition/ModelStore.h"
#include "runtime/Runtime.h"
#include "session/Services.h"
#include "session/live/CaptionControl.h"
#include "session/live/SessionControl.h"
#include "session/speakers/VoiceControl.h"
#include "settings/Settings.h"

#include <QCoreApplication>

#include <algorithm>

namespace corvela {
namespace {

// Sample positions divided by this give seconds: a range from 32,000 to 80,000 is 48,000 samples,
// or 3.0 s.
constexpr double kSampleRate = 16'000.0;
constexpr std::size_t kLineAudioLimit = 600;
constexpr std::size_t kLineAudioPrune = 200;
// Two lengths sort the lines. Under 1 s a line is decided at once from its slot; from 1 s it is
// embedded first. The embedding takes part in the splitter's main decision from
// kVoiceDecisionSeconds on; between the two it serves only a recheck afterwards.
constexpr double kVoicePathSeconds = 1.0;
constexpr double kLineEmbeddingSeconds = 1.0;
constexpr double kVoiceDecisionSeconds = 3.0;
// Both bounds must be met before a line moves to a remembered voice: similarity 0.72 with a margin
// of 0.10 leaves it where it is, 0.62 with 0.20 moves it.
constexpr float kMoveSimilarity = 0.6F;
constexpr float kMoveMargin = 0.15F;

// Runs `handler` on the main thread unless the concern is gone by then.
template <class F> void onMainThread(QPointer<SpeakerControl> self, F handler) {
    // The application object is the context, so the handler runs on its thread. The queued
    // connection keeps it from running inside the diarizer's callback, even when that callback is
    // already on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, handler = std::move(handler)]() mutable {
            // Checked on delivery and not on posting, because the concern can be destroyed while
            // the call waits in the queue.
            if (self) {
                handler(*self);
            }
        },
        Qt::QueuedConnection);
}

} // namespace

SpeakerControl::SpeakerControl(Services& services, SessionControl& session,
                               CaptionControl& captions, NotesControl& notes,
                               RecognizerControl& recognizer, QObject* parent)
    : QObject(parent), services_(services), session_(session), captions_(captions), notes_(notes),
      recognizer_(recognizer) {}

SpeakerControl::~SpeakerControl() {
    loadTask_.cancel();
    for (const MainTask& task : voiceTasks_) {
        task.cancel();
    }
}

// Static and free of member access, because the load's worker thread calls it too.
QString SpeakerControl::modelLabel(const std::optional<Model>& model) {
    return model ? QString::fromStdString(model->displayName()) : QStringLiteral("another model");
}

// Off takes a stored value of false. A setting that was never stored counts as on.
bool SpeakerControl::speakerIdSwitchedOff() const {
    const Settings& settings = *services_.settings;
    return settings.isStored(QStringLiteral("speakerId")) &&
           !settings.boolean(QStringLiteral("speakerId"), true);
}

bool SpeakerControl::voiceprintsOn() const {
    return services_.settings->boolean(QStringLiteral("voiceprints"), false);
}

void SpeakerControl::setSpeakerIdActive(bool active) {
    if (speakerIdActive_ != active) {
        speakerIdActive_ = active;
        emit speakerIdActiveChanged();
    }
}

// Can be called repeatedly: it compares the preferred model with the one in use, the one waiting
// and the load in flight, and starts a load only when none of them settles the matter.
void SpeakerControl::applySpeakerSettings() {
    ModelStore::removeRetiredSpeakerModels();
    const ModelStore::Device device{services_.device.preciseAllowed,
                                    services_.device.belowHardwareLine};
    const auto preferred = ModelStore::preferredDiarizerModel(device);
    // A device without a preferred model takes the same way as the switch. A load still in flight
    // is left to run; finishSpeakerTaggerLoad() looks at the switch again before it keeps the
    // result.
    if (speakerIdSwitchedOff() || !preferred) {
        speakerTagger_.reset();
        speakerReplacement_.reset();
        setSpeakerIdActive(false);
        return;
    }
    if (speakerTagger_) {
        // speakerFellBack_ holds the model that was asked for, not the one in use. If A failed and
        // B runs in its place, a preference for A matches here, so A is not loaded again on every
        // settings change.
        if (speakerTagger_->model() == preferred || speakerFellBack_ == preferred) {
            return;
        }
        // The wanted model is already loaded and waiting. It takes over now if no event is active;
        // otherwise it goes on waiting, and no second copy is loaded.
        if (speakerReplacement_ && speakerReplacement_->model() == preferred) {
            if (!session_.eventActive()) {
                promoteReplacementTagger();
            }
            return;
        }
    }
    // One load at a time: a call made during a load starts nothing.
    if (speakerLoading_) {
        return;
    }
    // finishSpeakerTaggerLoad() clears this on failure as well as on success; if it stayed set, no
    // later call could start a load.
    speakerLoading_ = true;
    const auto fallback = ModelStore::fallbackDiarizerModel(device);
    QPointer<SpeakerControl> self = this;
    const auto started = services_.clock->monotonic();
    // The lambda refers to locals of this function, so it has to run before the function returns.
    // The coroutine takes its parameters by value, and its frame keeps its own copies across the
    // wait.
    loadTask_ = MainTask::start([&](std::shared_ptr<CancellationToken>) {
        return loadSpeakerTagger(self, *preferred, fallback, started);
    });
}

QCoro::Task<> SpeakerControl::loadSpeakerTagger(QPointer<SpeakerControl> self, Model requested,
                                                std::optional<Model> fallback,
                                                std::chrono::steady_clock::time_point started) {
    // What the worker needs is copied out here on the main thread. The blocking lambda captures
    // these copies and not `self`, so the concern may be destroyed while the model loads.
    const bool below = self->services_.device.belowHardwareLine;
    pelnor::LogSink log = self->services_.log;
    std::shared_ptr<pelnor::Clock> clock = self->services_.clock;
    auto loading = pelnor::spawn_blocking([requested, fallback, below, log, clock]() -> Loaded {
        const auto placement = SpeakerDiarizer::loadPlacement(below);
        Loaded loaded;
        loaded.used = requested;
        std::shared_ptr<SpeakerTimelineModel> backend;
        try {
            backend = SpeakerDiarizer::makeBackend(requested, placement);
        } catch (const std::exception& error) {
            // Without a fallback the result goes back with no diarizer and the error text, which
            // finishSpeakerTaggerLoad() treats as a failed load.
            if (!fallback) {
                loaded.error = QString::fromUtf8(error.what());
                return loaded;
            }
            // The first error is logged here because it is not kept: if the fallback fails too,
            // loaded.error carries the second error alone.
            log(pelnor::LogLevel::Warn,
                (QStringLiteral("[speaker] ") + modelLabel(requested) +
                 QStringLiteral(" failed to load (") + QString::fromUtf8(error.what()) +
                 QStringLiteral("); using ") + modelLabel(fallback))
                    .toStdString());
            loaded.used = fallback;
            try {
                backend = SpeakerDiarizer::makeBackend(*fallback, placement);
            } catch (const std::exception& second) {
                loaded.error = QString::fromUtf8(second.what());
            }
        }
        loaded.fellBack = loaded.used != requested;
        // The backend is null when both attempts failed, and loaded.diarizer then stays null as
        // the sign of failure.
        if (backend) {
            loaded.diarizer = SpeakerDiarizer::create(
                backend, loaded.used,
                {.clock = clock, .queue = nullptr, .log = log, .belowHardwareLine = below});
        }
        return loaded;
    });
    auto result = co_await awaitCore(std::move(loading));
    // The wait may have outlasted the concern, so `self` is checked before anything of it is
    // touched.
    if (!self) {
        co_return;
    }
    Loaded loaded;
    // A failure of the blocking task itself, such as an exception outside the two inner try
    // blocks, becomes a Loaded without a diarizer. The finishing step therefore still runs and
    // clears the loading flag.
    if (result) {
        loaded = std::move(*result);
    } else {
        loaded.error = QString::fromStdString(result.error().message());
    }
    self->finishSpeakerTaggerLoad(std::move(loaded), requested, started);
}

void SpeakerControl::finishSpeakerTaggerLoad(Loaded loaded, const Model& requested,
                                             std::chrono::steady_clock::time_point started) {
    speakerLoading_ = false;
    if (!loaded.diarizer) {
        services_.logInfo(QStringLiteral("[speaker] model failed to load: ") + loaded.error);
    } else {
        // The callbacks are wired before the diarizer is put to use, so it has its handlers from
        // its first audio on.
        wireCallbacks(*loaded.diarizer);
        const double seconds =
            std::chrono::duration<double>(services_.clock->monotonic() - started).count();
        services_.logInfo(QStringLiteral("[speaker] diarization model loaded in %1s (%2)")
                              .arg(QString::number(seconds, 'f', 1), modelLabel(loaded.used)));
        // Written on each successful load: the requested model after a fallback, nothing after a
        // direct success, so an old mark does not keep a later preference from loading.
        speakerFellBack_ = loaded.fellBack ? std::optional<Model>(requested) : std::nullopt;
        // The switch may have been turned off during the load. The new diarizer is then not
        // stored, and this function's `loaded` lets go of it on return.
        if (speakerIdSwitchedOff()) {
            speakerTagger_.reset();
            speakerReplacement_.reset();
        } else if (!speakerTagger_) {
            // With no diarizer in use there is nothing to swap out, so this one takes over at
            // once, even during a running session.
            speakerTagger_ = std::move(loaded.diarizer);
        } else if (speakerTagger_->model() != loaded.diarizer->model()) {
            // A running session keeps its diarizer, because the slot numbers its lines carry came
            // from that one. A newly loaded diarizer for the model already in use is not kept.
            speakerReplacement_ = std::move(loaded.diarizer);
            if (!session_.eventActive()) {
                promoteReplacementTagger();
            }
        }
    }
    // Reached after a failed load too: a diarizer that was already there still counts as active.
    setSpeakerIdActive(speakerTagger_ != nullptr);
}

// Does not check for a running session itself; both callers above do so first. Voice paths that
// hold the old diarizer share its ownership, so it lives until the last of them ends.
void SpeakerControl::promoteReplacementTagger() {
    if (!speakerReplacement_) {
        return;
    }
    speakerTagger_ = std::move(speakerReplacement_);
    speakerReplacement_.reset();
    setSpeakerIdActive(true);
    services_.logInfo(QStringLiteral("[speaker] now using ") + modelLabel(speakerTagger_->model()));
}

// Each callback captures a QPointer and plain values, so a diarizer that outlives the concern
// announces into nothing. The queue keeps their order, so a slot's provisional alias is set before
// its confirmation removes it.
void SpeakerControl::wireCallbacks(SpeakerDiarizer& diarizer) {
    QPointer<SpeakerControl> self = this;
    diarizer.setOnProvisional([self](int slot, int assumed) {
        onMainThread(self,
                     [slot, assumed](SpeakerControl& c) { c.onProvisionalSlot(slot, assumed); });
    });
    diarizer.setOnConfirmed([self](int slot) {
        onMainThread(self, [slot](SpeakerControl& c) { c.onConfirmedSlot(slot); });
    });
    diarizer.setOnSlotReady([self](int slot) {
        onMainThread(self, [slot](SpeakerControl& c) { c.onSlotReady(slot); });
    });
    diarizer.setOnOverloaded([self](bool off) {
        onMainThread(self, [off](SpeakerControl& c) { c.reportTaggerOverload(off); });
    });
    diarizer.setOnResumed(
        [self] { onMainThread(self, [](SpeakerControl& c) { c.onTaggerResumed(); }); });
}

// Until the slot is confirmed it counts as the assumed speaker: with slot 2 assumed to be 0,
// root(2) gives 0 as long as 0 has no alias of its own.
void SpeakerControl::onProvisionalSlot(int slot, int assumed) {
    captions_.editCaptions([&](CaptionModel& captions) { captions.aliases[slot] = assumed; });
}

void SpeakerControl::onConfirmedSlot(int slot) {
    captions_.editCaptions([&](CaptionModel& captions) { captions.detachAlias(slot); });
    // The name is read after the alias is detached, so the log shows the slot's own name and not
    // that of the assumed speaker.
    services_.logInfo(QStringLiteral("[speaker] slot %1 is a speaker of its own, shown as %2")
                          .arg(slot)
                          .arg(captions_.captions().speakerName(slot)));
}

void SpeakerControl::onSlotReady(int slot) {
    if (!voices_) {
        return;
    }
    // An enrollment that was waiting for this slot's voice is served first; following the voice
    // happens in either case.
    if (voices_->pendingVoiceEnrollments().contains(slot)) {
        voices_->rememberSlotVoice(slot);
    }
    voices_->followSlotVoice(slot);
}

void SpeakerControl::reportTaggerOverload(bool offForSession) {
    // The report came through the queue, so the session may have ended or the diarizer may be gone
    // by now; it is then dropped without a notice.
    if (!speakerTagger_ || !session_.eventActive()) {
        return;
    }
    QString notice;
    if (offForSession) {
        // Only the session-long stop clears the flag. A pause leaves it set, since the diarizer
        // retries by itself. resetSession() sets it again for the next session.
        setSpeakerIdActive(false);
        services_.logWarning(QStringLiteral(
            "[speaker] off for the rest of this session: slower than real time three times"));
        notice =
            QStringLiteral("[说话人] 说话人分离多次跟不上，本场会议不再区分说话人；下一场会议会"
                           "重新开启 / Speaker identification kept falling behind and is off "
                           "for this session; the next session starts with it again");
    } else {
        services_.logWarning(
            QStringLiteral("[speaker] paused: slower than real time; it retries by itself"));
        notice = QStringLiteral("[说话人] 说话人分离暂时跟不上，稍后自动重试 / Speaker "
                                "identification fell behind; it will try again shortly");
    }
    captions_.statusLine(notice);
}

void SpeakerControl::onTaggerResumed() {
    if (!session_.eventActive()) {
        return;
    }
    setSpeakerIdActive(true);
    captions_.statusLine(
        QStringLiteral("[说话人] 说话人分离已恢复 / Speaker identification is running again"));
}

void SpeakerControl::resetSession() {
    splitter_ = SpeakerSplitter();
    lineAudio_.clear();
    relabelled_.clear();
    channelTimeline_.reset();
    // Cancelling alone is not relied on: a voice path that still gets its answer compares this
    // number and drops it, so an old line id cannot hit a new session's line.
    ++generation_;
    for (const MainTask& task : voiceTasks_) {
        task.cancel();
    }
    voiceTasks_.clear();
    if (voices_) {
        voices_->resetSession();
    }
    if (speakerTagger_) {
        speakerTagger_->reset();
    }
    // Undoes an overload stop of the last session, provided there is a diarizer.
    setSpeakerIdActive(speakerTagger_ != nullptr);
}

std::vector<MainTask> SpeakerControl::voiceWork() const {
    std::vector<MainTask> running;
    // Finished tasks can still be in the list, since they are cleared out at the next commit, so
    // they are filtered here. The caller gets copies of the handles.
    std::ranges::copy_if(voiceTasks_, std::back_inserter(running),
                         [](const MainTask& task) { return task.running(); });
    return running;
}

// Follows aliases to the speaker that is shown: with 5 → 2 and 2 → 0, root(5) is 0. A slot without
// an alias is its own root.
int SpeakerControl::root(int slot) const {
    const auto& aliases = captions_.captions().aliases;
    int current = slot;
    // The bound ends a circle of aliases such as 2 → 0 → 2, which would otherwise loop forever.
    for (int step = 0; step < 8; ++step) {
        const auto alias = aliases.find(current);
        if (alias == aliases.end()) {
            break;
        }
        current = alias->second;
    }
    return current;
}

void SpeakerControl::setLineSpeaker(int line, int slot) {
    captions_.editCaptions([&](CaptionModel& captions) {
        captions.setSpeaker(line, slot);
        // The held prefix is renewed in the same edit, after the speaker is set, so the line's
        // label and its prefix name the same speaker.
        captions_.setHeldPrefix(line, captions.speakerName(slot) + QStringLiteral(": "));
    });
}

// --- Line decisions ---

void SpeakerControl::recordLineAudio(int line, SampleRange range) {
    lineAudio_[line] = range;
    // The map is ordered by line id, so the lowest ids go first. The 601st entry triggers the cut
    // and leaves 401, which spares a cut on every line after that.
    if (lineAudio_.size() > kLineAudioLimit) {
        auto end = lineAudio_.begin();
        std::advance(end, static_cast<std::ptrdiff_t>(kLineAudioPrune));
        lineAudio_.erase(lineAudio_.begin(), end);
    }
}

void SpeakerControl::assignLineSpeaker(int line, int slot, SampleRange range) {
    // Checked before the range is recorded, so a forgotten line does not get an audio entry back.
    if (!captions_.captions().archive.contains(line)) {
        return;
    }
    recordLineAudio(line, range);
    setLineSpeaker(line, slot);
}

void SpeakerControl::commitLineSpeaker(int line, int slot, SampleRange range) {
    recordLineAudio(line, range);
    // Finished voice paths are cleared out here, once per commit, so the list does not grow
    // through a long session.
    std::erase_if(voiceTasks_, [](const MainTask& task) { return !task.running(); });
    if (!speakerTagger_) {
        return;
    }
    // The channel is looked up at commit time and handed along, so a voice path that ends later
    // does not depend on what the timeline holds by then.
    const auto channel = channelTimeline_.channel(range.start, range.end);
    const double seconds = static_cast<double>(range.end - range.start) / kSampleRate;
    // An overloaded diarizer also sends the line down the direct way, which spares the machine an
    // embedding while it is behind.
    if (seconds >= kVoicePathSeconds && ModelStore::voiceModelInstalled() &&
        !speakerTagger_->overloaded()) {
        QPointer<SpeakerControl> self = this;
        // A shared owner of its own: the voice path reads this diarizer's ring even if another one
        // has taken over meanwhile, and the range's positions belong to this one.
        Diarizer diarizer = speakerTagger_;
        voiceTasks_.push_back(MainTask::start([&](std::shared_ptr<CancellationToken>) {
            return assignLineByVoice(self, diarizer, range, line, slot, channel, seconds);
        }));
        return;
    }
    // The empty vector stands for an unknown voice, so the splitter decides from slot, channel and
    // length.
    const auto decision = splitter_.decide(line, slot, channel, {}, seconds);
    applySpeakerDecision(decision, line, slot);
    settleLine(line, decision.base, false, range);
}

QCoro::Task<> SpeakerControl::assignLineByVoice(QPointer<SpeakerControl> self, Diarizer diarizer,
                                                SampleRange range, int line, int slot,
                                                std::optional<SpeakerSplitter::Channel> channel,
                                                double seconds) {
    // Read before the first wait, while it is still the number of the session that committed the
    // line.
    const std::uint64_t generation = self->generation_;
    VoiceControl::Embedder embedder;
    // Without a voice control the embedder stays empty. The path still runs to its end, and the
    // line is decided without a voice.
    if (self->voices_) {
        embedder = co_await self->voices_->readyVoiceEmbedder();
    }
    if (!self) {
        co_return;
    }
    // Through the event queue even when the embedding is done before it is awaited: the
    // answer never lands inside the commit that asked for it, so a relabel or a reset that
    // follows the commit always comes first.
    auto embedding = co_await awaitQueued(
        pelnor::spawn_blocking([embedder, diarizer, range]() -> std::optional<std::vector<float>> {
            if (!embedder) {
                return std::nullopt;
            }
            try {
                // The ring is read on the worker. An exception from the read or the embedding
                // gives no vector instead of failing the path, so the line still gets its
                // decision.
                return embedder->embed(diarizer->ringSamples(range.start, range.end),
                                       kLineEmbeddingSeconds);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }));
    if (!self) {
        co_return;
    }
    // An answer for a line of an earlier session is dropped.
    if (self->generation_ != generation) {
        co_return;
    }
    // Two layers are flattened: the task may have failed, or it ran and had no vector. Both arrive
    // as nullopt.
    self->applyLineVoice(line, slot, channel, seconds, range,
                         embedding && *embedding ? std::optional(**embedding) : std::nullopt);
}

void SpeakerControl::applyLineVoice(int line, int slot,
                                    std::optional<SpeakerSplitter::Channel> channel, double seconds,
                                    SampleRange range,
                                    const std::optional<std::vector<float>>& vector) {
    // A line forgotten meanwhile, or one the user relabelled while it was embedded, is left
    // alone: the user's word stands.
    if (!session_.eventActive() || !captions_.captions().archive.contains(line) ||
        relabelled_.contains(line)) {
        return;
    }
    // A 2 s line has a vector but is decided as if it had none, then rechecked below; a 4 s line
    // gives its vector to the decision itself.
    const bool decides = vector && seconds >= kVoiceDecisionSeconds;
    const auto decision =
        splitter_.decide(line, slot, channel, decides ? *vector : std::vector<float>{}, seconds);
    applySpeakerDecision(decision, line, slot);
    if (vector) {
        if (seconds >= kVoiceDecisionSeconds) {
            // Long lines are compared with the voice library; short ones are only weighed against
            // the splitter's own speakers.
            moveLineByVoice(line, *vector, seconds);
        } else if (const auto better = splitter_.recheckShort(line, decision.speaker, *vector)) {
            moveLine(line, static_cast<int>(*better));
        }
    }
    // Comes last, so the follow rule starts from the speaker that the decision and the moves above
    // left on the line.
    settleLine(line, decision.base, vector.has_value(), range);
}

void SpeakerControl::settleLine(int line, SpeakerSplitter::Id base, bool voiced,
                                SampleRange range) {
    const auto& speakers = captions_.captions().speakers;
    const auto current = speakers.find(line);
    if (current == speakers.end()) {
        return;
    }
    // The follow rule gets the current speaker as a root, so aliased slots count as one, and the
    // times in seconds: a start at 40,000 is 2.5 s.
    const auto followed = splitter_.follow(line, base, root(current->second), voiced,
                                           static_cast<double>(range.start) / kSampleRate,
                                           static_cast<double>(range.end) / kSampleRate);
    for (const auto earlier : followed.lines) {
        moveLine(static_cast<int>(earlier), static_cast<int>(followed.speaker));
    }
    moveLine(line, static_cast<int>(followed.speaker));
}

void SpeakerControl::applySpeakerDecision(const SpeakerSplitter::Decision& decision, int line,
                                          int slot) {
    const int speaker = static_cast<int>(decision.speaker);
    // The line stays with its slot, so nothing needs moving or announcing, but the splitter may
    // still have found that two speakers are one voice.
    if (slot == speaker) {
        if (decision.merge) {
            joinOneVoice(static_cast<int>(decision.merge->from),
                         static_cast<int>(decision.merge->into));
        }
        return;
    }
    const QString oldName = captions_.captions().speakerName(slot);
    std::vector<int> lines;
    for (const auto id : decision.alsoMove) {
        lines.push_back(static_cast<int>(id));
    }
    lines.push_back(line);
    for (const int id : lines) {
        const auto& speakers = captions_.captions().speakers;
        // Only lines still on the original slot move. One that was given another speaker since, by
        // the user or by an earlier move, keeps it.
        if (const auto it = speakers.find(id); it != speakers.end() && it->second == slot) {
            setLineSpeaker(id, speaker);
        }
    }
    if (decision.created) {
        const QString newName = captions_.captions().speakerName(speaker);
        services_.logInfo(QStringLiteral("[speaker] a different voice in %1's slot %2 → new "
                                         "speaker %3 (%4)")
                              .arg(oldName)
                              .arg(slot)
                              .arg(speaker)
                              .arg(newName));
        captions_.statusLine(Wording::pair(
            QStringLiteral("「%@」名下出现了另一个声音，已单独标成 %@；认错了可长按标签合并回去"),
            QStringLiteral("A different voice turned up under %@; it is now %@. Long-press the "
                           "tag to merge it back if that is wrong."),
            {oldName, newName}));
    }
    // Runs once the lines have moved and before any merge, so the voice is checked under the split
    // speaker's own number.
    checkSplitSpeakerVoice(speaker);
    if (decision.merge) {
        joinOneVoice(static_cast<int>(decision.merge->from),
                     static_cast<int>(decision.merge->into));
    }
}

void SpeakerControl::moveLine(int line, int slot) {
    const auto& speakers = captions_.captions().speakers;
    const auto current = speakers.find(line);
    // Roots are compared, so with 2 as an alias of 0 a move from 2 to 0 changes nothing.
    if (current == speakers.end() || root(current->second) == root(slot) ||
        splitter_.isLabelled(line)) {
        return;
    }
    setLineSpeaker(line, slot);
}

void SpeakerControl::moveLineByVoice(int line, const std::vector<float>& vector, double seconds) {
    if (!voiceprintsOn() || splitter_.isLabelled(line) || !voices_ || !voices_->voiceStore()) {
        return;
    }
    const auto match = voices_->bestMatch(vector, {});
    // The margin guards against two library voices that both sound close: a high similarity alone
    // is not enough.
    if (!match || match->similarity < kMoveSimilarity || match->margin < kMoveMargin) {
        return;
    }
    const CaptionModel& captions = captions_.captions();
    std::optional<int> named;
    for (const auto& [slot, name] : captions.speakerNames) {
        if (name == match->name) {
            named = slot;
            break;
        }
    }
    const auto current = captions.speakers.find(line);
    // The matched name must already belong to a speaker of this session; a library match alone
    // introduces nobody new here.
    if (!named || current == captions.speakers.end() || root(current->second) == root(*named)) {
        return;
    }
    const QString from = captions.speakerName(root(current->second));
    // The line's voice is taken out before it is added under the named speaker; otherwise it would
    // go on counting for the speaker it leaves.
    splitter_.dropVoice(line);
    splitter_.addVoice(vector, *named, 1, line, true, seconds);
    setLineSpeaker(line, *named);
    services_.logInfo(QStringLiteral("[voice] line %1 is %2's voice (%3, %4 ahead): moved from %5")
                          .arg(line)
                          .arg(match->name, QString::number(match->similarity, 'f', 2),
                               QString::number(match->margin, 'f', 2), from));
}

void SpeakerControl::checkSplitSpeakerVoice(int speaker) {
    // Smaller numbers are the diarizer's own slots, whose voices are handled through
    // onSlotReady().
    if (speaker < static_cast<int>(SpeakerSplitter::firstCreatedId) || !voices_) {
        return;
    }
    // The splitter's profile voice of a split speaker is its "virtual voice".
    const auto voice = splitter_.profileVoice(speaker);
    if (!voice) {
        return;
    }
    // A waiting enrollment comes before the checks below, so it is served at any line count and
    // whatever the voiceprints setting says.
    if (voices_->hasPendingVirtualEnrollment(speaker)) {
        voices_->rememberSplitSpeaker(speaker);
        return;
    }
    if (!voiceprintsOn() || (voice->lines != 3 && voice->lines != 6 && voice->lines != 12)) {
        return;
    }
    const CaptionModel& captions = captions_.captions();
    // A speaker who already has a name or a guess is left alone, so a later comparison cannot
    // override it.
    if (captions.speakerNames.contains(speaker) || captions.voiceGuess.contains(speaker) ||
        !voices_->voiceStore()) {
        return;
    }
    const auto match = voices_->bestMatch(voice->vector, voices_->invitedVoices());
    if (!match) {
        return;
    }
    services_.logInfo(QStringLiteral("[voice] split speaker %1 (%2 lines): best %3 %4, margin %5")
                          .arg(speaker)
                          .arg(voice->lines)
                          .arg(match->name, QString::number(match->similarity, 'f', 2),
                               QString::number(match->margin, 'f', 2)));
    // No threshold is applied here: similarity, margin and the seconds of speech are passed on
    // with the name.
    voices_->nameSlotByVoice(match->name, speaker, match->similarity, match->margin,
                             voice->seconds);
}

void SpeakerControl::forgetLines(const std::set<int>& ids) {
    for (const int id : ids) {
        // Erasing an id without a recorded range does nothing, so ids of lines that were pruned or
        // never had audio are fine here.
        lineAudio_.erase(id);
    }
}

} // namespace corvela
