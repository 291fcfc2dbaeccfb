#include "session/speakers/VoiceControl.h"

#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "hub/models/ModelNames.h"
#include "languages/L10n.h"
#include "library/AttendeeNames.h"
#include "recognition/ModelStore.h"
#include "runtime/Runtime.h"
#include "session/Services.h"
#include "session/SortOrders.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/live/CaptionControl.h"
#include "session/live/SessionControl.h"
#include "session/speakers/SpeakerControl.h"
#include "settings/Settings.h"
#include "speakers/names/NameMatcher.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <expected>
#include <ranges>
#include <system_error>

namespace corvela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kSampleRate = 16'000.0;
constexpr double kWindowSeconds = 10;
constexpr double kWindowMinimum = 5;
constexpr double kFollowStep = 10;
constexpr auto kFollowPeriod = 2s;
constexpr auto kLoadPoll = 100ms;
constexpr float kNameSimilarity = 0.75F;
constexpr float kNameMargin = 0.25F;
constexpr double kNameSeconds = 20;
constexpr float kGuessSimilarity = 0.6F;
constexpr float kGuessMargin = 0.15F;
constexpr float kHintSimilarity = 0.5F;
constexpr float kLikeness = 0.6F;
constexpr int kSplitSlots = 100;

fs::path pathOf(const QString& path) {
    return fs::path(path.toStdString());
}

QString two(float value) {
    return QString::number(value, 'f', 2);
}

// A project name taken from a file may only ever stand for one folder below the root.
bool isOneFolderName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

// White space goes from both ends, line breaks stay.
QString trimBlanks(const QString& text) {
    auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r'; };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text[from])) {
        ++from;
    }
    while (to > from && blank(text[to - 1])) {
        --to;
    }
    return text.mid(from, to - from);
}

std::optional<VoiceprintStore> readableStore(const fs::path& file,
                                             const std::shared_ptr<pelnor::Clock>& clock) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        return std::nullopt;
    }
    VoiceprintStore store(file, clock);
    store.load();
    if (store.unreadable()) {
        return std::nullopt;
    }
    return store;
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

bool VoiceControl::voiceprintsOn() const {
    return services_.settings->boolean(QStringLiteral("voiceprints"), false);
}

void VoiceControl::keep(MainTask task) {
    std::erase_if(tasks_, [](const MainTask& t) { return !t.running(); });
    tasks_.push_back(std::move(task));
}

std::vector<MainTask> VoiceControl::voiceWork() const {
    std::vector<MainTask> running;
    std::ranges::copy_if(tasks_, std::back_inserter(running),
                         [](const MainTask& task) { return task.running(); });
    return running;
}

void VoiceControl::statusPair(const QString& zh, const QString& en, const QStringList& args) {
    captions_.statusLine(L10n::pair(zh, en, args));
}

std::optional<QString> VoiceControl::targetProject() const {
    return targetProject_ ? targetProject_() : std::nullopt;
}

void VoiceControl::resetSession() {
    pendingVirtualEnrollments_.clear();
    sessionVoices_.clear();
    followedSlots_.clear();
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
    if (!ModelStore::voiceModelInstalled()) {
        co_return Embedder();
    }
    while (self->voiceEmbedderLoading_) {
        std::shared_ptr<pelnor::Clock> clock = self->services_.clock;
        co_await awaitCore(clock->sleep(kLoadPoll));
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
    self->voiceEmbedderLoading_ = false;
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

// --- The library ---

fs::path VoiceControl::libraryFile() const {
    return pathOf(knowledge_.kbRoot()) / "voiceprints.json";
}

std::optional<VoiceControl::Time> VoiceControl::voiceprintFileStamp(const fs::path& file) {
    std::error_code error;
    const auto written = fs::last_write_time(file, error);
    if (error) {
        return std::nullopt;
    }
    return std::chrono::clock_cast<std::chrono::system_clock>(written);
}

void VoiceControl::setKbStatus(const QString& status) {
    if (kbStatus_ != status) {
        kbStatus_ = status;
        emit kbStatusChanged();
    }
}

void VoiceControl::setVoiceStore(VoiceprintStore store, std::optional<Time> stamp) {
    voiceStore_ = std::move(store);
    usablePrints_ = voiceStore_->usablePrints();
    voiceStoreStamp_ = stamp;
    updateVoiceprintTotal();
    emit voiceStoreChanged();
}

bool VoiceControl::updateVoiceprintLibrary(const QString& message,
                                           const std::function<void(VoiceprintStore&)>& change) {
    VoiceprintStore store(libraryFile(), services_.clock);
    store.load();
    QString error;
    if (store.unreadable()) {
        error = VoiceprintStore::failureText(VoiceprintStore::Failure::unreadable);
    } else {
        change(store);
        if (const auto saved = store.save(); !saved) {
            error = saved.error().description;
        }
    }
    if (!error.isEmpty()) {
        services_.logWarning(QStringLiteral("[voice] ") + message + QStringLiteral(" not saved: ") +
                             error);
        setKbStatus(error);
        return false;
    }
    setVoiceStore(std::move(store), voiceprintFileStamp(libraryFile()));
    services_.logInfo(QStringLiteral("[voice] ") + message);
    return true;
}

void VoiceControl::renameVoice(const QString& oldName, const QString& newName) {
    const QString renamed = newName.trimmed();
    if (renamed.isEmpty() || renamed == oldName) {
        return;
    }
    updateVoiceprintLibrary(QStringLiteral("renamed ") + oldName + QStringLiteral(" → ") + renamed,
                            [&](VoiceprintStore& store) { store.rename(oldName, renamed); });
}

bool VoiceControl::forgetVoice(const QString& name) {
    return updateVoiceprintLibrary(QStringLiteral("forgot ") + name,
                                   [&](VoiceprintStore& store) { store.forget(name); });
}

bool VoiceControl::forgetAllVoices() {
    return updateVoiceprintLibrary(QStringLiteral("forgot every voiceprint"),
                                   [](VoiceprintStore& store) { store.forgetAll(); });
}

void VoiceControl::refreshVoiceStore() {
    const auto stamp = voiceprintFileStamp(libraryFile());
    if (voiceStore_ && stamp == voiceStoreStamp_) {
        return;
    }
    VoiceprintStore store(libraryFile(), services_.clock);
    store.load();
    if (store.unreadable()) {
        return;
    }
    setVoiceStore(std::move(store), stamp);
}

void VoiceControl::updateVoiceprintTotal() {
    if (!voiceStore_ || voiceStore_->unreadable()) {
        return;
    }
    const int total = static_cast<int>(voiceStore_->names().size());
    if (total != voiceprintTotal_) {
        voiceprintTotal_ = total;
        emit voiceprintTotalChanged();
    }
}

std::vector<VoiceControl::VoiceSummary> VoiceControl::voiceSummaries() const {
    VoiceprintStore store(libraryFile(), services_.clock);
    store.load();
    std::vector<VoiceSummary> summaries;
    if (store.unreadable()) {
        return summaries;
    }
    for (const QString& name : store.names()) {
        VoiceSummary summary{.name = name};
        for (const Voiceprint& print : store.prints()) {
            if (print.name != name) {
                continue;
            }
            summary.takes += 1;
            summary.seconds += print.seconds;
            summary.latest =
                summary.takes == 1 ? print.created : std::max(summary.latest, print.created);
            summary.device = print.device;
            if (print.project) {
                summary.project = print.project;
            }
        }
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

VoiceControl::MergeOutcome
VoiceControl::mergeVoiceprintFiles(const std::vector<QString>& roots, const fs::path& library,
                                   const QString& mainRoot, std::shared_ptr<pelnor::Clock> clock) {
    struct Source {
        fs::path file;
        std::vector<Voiceprint> prints;
    };
    std::vector<Source> sources;
    const fs::path main = pathOf(mainRoot).lexically_normal();
    for (const QString& root : roots) {
        const fs::path folder = pathOf(root);
        if (folder.lexically_normal() != main) {
            if (auto store = readableStore(folder / "voiceprints.json", clock)) {
                sources.push_back({store->path(), store->prints()});
            }
        }
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code kind;
            // Real folders only: a link could lead the merge out of the knowledge base.
            if (!fs::is_directory(it->symlink_status(kind)) || kind) {
                continue;
            }
            const QString project = QString::fromStdString(it->path().filename().string());
            auto store = readableStore(it->path() / "transcripts" / "voiceprints.json", clock);
            if (!store || !isOneFolderName(project)) {
                continue;
            }
            std::vector<Voiceprint> prints = store->prints();
            // A file that files its prints under a project that is not one folder name is
            // not ours to merge: it stays where it is.
            if (std::ranges::any_of(prints, [](const Voiceprint& print) {
                    return print.project && !isOneFolderName(*print.project);
                })) {
                continue;
            }
            for (Voiceprint& print : prints) {
                if (!print.project) {
                    print.project = project;
                }
            }
            sources.push_back({store->path(), std::move(prints)});
        }
    }
    MergeOutcome outcome;
    if (sources.empty()) {
        return outcome;
    }
    VoiceprintStore merged(library, clock);
    merged.load();
    if (merged.unreadable()) {
        outcome.kind = MergeOutcome::Kind::failed;
        outcome.error = VoiceprintStore::failureText(VoiceprintStore::Failure::unreadable);
        return outcome;
    }
    for (const Source& source : sources) {
        outcome.added += merged.add(source.prints);
    }
    if (const auto saved = merged.save(); !saved) {
        outcome.kind = MergeOutcome::Kind::failed;
        outcome.error = saved.error().description;
        return outcome;
    }
    for (const Source& source : sources) {
        const fs::path done = source.file.parent_path() / "voiceprints.merged.json";
        std::error_code ignored;
        fs::remove(done, ignored);
        fs::rename(source.file, done, ignored);
    }
    outcome.kind = MergeOutcome::Kind::merged;
    outcome.files = static_cast<int>(sources.size());
    outcome.library = std::move(merged);
    return outcome;
}

QCoro::Task<> VoiceControl::mergeVoiceprintLibraries() {
    QPointer<VoiceControl> self = this;
    const QString root = knowledge_.kbRoot();
    std::vector<QString> roots{root};
    if (pathOf(knowledge_.kbIndexRoot()).lexically_normal() != pathOf(root).lexically_normal()) {
        roots.push_back(knowledge_.kbIndexRoot());
    }
    const fs::path library = libraryFile();
    auto clock = services_.clock;
    auto merging = pelnor::spawn_blocking([roots, library, root, clock] {
        return mergeVoiceprintFiles(roots, library, root, clock);
    });
    auto result = co_await awaitCore(std::move(merging));
    if (!self || !result) {
        co_return;
    }
    MergeOutcome& outcome = *result;
    if (outcome.kind == MergeOutcome::Kind::failed) {
        self->services_.logWarning(
            QStringLiteral("[voice] per-project voiceprints not merged yet: ") + outcome.error);
        co_return;
    }
    if (outcome.kind == MergeOutcome::Kind::nothing) {
        co_return;
    }
    const int names = static_cast<int>(outcome.library->names().size());
    self->setVoiceStore(std::move(*outcome.library), voiceprintFileStamp(library));
    self->services_.logInfo(
        QStringLiteral("[voice] merged %1 per-project file(s) into the library: "
                       "%2 print(s) added, %3 voice(s) in all")
            .arg(outcome.files)
            .arg(outcome.added)
            .arg(names));
}

QCoro::Task<> VoiceControl::loadVoiceprintLibrary() {
    QPointer<VoiceControl> self = this;
    pendingVoiceEnrollments_.clear();
    sessionVoices_.clear();
    followedSlots_.clear();
    ++voiceEpoch_;
    co_await mergeVoiceprintLibraries();
    if (!self) {
        co_return;
    }
    const fs::path library = libraryFile();
    auto clock = services_.clock;
    auto loading = pelnor::spawn_blocking([library, clock] {
        VoiceprintStore store(library, clock);
        store.load();
        return std::pair{std::move(store), voiceprintFileStamp(library)};
    });
    auto loaded = co_await awaitCore(std::move(loading));
    if (!self || !loaded) {
        co_return;
    }
    // An unreadable library is this session's too: no names from an older copy.
    self->setVoiceStore(std::move(loaded->first), loaded->second);
    const VoiceprintStore& store = *self->voiceStore_;
    if (store.unreadable()) {
        self->services_.logWarning(
            QStringLiteral("[voice] the voiceprint library cannot be read yet (sync folder?)"));
    } else if (!store.prints().empty()) {
        self->services_.logInfo(QStringLiteral("[voice] %1 voice(s), %2 print(s) known")
                                    .arg(store.names().size())
                                    .arg(store.prints().size()));
    }
}

void VoiceControl::countVoiceprints() {
    if (voiceCountBusy_) {
        return;
    }
    voiceCountBusy_ = true;
    QPointer<VoiceControl> self = this;
    const fs::path library = libraryFile();
    const auto last = voiceCountStamp_;
    auto clock = services_.clock;
    countTask_ = MainTask::start([&](std::shared_ptr<CancellationToken>) -> QCoro::Task<> {
        struct Count {
            std::optional<Time> stamp;
            std::optional<int> names;
        };
        auto counting = pelnor::spawn_blocking([library, last, clock] {
            Count count{voiceprintFileStamp(library), std::nullopt};
            if (count.stamp && count.stamp == last) {
                return count;
            }
            VoiceprintStore store(library, clock);
            store.load();
            if (!store.unreadable()) {
                count.names = static_cast<int>(store.names().size());
            }
            return count;
        });
        return [](QPointer<VoiceControl> self, pelnor::Future<Count> counting) -> QCoro::Task<> {
            auto count = co_await awaitCore(std::move(counting));
            if (!self) {
                co_return;
            }
            self->voiceCountBusy_ = false;
            if (count && count->names) {
                self->voiceCountStamp_ = count->stamp;
                if (*count->names != self->voiceprintTotal_) {
                    self->voiceprintTotal_ = *count->names;
                    emit self->voiceprintTotalChanged();
                }
            }
        }(self, std::move(counting));
    });
}

std::optional<VoiceprintMatch> VoiceControl::bestMatch(const std::vector<float>& vector,
                                                       const QStringList& invited) const {
    if (!voiceStore_) {
        return std::nullopt;
    }
    return VoiceprintStore::bestMatch(vector, usablePrints_, invited);
}

// --- Speaker names of a project ---

std::optional<fs::path> VoiceControl::speakerNamesFile(const QString& project) const {
    if (!isOneFolderName(project)) {
        return std::nullopt;
    }
    return pathOf(knowledge_.kbRoot()) / project.toStdString() / "transcripts" / "speakers.json";
}

namespace {

// A JSON array of strings; nothing for a missing or undecodable file.
QStringList readNames(const fs::path& file) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
    QStringList names;
    if (!document.isArray()) {
        return names;
    }
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) {
            return {};
        }
        names.append(value.toString());
    }
    return names;
}

} // namespace

void VoiceControl::rememberSpeakerName(const QString& name, const std::optional<QString>& project) {
    const auto file = speakerNamesFile(project.value_or(knowledge_.targetProject()));
    if (!file) {
        services_.logWarning(QStringLiteral("[speaker] names not saved: ") +
                             QStringLiteral("the project is not one folder name"));
        return;
    }
    QStringList names = readNames(*file);
    names.removeAll(name);
    names.prepend(name);
    names = names.mid(0, 30);
    std::error_code error;
    fs::create_directories(file->parent_path(), error);
    QSaveFile out(QString::fromStdString(file->string()));
    if (error || !out.open(QIODevice::WriteOnly) ||
        out.write(QJsonDocument(QJsonArray::fromStringList(names)).toJson()) < 0 || !out.commit()) {
        services_.logWarning(QStringLiteral("[speaker] names not saved: ") +
                             (error ? QString::fromStdString(error.message()) : out.errorString()));
    }
}

QStringList VoiceControl::loadSpeakerNames(const QString& project) const {
    QStringList names;
    const QString own = trimBlanks(services_.settings->string(QStringLiteral("userName")));
    if (!own.isEmpty()) {
        names.append(own);
    }
    if (const auto file = speakerNamesFile(project)) {
        for (const QString& name : readNames(*file)) {
            if (name != own) {
                names.append(name);
            }
        }
    }
    return names;
}

QStringList VoiceControl::knownSpeakerNames(const std::optional<QString>& project) const {
    VoiceprintStore store(libraryFile(), services_.clock);
    store.load();
    std::vector<SortOrders::DatedKey> voices;
    for (const QString& name : store.names()) {
        Time latest{};
        for (const Voiceprint& print : store.prints()) {
            if (print.name == name) {
                latest = std::max(latest, print.created);
            }
        }
        voices.emplace_back(name, latest);
    }
    SortOrders::newestFirst(voices);
    QStringList names;
    for (const QString& name : loadSpeakerNames(project.value_or(knowledge_.targetProject()))) {
        if (!names.contains(name)) {
            names.append(name);
        }
    }
    for (const QString& name : voices | std::views::keys) {
        if (!names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

QStringList VoiceControl::calendarNameOffers(const std::vector<CalendarMeeting>& meetings,
                                             const std::optional<QString>& takenId) const {
    const QStringList known = knownSpeakerNames(std::nullopt);
    std::vector<const CalendarMeeting*> ordered;
    for (const bool taken : {true, false}) {
        for (const CalendarMeeting& meeting : meetings) {
            if ((takenId && meeting.id == *takenId) == taken) {
                ordered.push_back(&meeting);
            }
        }
    }
    QStringList offers;
    for (const CalendarMeeting* meeting : ordered) {
        // Known name to attendee, looked up the other way round.
        const QMap<QString, QString> matched =
            NameMatcher::matchAttendees(known, meeting->attendees);
        QMap<QString, QString> knownAs;
        for (auto it = matched.begin(); it != matched.end(); ++it) {
            knownAs.insert(it.value(), it.key());
        }
        for (const QString& attendee : meeting->attendees) {
            const QString name =
                knownAs.value(attendee, AttendeeNames::cleanedPersonName(attendee));
            if (!name.isEmpty() && !offers.contains(name)) {
                offers.append(name);
            }
        }
    }
    return offers;
}

QStringList VoiceControl::liveNameSuggestions() const {
    QStringList names = loadSpeakerNames(knowledge_.targetProject());
    for (const auto& [slot, name] : captions_.captions().speakerNames) {
        names.removeAll(name);
    }
    return names;
}

// --- Recognition ---

void VoiceControl::followSlotVoice(int slot) {
    const auto& diarizer = speakers_.speakerTagger();
    if (!voiceprintsOn() || followedSlots_.contains(slot) || !diarizer) {
        return;
    }
    followedSlots_.insert(slot);
    QPointer<VoiceControl> self = this;
    const std::uint64_t epoch = voiceEpoch_;
    keep(MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return followLoop(self, slot, epoch, diarizer, std::move(cancel));
    }));
}

QCoro::Task<> VoiceControl::followLoop(QPointer<VoiceControl> self, int slot, std::uint64_t epoch,
                                       std::shared_ptr<SpeakerDiarizer> diarizer,
                                       std::shared_ptr<CancellationToken> cancel) {
    double next = 0;
    for (;;) {
        if (!self || cancel->isCancelled() || !self->session_.eventActive() ||
            self->voiceEpoch_ != epoch || self->speakers_.speakerTagger() != diarizer) {
            co_return;
        }
        if (const auto voice = self->sessionVoices_.find(slot);
            voice != self->sessionVoices_.end() &&
            voice->second.windows.size() >= SessionVoice::maxWindows) {
            co_return;
        }
        const double spoken = diarizer->speechSeconds(slot);
        if (spoken >= next && !diarizer->overloaded()) {
            co_await sampleSlotVoice(self, slot, diarizer, epoch);
            if (!self) {
                co_return;
            }
            next = spoken + kFollowStep;
        }
        std::shared_ptr<pelnor::Clock> clock = self->services_.clock;
        co_await awaitCore(cancellableSleep(*clock, kFollowPeriod, cancel));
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
    auto sampled = co_await awaitCore(pelnor::spawn_blocking([embedder, diarizer, slot] {
        const auto samples = diarizer->soloSamples(slot, kWindowSeconds);
        Window window{std::nullopt, static_cast<double>(samples.size()) / kSampleRate};
        try {
            window.vector = embedder->embed(samples, kWindowMinimum);
        } catch (const std::exception&) {
        }
        return window;
    }));
    if (!self || !sampled || !sampled->vector || !self->session_.eventActive() ||
        self->voiceEpoch_ != epoch) {
        co_return;
    }
    self->sessionVoices_[slot].add(*sampled->vector, sampled->seconds);
    self->recognizeSlotByVoice(slot);
}

void VoiceControl::recognizeSlotByVoice(int slot) {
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
    refreshVoiceStore();
    if (!voiceStore_) {
        return;
    }
    const auto& candidates = usablePrints_;
    const auto match = VoiceprintStore::bestMatch(*probe, candidates, invitedVoices_);
    if (!match) {
        return;
    }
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

void VoiceControl::nameSlotByVoice(const QString& name, int slot, float similarity, float margin,
                                   double seconds) {
    const CaptionModel& captions = captions_.captions();
    if (captions.speakerNames.contains(slot)) {
        return;
    }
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
        if (const auto guess = captions.voiceGuess.find(slot);
            guess != captions.voiceGuess.end() && guess->second == name) {
            return;
        }
        captions_.editCaptions([&](CaptionModel& model) {
            model.voiceGuess[slot] = name;
            model.voiceHint.erase(slot);
        });
        emit voiceGuessed();
        const auto number = captions.displayNumbers.find(slot);
        const int shown = number != captions.displayNumbers.end() ? number->second : slot;
        statusPair(QStringLiteral("S%@ 听起来像「%@」（相似度 %@），点标签确认"),
                   QStringLiteral("S%@ sounds like %@ (similarity %@); tap the tag to confirm"),
                   {QString::number(shown), name, text});
        return;
    }
    if (similarity >= kHintSimilarity) {
        if (captions.voiceGuess.contains(slot)) {
            return;
        }
        if (const auto hint = captions.voiceHint.find(slot);
            hint != captions.voiceHint.end() && !(hint->second.similarity < similarity)) {
            return;
        }
        captions_.editCaptions([&](CaptionModel& model) {
            model.voiceHint[slot] = CaptionModel::VoiceHint{name, similarity};
        });
    }
}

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
    if (std::shared_ptr<ModelStore> store = self->services_.modelStore) {
        co_await store->downloadVoiceModel();
    }
    if (!self) {
        co_return;
    }
    ModelStore::resetVoiceModelCache();
    if (ModelStore::voiceModelInstalled()) {
        self->rememberSlotVoice(slot);
        co_return;
    }
    self->captions_.statusLine(
        QStringLiteral("声纹模型下载失败，这次没有记住 / Voiceprint model download failed; voice "
                       "not remembered"));
}

void VoiceControl::rememberSlotVoice(int slot) {
    const auto pending = pendingVoiceEnrollments_.find(slot);
    const auto& diarizer = speakers_.speakerTagger();
    if (pending == pendingVoiceEnrollments_.end() || !diarizer) {
        return;
    }
    const QString name = pending->second;
    if (diarizer->speechSeconds(slot) < diarizer->enrollSeconds()) {
        services_.logInfo(
            QStringLiteral("[voice] waiting for more speech from slot %1 to remember %2")
                .arg(slot)
                .arg(name));
        return;
    }
    pendingVoiceEnrollments_.erase(pending);
    QPointer<VoiceControl> self = this;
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
    VoiceControl& c = *self;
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
        std::ranges::copy_if(c.voiceStore_->prints(), std::back_inserter(others),
                             [&](const Voiceprint& print) { return print.name != name; });
        likeness = VoiceprintStore::bestMatch(vector, others, {});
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
    c.followSlotVoice(slot);
}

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

bool VoiceControl::canRememberVoice(const QString& name) {
    if (!voiceprintsOn() || !session_.eventActive() || !speakers_.speakerTagger()) {
        return false;
    }
    refreshVoiceStore();
    return !voiceStore_ || !voiceStore_->names().contains(name);
}

} // namespace corvela
