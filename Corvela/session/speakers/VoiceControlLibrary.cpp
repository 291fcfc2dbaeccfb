// VoiceControl's voiceprint library: the one file of every project's voices, its loaded copy
// and count, and the merge of older files into it.
#include "session/speakers/VoiceControl.h"

#include "async/CoreAwait.h"
#include "runtime/Runtime.h"
#include "session/Services.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/speakers/VoicePaths.h"

#include <algorithm>
#include <ranges>
#include <system_error>

namespace corvela {
namespace {

namespace fs = std::filesystem;
using voicepaths::isOneFolderName;
using voicepaths::pathOf;

// A missing file and an unreadable one both give nothing, so the merge skips either one and leaves
// it where it lies for a later run.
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

// Built from the current knowledge base root at each call. Code that waits between two uses keeps
// a copy of the path if both must mean the same file.
fs::path VoiceControl::libraryFile() const {
    return pathOf(knowledge_.kbRoot()) / "voiceprints.json";
}

// The write time serves as the mark of a file's content. A file whose time cannot be read gives
// nothing, and two such results compare equal, so a library that stays absent counts as unchanged
// once a store is loaded.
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

// Store, usable prints and stamp are replaced together, because bestMatch reads the prints and
// refreshVoiceStore the stamp without looking at the store again. Both signals come after that, so
// a listener finds the new state whichever one it hears.
void VoiceControl::setVoiceStore(VoiceprintStore store, std::optional<Time> stamp) {
    voiceStore_ = std::move(store);
    usablePrints_ = voiceStore_->usablePrints();
    voiceStoreStamp_ = stamp;
    updateVoiceprintTotal();
    emit voiceStoreChanged();
}

// Changes a fresh copy from disk, not voiceStore_, so prints written to the file since the last
// load are kept. The change is not run on an unreadable file, since saving would then replace
// voices that could not be read. The loaded copy is replaced after a successful save; on failure
// it stays as it was, the reason goes to kbStatus_ and the result is false.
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
    // The stamp is read after the save, so the next refreshVoiceStore recognizes this write and
    // does not load the file again.
    setVoiceStore(std::move(store), voiceprintFileStamp(libraryFile()));
    services_.logInfo(QStringLiteral("[voice] ") + message);
    return true;
}

// The new name is compared after trimming, so " Anna " for "Anna" writes nothing, and neither does
// a blank name. A failed save shows through the status text, as there is no return value.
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

// Reloads when the file's stamp differs from that of the loaded copy, which makes repeated calls
// cheap: an unchanged file costs one look at its write time.
void VoiceControl::refreshVoiceStore() {
    // Taken before the file is read. A write that lands in between leaves new content under an old
    // stamp, which costs one extra reload; the other order could hide that write behind its own
    // stamp.
    const auto stamp = voiceprintFileStamp(libraryFile());
    if (voiceStore_ && stamp == voiceStoreStamp_) {
        return;
    }
    VoiceprintStore store(libraryFile(), services_.clock);
    store.load();
    if (store.unreadable()) {
        // The earlier copy and its stamp both stay, so the names remain usable and the next call
        // tries the file again.
        return;
    }
    setVoiceStore(std::move(store), stamp);
}

// An unreadable store says nothing about how many voices there are, so the last total stands
// instead of falling to zero.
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

// Works on its own copy from disk and leaves voiceStore_ alone. For each name it walks through the
// whole print list and adds up that name's prints; an unreadable file gives an empty list.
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
            // The first take sets the date outright, and later ones can only move it forward. The
            // count was raised just above, so 1 means this is the first.
            summary.latest =
                summary.takes == 1 ? print.created : std::max(summary.latest, print.created);
            // Store order decides here, not the date: the last print's device stays. A print
            // without a project does not clear one found earlier, so projects "A", then none, end
            // as "A".
            summary.device = print.device;
            if (print.project) {
                summary.project = print.project;
            }
        }
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

// Works in four steps: collect the readable sources, add their prints to the library, save it,
// then set the sources aside. Nothing is moved before the save has succeeded, so a failure leaves
// each source in place for the next run. It uses its arguments alone, no member state, and can
// therefore run on a worker thread.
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
        // The main root's own voiceprints.json is the library itself. As a source it would be
        // merged into itself and then renamed away. The project folders below that root are still
        // searched.
        if (folder.lexically_normal() != main) {
            if (auto store = readableStore(folder / "voiceprints.json", clock)) {
                sources.push_back({store->path(), store->prints()});
            }
        }
        // The error code form keeps a missing or unlistable folder from throwing. The loop then
        // ends for this root, and what was collected so far is still merged.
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
                // A print that names its project keeps it, and the others get the folder's name:
                // one from Alpha/transcripts/voiceprints.json is filed under "Alpha". Without this
                // the origin would be lost in the common file.
                if (!print.project) {
                    print.project = project;
                }
            }
            sources.push_back({store->path(), std::move(prints)});
        }
    }
    MergeOutcome outcome;
    // With no sources the library is neither loaded nor saved, so an ordinary start does not touch
    // its write time.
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
        // Under the new name the file is no longer found by the search above. Errors are ignored
        // because the prints are already saved; a file that could not be renamed is simply read as
        // a source again next time.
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

// Everything the worker needs is copied before the wait, and the weak pointer is tested after it,
// because this object may be destroyed while the files are being read.
QCoro::Task<> VoiceControl::mergeVoiceprintLibraries() {
    QPointer<VoiceControl> self = this;
    const QString root = knowledge_.kbRoot();
    std::vector<QString> roots{root};
    // Compared in normalized form, so "/kb/./a" and "/kb/a" are one folder. Listing the same
    // folder twice would collect each of its project files twice.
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
    // Counted first, because the next statement moves the store out of the outcome.
    const int names = static_cast<int>(outcome.library->names().size());
    self->setVoiceStore(std::move(*outcome.library), voiceprintFileStamp(library));
    self->services_.logInfo(
        QStringLiteral("[voice] merged %1 per-project file(s) into the library: "
                       "%2 print(s) added, %3 voice(s) in all")
            .arg(outcome.files)
            .arg(outcome.added)
            .arg(names));
}

// The merge is awaited before the library is loaded, so the loaded copy already holds the prints
// of the older files. If the merge fails, the library is loaded all the same.
QCoro::Task<> VoiceControl::loadVoiceprintLibrary() {
    QPointer<VoiceControl> self = this;
    // The session's voice state is dropped before the first wait, so nothing gathered earlier is
    // still there while the library is being merged and loaded.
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
    // The loaded result has been moved from, so the store is read through the member. No wait
    // follows, so the reference stays valid to the end.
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

// Brings the total up to date without touching the loaded store. Calls made while a count is
// running are dropped, not queued.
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
            // The same stamp as at the last successful count means the same number, so the file is
            // not parsed and no count is returned.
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
        // The waiting part is a lambda without captures that gets its data as parameters.
        // Parameters live in the coroutine's own frame, while captures live in the lambda object,
        // which can be gone by the time the coroutine resumes.
        return [](QPointer<VoiceControl> self, pelnor::Future<Count> counting) -> QCoro::Task<> {
            auto count = co_await awaitCore(std::move(counting));
            if (!self) {
                co_return;
            }
            // Cleared before the result is looked at, so a failed count does not block later ones.
            // The stamp is stored only together with a number, so an unreadable file is tried
            // again.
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

// Compares against the prints kept by setVoiceStore, so no file is read for a match. Before the
// first load there is no match.
std::optional<VoiceprintMatch> VoiceControl::bestMatch(const std::vector<float>& vector,
                                                       const QStringList& invited) const {
    if (!voiceStore_) {
        return std::nullopt;
    }
    return VoiceprintStore::bestMatch(vector, usablePrints_, invited);
}

} // namespace corvela
