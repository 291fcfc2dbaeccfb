/*
 * Turns the speech of a session's speakers into voice vectors, names speakers by matching those
 * vectors against the stored voiceprints, and stores new takes on request. followSlotVoice starts
 * a loop for a slot; the loop samples its speech, adds each usable window to the slot's session
 * voice and tries a match, whose strength decides between a name, a guess and a hint. A remember
 * request waits in a pending map until there is enough speech, then is checked against other
 * people's voices and written to the library. Coroutines hold a QPointer and test it after each
 * wait, and session-bound ones also compare voiceEpoch_, which resetSession advances.
 */
#include "session/speakers/VoiceControl.h"

#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "hub/models/ModelNames.h"
#include "languages/Wording.h"
#include "recognition/ModelStore.h"
#include "runtime/Runtime.h"
#include "session/Services.h"
#include "session/live/CaptionControl.h"
#include "session/live/SessionControl.h"
#include "session/speakers/SpeakerControl.h"
#include "session/speakers/VoicePaths.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cmath>
#include <expected>
#include <ranges>

namespace corvela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using voicepaths::pathOf;

// Turns sample counts into seconds: 160000 samples are 10 s.
constexpr double kSampleRate = 16'000.0;
constexpr double kWindowSeconds = 10;
// The least speech, in seconds, asked of embed for a window, and also the least a split speaker's
// profile needs before it is stored.
constexpr double kWindowMinimum = 5;
// Seconds of new speech between two samples of one slot, while kFollowPeriod is the clock time
// between two looks at it.
constexpr double kFollowStep = 10;
constexpr auto kFollowPeriod = 2s;
constexpr auto kLoadPoll = 100ms;
// The three levels of nameSlotByVoice, strongest first: a name needs similarity, margin and speech
// time, a guess needs similarity and margin, a hint needs similarity alone.
constexpr float kNameSimilarity = 0.75F;
constexpr float kNameMargin = 0.25F;
constexpr double kNameSeconds = 20;
constexpr float kGuessSimilarity = 0.6F;
constexpr float kGuessMargin = 0.15F;
constexpr float kHintSimilarity = 0.5F;
constexpr float kLikeness = 0.6F;
// Roots above this number are split speakers, so 100 still takes the ordinary path and 101 the
// split one.
constexpr int kSplitSlots = 100;

// Rounds for display only. A similarity of 0.749 prints as 0.75 yet stays below kNameSimilarity,
// since the comparisons use the unrounded value.
QString two(float value) {
    return QString::number(value, 'f', 2);
}

} // namespace

VoiceControl::VoiceControl(Services& services, SessionControl& session, CaptionControl& captions,
                           KnowledgeControl& knowledge, SpeakerControl& speakers, QObject* parent)
    : QObject(parent), services_(services), session_(session), captions_(captions),
      knowledge_(knowledge), speakers_(speakers) {}

VoiceControl::~VoiceControl() {
    countTask_.cancel();
    for (const MainTask& task : tasks_) {
        task.cancel();
    }
}

// Read from the settings at each call and off when unset, so a change takes effect at the next
// check, even in a running follow loop.
bool VoiceControl::voiceprintsOn() const {
    return services_.settings->boolean(QStringLiteral("voiceprints"), false);
}

// Drops the handles of finished tasks before adding the new one, so the list does not grow with
// every task ever started.
void VoiceControl::keep(MainTask task) {
    std::erase_if(tasks_, [](const MainTask& t) { return !t.running(); });
    tasks_.push_back(std::move(task));
}

// Returns copies of the handles, so the caller's list stays valid when keep or resetSession
// changes tasks_. The counting task is held apart in countTask_ and is not in the result.
std::vector<MainTask> VoiceControl::voiceWork() const {
    std::vector<MainTask> running;
    std::ranges::copy_if(tasks_, std::back_inserter(running),
                         [](const MainTask& task) { return task.running(); });
    return running;
}

void VoiceControl::statusPair(const QString& zh, const QString& en, const QStringList& args) {
    captions_.statusLine(Wording::pair(zh, en, args));
}

std::optional<QString> VoiceControl::targetProject() const {
    // Calling an empty std::function throws, so a function that was never set has to be caught
    // here and read as no project.
    return targetProject_ ? targetProject_() : std::nullopt;
}

void VoiceControl::resetSession() {
    pendingVirtualEnrollments_.clear();
    sessionVoices_.clear();
    followedSlots_.clear();
    // Cancelling is not enough by itself: sampleSlotVoice and rememberSlotTake get no token, and a
    // worker may already be embedding. They compare the epoch they started with against this one
    // and drop their result when it differs.
    ++voiceEpoch_;
    for (const MainTask& task : tasks_) {
        task.cancel();
    }
    tasks_.clear();
}

// --- The embedder ---

QCoro::Task<VoiceControl::Embedder> VoiceControl::readyVoiceEmbedder() {
    return readyEmbedder(QPointer<VoiceControl>(this));
}

// Every co_return hands out a copy: QCoro moves from a non-const lvalue it is given, which
// would empty the shared embedder.
QCoro::Task<VoiceControl::Embedder> VoiceControl::readyEmbedder(QPointer<VoiceControl> self) {
    if (!self) {
        co_return Embedder();
    }
    if (self->voiceEmbedder_) {
        co_return Embedder(self->voiceEmbedder_);
    }
    // Tested before the loading flag is set, so a missing model costs no load and leaves no flag
    // behind.
    if (!ModelStore::voiceModelInstalled()) {
        co_return Embedder();
    }
    // One caller loads while the others poll. If that load fails, the flag is clear and the
    // embedder still empty, so the first waiter to wake leaves the loop and tries a load itself.
    // No await lies between leaving the loop and setting the flag again, so two loads cannot start
    // together on the main thread.
    while (self->voiceEmbedderLoading_) {
        // The local copy keeps the clock alive during the sleep, as the object behind self may be
        // destroyed meanwhile.
        std::shared_ptr<pelnor::Clock> clock = self->services_.clock;
        co_await awaitEnd(clock->sleep(kLoadPoll));
        if (!self) {
            co_return Embedder();
        }
        if (self->voiceEmbedder_) {
            co_return Embedder(self->voiceEmbedder_);
        }
    }
    self->voiceEmbedderLoading_ = true;
    const auto started = self->services_.clock->monotonic();
    // On this system the speaker-embedding model is one ONNX file in the voice folder.
    const fs::path model = pathOf(ModelStore::voiceModelFolder()) /
                           std::string(pelnor::speech::ModelNames::Diarizer::embeddingFile);
    // The worker gets its own copy of the path and never touches self. A constructor exception is
    // caught there and comes back as text to be logged.
    auto made =
        co_await awaitCore(pelnor::spawn_blocking([model]() -> std::expected<Embedder, QString> {
            try {
                return std::make_shared<VoiceEmbedder>(model);
            } catch (const std::exception& error) {
                return std::unexpected(QString::fromUtf8(error.what()));
            }
        }));
    if (!self) {
        co_return Embedder();
    }
    // Cleared on success and failure alike, and before the result is examined; a flag left set
    // after a failure would keep every later caller polling.
    self->voiceEmbedderLoading_ = false;
    // Two layers can fail: the outer result is the background call itself, the inner one the
    // model's constructor.
    if (!made || !*made) {
        const QString error = made ? made->error() : QString::fromStdString(made.error().message());
        self->services_.logWarning(QStringLiteral("[voice] model failed to load: ") + error);
        co_return Embedder();
    }
    self->voiceEmbedder_ = **made;
    const double seconds =
        std::chrono::duration<double>(self->services_.clock->monotonic() - started).count();
    self->services_.logInfo(QStringLiteral("[voice] embedding model loaded in %1s")
                                .arg(QString::number(seconds, 'f', 1)));
    co_return Embedder(self->voiceEmbedder_);
}

// --- Recognition ---

void VoiceControl::followSlotVoice(int slot) {
    const auto& diarizer = speakers_.speakerTagger();
    // A slot already in the set is not followed twice. The slot stays there when its loop ends, so
    // later calls return here until the set is cleared, as resetSession does. When voiceprints are
    // off or there is no diarizer, nothing is inserted and a later call can still start the loop.
    if (!voiceprintsOn() || followedSlots_.contains(slot) || !diarizer) {
        return;
    }
    followedSlots_.insert(slot);
    QPointer<VoiceControl> self = this;
    const std::uint64_t epoch = voiceEpoch_;
    // followLoop takes its parameters by value, so the coroutine owns its copies of the diarizer
    // pointer, slot and epoch after this method returns.
    keep(MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return followLoop(self, slot, epoch, diarizer, std::move(cancel));
    }));
}

QCoro::Task<> VoiceControl::followLoop(QPointer<VoiceControl> self, int slot, std::uint64_t epoch,
                                       std::shared_ptr<SpeakerDiarizer> diarizer,
                                       std::shared_ptr<CancellationToken> cancel) {
    // Speech time at which the next sample is due; zero makes the first pass sample at once. If
    // that pass finds 3 s spoken, the next sample is due at 13 s, and a pass that then finds 14 s
    // moves it to 24 s.
    double next = 0;
    for (;;) {
        // Checked on every pass, so the loop ends at the first pass after a cancel, a reset, the
        // end of the event or a change of diarizer. The null test must stay first, because the
        // other tests read through self.
        if (!self || cancel->isCancelled() || !self->session_.eventActive() ||
            self->voiceEpoch_ != epoch || self->speakers_.speakerTagger() != diarizer) {
            co_return;
        }
        // A voice with its full number of windows needs no more samples, and the loop ends for
        // good.
        if (const auto voice = self->sessionVoices_.find(slot);
            voice != self->sessionVoices_.end() &&
            voice->second.windows.size() >= SessionVoice::maxWindows) {
            co_return;
        }
        const double spoken = diarizer->speechSeconds(slot);
        // While the diarizer is overloaded the sample is put off without moving next, so it is
        // tried again on the next pass, about 2 s later.
        if (spoken >= next && !diarizer->overloaded()) {
            co_await sampleSlotVoice(self, slot, diarizer, epoch);
            if (!self) {
                co_return;
            }
            // Counts from the speech time read before the await, so speech heard during the
            // sampling counts towards the next step. It also moves when no vector came back, so a
            // failed sample is retried only after 10 s more speech.
            next = spoken + kFollowStep;
        }
        std::shared_ptr<pelnor::Clock> clock = self->services_.clock;
        co_await awaitEnd(cancellableSleep(*clock, kFollowPeriod, cancel));
    }
}

QCoro::Task<> VoiceControl::sampleSlotVoice(QPointer<VoiceControl> self, int slot,
                                            std::shared_ptr<SpeakerDiarizer> diarizer,
                                            std::uint64_t epoch) {
    if (!self->voiceprintsOn()) {
        co_return;
    }
    const Embedder embedder = co_await readyEmbedder(self);
    if (!self || !embedder) {
        co_return;
    }
    struct Window {
        std::optional<std::vector<float>> vector;
        double seconds = 0;
    };
    // The shared pointers are captured by value, which keeps the embedder and the diarizer alive
    // on the worker even if the session drops them. An exception from embed leaves the vector
    // empty, and the window is then ignored.
    auto sampled = co_await awaitCore(pelnor::spawn_blocking([embedder, diarizer, slot] {
        const auto samples = diarizer->soloSamples(slot, kWindowSeconds);
        Window window{std::nullopt, static_cast<double>(samples.size()) / kSampleRate};
        try {
            window.vector = embedder->embed(samples, kWindowMinimum);
        } catch (const std::exception&) {
        }
        return window;
    }));
    // The session may have changed during the embedding. Without the epoch test, an old speaker's
    // window could be added to a new speaker with the same slot number.
    if (!self || !sampled || !sampled->vector || !self->session_.eventActive() ||
        self->voiceEpoch_ != epoch) {
        co_return;
    }
    // Creates the slot's entry with its first usable window. Matching runs after each added
    // window, so a speaker left unnamed or only guessed at can still be named later.
    self->sessionVoices_[slot].add(*sampled->vector, sampled->seconds);
    self->recognizeSlotByVoice(slot);
}

void VoiceControl::recognizeSlotByVoice(int slot) {
    // Names belong to the root slot while windows are kept under the slot that was sampled. So the
    // name is looked up and given by root, and the voice is found by slot.
    const int root = speakers_.root(slot);
    if (captions_.captions().speakerNames.contains(root)) {
        return;
    }
    const auto voice = sessionVoices_.find(slot);
    if (voice == sessionVoices_.end()) {
        return;
    }
    const auto probe = voice->second.centroid();
    if (!probe) {
        return;
    }
    // Comes after the cheaper tests, so the library file is looked at only when there is an
    // unnamed speaker with a vector to match.
    refreshVoiceStore();
    if (!voiceStore_) {
        return;
    }
    const auto& candidates = usablePrints_;
    const auto match = VoiceprintStore::bestMatch(*probe, candidates, invitedVoices_);
    if (!match) {
        return;
    }
    // The last four texts go into a single arg call, which fills them in one pass, so a percent
    // sign and digit inside a person's name are not taken for a placeholder.
    services_.logInfo(QStringLiteral("[voice] slot %1, %2 s of speech vs %3 take(s)%4: best %5 "
                                     "%6, margin %7")
                          .arg(slot)
                          .arg(static_cast<int>(voice->second.seconds))
                          .arg(candidates.size())
                          .arg(invitedVoices_.contains(match->name)
                                   ? QStringLiteral(", among the invited")
                                   : QString(),
                               match->name, two(match->similarity), two(match->margin)));
    nameSlotByVoice(match->name, root, match->similarity, match->margin, voice->second.seconds);
}

// Falls from level to level. Similarity 0.80 with margin 0.30 after 25 s gives the name; the same
// after 12 s gives a guess; 0.65 with margin 0.10 gives only a hint, and 0.40 nothing. A slot that
// already has a name is left untouched.
void VoiceControl::nameSlotByVoice(const QString& name, int slot, float similarity, float margin,
                                   double seconds) {
    const CaptionModel& captions = captions_.captions();
    if (captions.speakerNames.contains(slot)) {
        return;
    }
    // A name already carried by another slot is not given a second time automatically; the match
    // can still become a guess, which the user confirms.
    const bool taken = std::ranges::any_of(captions.speakerNames, [&](const auto& entry) {
        return entry.first != slot && entry.second == name;
    });
    const QString text = two(similarity);
    if (similarity >= kNameSimilarity && margin >= kNameMargin && seconds >= kNameSeconds &&
        !taken) {
        services_.logInfo(
            QStringLiteral("[voice] speaker %1 named by voice (%2)").arg(slot).arg(text));
        speakers_.renameSpeaker(slot, name);
        statusPair(QStringLiteral("已按声音认出「%@」（相似度 %@）；认错了点这个名字改"),
                   QStringLiteral("Recognized %@ by voice (similarity %@); tap the name if that is "
                                  "wrong"),
                   {name, text});
        return;
    }
    if (similarity >= kGuessSimilarity && margin >= kGuessMargin) {
        // Later windows often give the same guess again; returning here avoids repeating the
        // status line and the signal.
        if (const auto guess = captions.voiceGuess.find(slot);
            guess != captions.voiceGuess.end() && guess->second == name) {
            return;
        }
        captions_.editCaptions([&](CaptionModel& model) {
            model.voiceGuess[slot] = name;
            // A guess replaces the weaker hint, so a slot does not show both.
            model.voiceHint.erase(slot);
        });
        emit voiceGuessed();
        const auto number = captions.displayNumbers.find(slot);
        // The status line uses the number shown to the user and falls back to the slot number when
        // none has been assigned.
        const int shown = number != captions.displayNumbers.end() ? number->second : slot;
        statusPair(QStringLiteral("S%@ 听起来像「%@」（相似度 %@），点标签确认"),
                   QStringLiteral("S%@ sounds like %@ (similarity %@); tap the tag to confirm"),
                   {QString::number(shown), name, text});
        return;
    }
    if (similarity >= kHintSimilarity) {
        // A weaker match must not put a hint beside an existing guess.
        if (captions.voiceGuess.contains(slot)) {
            return;
        }
        // Only a higher similarity replaces a hint: with 0.55 stored, 0.52 and 0.55 are ignored
        // and 0.58 takes over, whichever name it carries.
        if (const auto hint = captions.voiceHint.find(slot);
            hint != captions.voiceHint.end() && !(hint->second.similarity < similarity)) {
            return;
        }
        captions_.editCaptions([&](CaptionModel& model) {
            model.voiceHint[slot] = CaptionModel::VoiceHint{name, similarity};
        });
    }
}

// Gives copies of the usable prints whose name equals the one the slot's root now carries. The
// result is empty when voiceprints are off, the speaker is unnamed or no library is loaded; the
// library is not refreshed here.
std::vector<std::vector<float>> VoiceControl::slotVoiceTakes(int slot) const {
    std::vector<std::vector<float>> takes;
    const auto& names = captions_.captions().speakerNames;
    const auto named = names.find(speakers_.root(slot));
    if (!voiceprintsOn() || named == names.end() || !voiceStore_) {
        return takes;
    }
    for (const Voiceprint& print : usablePrints_) {
        if (print.name == named->second) {
            takes.push_back(print.vector);
        }
    }
    return takes;
}

// --- Remembering ---

void VoiceControl::rememberVoice(int slot, const QString& name) {
    const int root = speakers_.root(slot);
    if (root > kSplitSlots) {
        pendingVirtualEnrollments_[root] = name;
        rememberSplitSpeaker(root);
        return;
    }
    pendingVoiceEnrollments_[root] = name;
    if (ModelStore::voiceModelInstalled()) {
        rememberSlotVoice(root);
        return;
    }
    statusPair(QStringLiteral("正在下载声纹模型（约 %@ MB）…"),
               QStringLiteral("Downloading the voiceprint model (~%@ MB)…"),
               {QStringLiteral("28")});
    QPointer<VoiceControl> self = this;
    keep(MainTask::start(
        [&](std::shared_ptr<CancellationToken>) { return downloadThenRemember(self, root); }));
}

QCoro::Task<> VoiceControl::downloadThenRemember(QPointer<VoiceControl> self, int slot) {
    // The local pointer keeps the store alive for the whole download, even if this object is
    // destroyed meanwhile.
    if (std::shared_ptr<ModelStore> store = self->services_.modelStore) {
        co_await store->downloadVoiceModel();
    }
    if (!self) {
        co_return;
    }
    // Success is judged by asking for the installed model again after the cache reset, not by a
    // result of the download call.
    ModelStore::resetVoiceModelCache();
    if (ModelStore::voiceModelInstalled()) {
        self->rememberSlotVoice(slot);
        co_return;
    }
    self->captions_.statusLine(
        QStringLiteral("声纹模型下载失败，这次没有记住 / Voiceprint model download failed; voice "
                       "not remembered"));
}

// May be called repeatedly: it does nothing without a request for this slot, and keeps the request
// while the speech is still too short. The slot must be the root under which rememberVoice filed
// it.
void VoiceControl::rememberSlotVoice(int slot) {
    const auto pending = pendingVoiceEnrollments_.find(slot);
    const auto& diarizer = speakers_.speakerTagger();
    if (pending == pendingVoiceEnrollments_.end() || !diarizer) {
        return;
    }
    // Copied because erasing the entry below destroys the stored text.
    const QString name = pending->second;
    if (diarizer->speechSeconds(slot) < diarizer->enrollSeconds()) {
        services_.logInfo(
            QStringLiteral("[voice] waiting for more speech from slot %1 to remember %2")
                .arg(slot)
                .arg(name));
        return;
    }
    // Removed before the task starts, so another call during the embedding cannot store the same
    // take twice. The task does not put it back, so after a failure the user has to ask again.
    pendingVoiceEnrollments_.erase(pending);
    QPointer<VoiceControl> self = this;
    // Project and meeting start are read now, so the take keeps those of the moment the task
    // began, even if they change while it waits for the model.
    const auto project = targetProject();
    const Time session = session_.meetingStart();
    const std::uint64_t epoch = voiceEpoch_;
    keep(MainTask::start([&](std::shared_ptr<CancellationToken>) {
        return rememberSlotTake(self, slot, name, project, session, diarizer, epoch);
    }));
}

QCoro::Task<> VoiceControl::rememberSlotTake(QPointer<VoiceControl> self, int slot, QString name,
                                             std::optional<QString> project, Time session,
                                             std::shared_ptr<SpeakerDiarizer> diarizer,
                                             std::uint64_t epoch) {
    const Embedder embedder = co_await readyEmbedder(self);
    if (!self || !embedder) {
        co_return;
    }
    struct Take {
        std::optional<std::vector<float>> vector;
        std::size_t samples = 0;
    };
    auto taken = co_await awaitCore(pelnor::spawn_blocking([embedder, diarizer, slot] {
        const auto samples = diarizer->soloSamples(slot, kWindowSeconds);
        Take take{std::nullopt, samples.size()};
        try {
            take.vector = embedder->embed(samples, kWindowMinimum);
        } catch (const std::exception&) {
        }
        return take;
    }));
    // A take of the speaker of an earlier session would be filed under the wrong person.
    if (!self || !taken || self->voiceEpoch_ != epoch) {
        co_return;
    }
    // No await follows, so a plain reference is enough from here on.
    VoiceControl& c = *self;
    // Whole division for the messages only: 79999 samples read as 4 s. The stored length below
    // keeps its fraction.
    const auto wholeSeconds = static_cast<long long>(taken->samples / 16'000);
    if (!taken->vector) {
        c.services_.logInfo(
            QStringLiteral("[voice] not enough clean speech from slot %1 (%2s) to remember %3")
                .arg(slot)
                .arg(wholeSeconds)
                .arg(name));
        c.statusPair(QStringLiteral("「%@」的声音样本还不够，稍后再试"),
                     QStringLiteral("Not enough of %@'s voice yet, try again later"), {name});
        co_return;
    }
    const std::vector<float>& vector = *taken->vector;
    // Refuses a voice that the loaded library already gives to someone else, so one person's voice
    // does not end up under two names.
    if (c.voiceStore_) {
        if (const auto owner = c.voiceStore_->voiceOwner(vector, name)) {
            c.services_.logWarning(
                QStringLiteral("[voice] slot %1 not remembered as %2: it is %3's "
                               "voice")
                    .arg(slot)
                    .arg(name, *owner));
            c.statusPair(QStringLiteral("没有把这个声音记成「%@」：它是「%@」的声音"),
                         QStringLiteral("This voice was not remembered as %@: it is %@'s"),
                         {name, *owner});
            co_return;
        }
    }
    std::optional<VoiceprintMatch> likeness;
    if (c.voiceStore_) {
        std::vector<Voiceprint> others;
        // The person's own earlier takes are left out, as they would naturally be the closest
        // match and hide a likeness to somebody else.
        std::ranges::copy_if(c.voiceStore_->prints(), std::back_inserter(others),
                             [&](const Voiceprint& print) { return print.name != name; });
        likeness = VoiceprintStore::bestMatch(vector, others, {});
        // Likeness only leads to a warning after saving and never blocks it: 0.58 is dropped here,
        // 0.62 is reported.
        if (likeness && likeness->similarity < kLikeness) {
            likeness.reset();
        }
    }
    const double seconds = static_cast<double>(taken->samples) / kSampleRate;
    const bool saved = c.updateVoiceprintLibrary(
        QStringLiteral("remembered %1 from %2s of speech (project %3)")
            .arg(name)
            .arg(wholeSeconds)
            .arg(project.value_or(QString())),
        [&](VoiceprintStore& store) {
            if (const auto owner = store.recordTake(name, vector, seconds, project, session)) {
                c.services_.logWarning(
                    QStringLiteral("[voice] not remembered as %1: it is %2's voice")
                        .arg(name, *owner));
            }
        });
    if (!saved) {
        c.statusPair(
            QStringLiteral("「%@」的声音没有存上：声纹文件暂时读不到（同步文件夹还在同步），"
                           "稍后再记一次"),
            QStringLiteral("%@'s voice was not saved: the voiceprint file cannot be read "
                           "right now (the sync folder is still syncing); try again later"),
            {name});
        co_return;
    }
    c.statusPair(QStringLiteral("已记住「%@」的声音（所有项目通用）"),
                 QStringLiteral("Remembered %@'s voice (for every project)"), {name});
    if (likeness) {
        c.services_.logInfo(QStringLiteral("[voice] the new voice is like a remembered one (%1)")
                                .arg(two(likeness->similarity)));
        c.statusPair(
            QStringLiteral("「%@」的声音和已记住的「%@」很像（相似度 %@）。是同一个人的话请用同"
                           "一个名字，否则以后可能分不清这两人"),
            QStringLiteral("%1$@ sounds much like %2$@, whose voice is remembered already "
                           "(similarity %3$@). If they are one person, use one name; "
                           "otherwise the two may not be told apart later"),
            {name, likeness->name, two(likeness->similarity)});
    }
    // Starts gathering this speaker's session voice, unless the slot is followed already.
    c.followSlotVoice(slot);
}

// The split speaker's profile already holds a vector, so no model or worker is needed and the
// whole request runs in one call, without an epoch test. Too little speech leaves the request in
// place for a later call.
void VoiceControl::rememberSplitSpeaker(int slot) {
    const auto pending = pendingVirtualEnrollments_.find(slot);
    if (pending == pendingVirtualEnrollments_.end()) {
        return;
    }
    const QString name = pending->second;
    const auto voice = speakers_.splitter().profileVoice(slot);
    if (!voice || voice->seconds < kWindowMinimum) {
        services_.logInfo(QStringLiteral("[voice] waiting for more speech from split speaker %1 to "
                                         "remember %2")
                              .arg(slot)
                              .arg(name));
        return;
    }
    // The request ends here whatever follows, including a refusal because the voice belongs to
    // someone else.
    pendingVirtualEnrollments_.erase(pending);
    if (voiceStore_) {
        if (const auto owner = voiceStore_->voiceOwner(voice->vector, name)) {
            services_.logWarning(
                QStringLiteral("[voice] split speaker %1 not remembered as %2: it is "
                               "%3's voice")
                    .arg(slot)
                    .arg(name, *owner));
            statusPair(QStringLiteral("没有把这个声音记成「%@」：它是「%@」的声音"),
                       QStringLiteral("This voice was not remembered as %@: it is %@'s"),
                       {name, *owner});
            return;
        }
    }
    const auto project = targetProject();
    const Time session = session_.meetingStart();
    const bool saved = updateVoiceprintLibrary(
        QStringLiteral("remembered %1 from %2 line(s) (project %3)")
            .arg(name)
            .arg(voice->lines)
            .arg(project.value_or(QString())),
        [&](VoiceprintStore& store) {
            if (const auto owner =
                    store.recordTake(name, voice->vector, voice->seconds, project, session)) {
                services_.logWarning(
                    QStringLiteral("[voice] not remembered as %1: it is %2's voice")
                        .arg(name, *owner));
            }
        });
    if (saved) {
        statusPair(QStringLiteral("已记住「%@」的声音（所有项目通用）"),
                   QStringLiteral("Remembered %@'s voice (for every project)"), {name});
    }
}

// Offers remembering only during a running event with voiceprints on and a diarizer present, and
// only for names the library lacks. With no library loaded every name qualifies. The refresh comes
// first so that a name added to the file elsewhere is seen.
bool VoiceControl::canRememberVoice(const QString& name) {
    if (!voiceprintsOn() || !session_.eventActive() || !speakers_.speakerTagger()) {
        return false;
    }
    refreshVoiceStore();
    return !voiceStore_ || !voiceStore_->names().contains(name);
}

} // namespace corvela
