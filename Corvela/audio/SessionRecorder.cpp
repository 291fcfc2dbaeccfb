/*
 * Moves captured audio through one serial queue into a raw file and tells the live encoder about
 * each write or cut after the file has changed. The queue's thread owns the handle, the sample
 * count and the spans, so callers reach them by posting a job and, where they need the outcome,
 * waiting on a promise. stop() takes this state off the queue and finishes the encoding in a
 * separate task, so a new recording can begin meanwhile. The mutex-guarded Encodings sets are what
 * keep start() from deleting folders such tasks still use.
 */
#include "audio/SessionRecorder.h"

#include "audio/RecordingEncoder.h"
#include "audio/SideSessionFiles.h"
#include "runtime/Runtime.h"

#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <format>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace corvela {

namespace fs = std::filesystem;

namespace {

constexpr double kRate = 16'000;
constexpr std::int64_t kShortestSamples = 16'000;
// The same 1 s limit as kShortestSamples, in bytes: 16,000 samples of two bytes each.
constexpr std::uintmax_t kShortestLeftoverBytes = 32'000;

double secondsSince(SessionRecorder::Time from, SessionRecorder::Time to) {
    return std::chrono::duration<double>(to - from).count();
}

// Writes all of `bytes`; false on an error or when the disk takes only part of it.
bool writeAll(int fd, const void* data, std::size_t bytes) {
    const auto* at = static_cast<const char*>(data);
    // A short write is not yet a failure: the loop offers the rest again, and the next call either
    // takes it or returns the error. A result of zero counts as failure, so the loop cannot spin
    // without progress.
    while (bytes > 0) {
        ssize_t written = ::write(fd, at, bytes);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return true;
}

// Sets the mode separately because create_directories() applies the umask and leaves an existing
// folder's mode alone. Errors are ignored here; a folder that could not be made shows up when
// something is created in it.
void makePrivateFolder(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ignored);
}

// A folder of its own for a recording that starts `at`, made in `folder`; empty when none
// can be made.
fs::path makeRecordingFolder(const fs::path& folder, SessionRecorder::Time at) {
    const std::string stamp =
        std::format("{:%Y%m%d-%H%M%S}", std::chrono::floor<std::chrono::seconds>(at));
    for (int n = 1; n < 1'000; ++n) {
        const fs::path candidate = folder / (n == 1 ? stamp : std::format("{}-{}", stamp, n));
        // mkdir() both tests and claims the name, so two recordings can never share a folder: a
        // second one within the same second gets "-2". Any error other than a taken name would hit
        // the next candidate too, so the search ends.
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            std::error_code ignored;
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ignored);
            return candidate;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return {};
}

// The recording folders in `folder`, earliest first: by the start time in the name, then by
// the number after it.
std::vector<fs::path> recordingFolders(const fs::path& folder) {
    std::vector<std::pair<std::pair<std::string, int>, fs::path>> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_directory(error)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        // Looks for the second dash, the one before the number. "20270115-080000-2" splits into
        // "20270115-080000" and 2, while a name without a second dash keeps its whole text and
        // counts as number 1. Comparing numbers rather than text puts "-10" after "-2".
        const std::size_t dash = name.find('-', name.find('-') + 1);
        int number = 1;
        if (dash != std::string::npos) {
            std::from_chars(name.data() + dash + 1, name.data() + name.size(), number);
        }
        found.push_back({{name.substr(0, dash), number}, it->path()});
    }
    std::ranges::sort(found);
    std::vector<fs::path> folders;
    for (auto& [order, path] : found) {
        folders.push_back(std::move(path));
    }
    return folders;
}

} // namespace

// The recordings, by their folder's name, whose encoding runs, and those whose encoding
// ended since the last start. Shared with the encoding tasks, which may outlive a start and
// the recorder itself.
struct SessionRecorder::Encodings {
    std::mutex mutex;
    std::set<std::string> running;
    std::set<std::string> ended;
};

SessionRecorder::SessionRecorder(pelnor::LogSink log, fs::path folder, Time now,
                                 std::function<void()> hold)
    : log_(std::move(log)), folder_(folder.empty() ? recordingFolder() : std::move(folder)),
      hold_(std::move(hold)), encodings_(std::make_shared<Encodings>()), start_(now) {}

// closeHandle() touches state that belongs to the queue's thread, so the queued writes have to be
// through before the handle is closed from here.
SessionRecorder::~SessionRecorder() {
    queue_.flush();
    closeHandle();
}

void SessionRecorder::log(pelnor::LogLevel level, std::string_view line) const {
    if (log_) {
        log_(level, line);
    }
}

fs::path SessionRecorder::recordingFolder() {
    fs::path caches =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();
    return caches / "Pelnor" / (useSideSessionFiles() ? "recording-side" : "recording");
}

// A path ending in a slash has no file name, so the slash is dropped first: "/a/recording/" gives
// "/a/recording-unsaved" and not a folder inside the recording folder, where the cleanup at the
// next start would find it.
fs::path SessionRecorder::keptFolder() const {
    fs::path folder = folder_;
    if (!folder.has_filename()) {
        folder = folder.parent_path();
    }
    return folder.parent_path() / (folder.filename().string() + "-unsaved");
}

// A handle of -1 is the mark for "no open recording" that the other jobs test, so closing also
// resets it, and a second call does nothing.
void SessionRecorder::closeHandle() {
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
}

// The encoder goes first because it reads the raw file and keeps its part file in the same folder.
// Does nothing more when no recording is open, so start() and discard() need not check.
void SessionRecorder::removeRecording() {
    live_.reset();
    closeHandle();
    if (pcmFile_) {
        std::error_code ignored;
        fs::remove_all(pcmFile_->parent_path(), ignored);
        pcmFile_.reset();
    }
}

bool SessionRecorder::keepAside(const fs::path& raw, const std::string& name) const {
    const fs::path kept = keptFolder();
    makePrivateFolder(kept);
    for (int n = 1; n < 1'000; ++n) {
        const fs::path target = kept / (n == 1 ? std::format("session-{}.pcm", name)
                                               : std::format("session-{}-{}.pcm", name, n));
        // A link, unlike a rename, never replaces a file kept there before.
        if (::link(raw.c_str(), target.c_str()) == 0) {
            // The old name goes only once the new one exists, so at every moment at least one name
            // leads to the audio. A failed link leaves the raw file untouched, and the caller then
            // keeps its folder.
            removeFile(raw);
            log(pelnor::LogLevel::Warn,
                "[rec] kept the unsaved audio of an earlier session: " + target.string());
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return false;
}

// Taking the names in `ended` and clearing them spares each finished recording for one start only:
// if A has ended, the start of B leaves A's folder and the start of C removes it. An encoding that
// finishes after this snapshot is still in the copied `running`, and its entry in `ended` serves
// the next start.
void SessionRecorder::removeEarlierRecordings() {
    std::set<std::string> spared;
    {
        std::lock_guard lock(encodings_->mutex);
        spared = encodings_->running;
        spared.merge(encodings_->ended);
        encodings_->ended.clear();
    }
    std::error_code error;
    for (const fs::path& recording : recordingFolders(folder_)) {
        const std::string name = recording.filename().string();
        if (spared.contains(name)) {
            continue;
        }
        // A raw file that a failed encoding left is the only copy of that session's audio:
        // keep it apart instead of removing it with its folder, or keep the folder.
        const fs::path raw = recording / "session.pcm";
        // file_size() returns the largest value on an error, which passes the size test, so
        // `error` has to be checked after it. A folder without a raw file, or with 1 s or less in
        // it, therefore goes straight to removal.
        if (fs::file_size(raw, error) > kShortestLeftoverBytes && !error && !keepAside(raw, name)) {
            continue;
        }
        fs::remove_all(recording, error);
    }
}

void SessionRecorder::start(Time at) {
    std::promise<void> done;
    // The job refers to `at` and `done` on the caller's stack, which is sound only because start()
    // waits below. Cleaning up comes before the new folder is made, so the cleanup cannot meet the
    // new recording. If the file cannot be created, handle_ stays -1 and later appends are
    // dropped.
    queue_.post([&] {
        removeRecording();
        removeEarlierRecordings();
        makePrivateFolder(folder_);
        const fs::path recording = makeRecordingFolder(folder_, at);
        const fs::path pcm = recording / "session.pcm";
        int fd = recording.empty()
                     ? -1
                     : ::open(pcm.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            handle_ = fd;
            pcmFile_ = pcm;
            live_ = std::make_shared<RecordingEncoder>(pcm, recording / "session.m4a");
            start_ = at;
            samples_ = 0;
            spans_.clear();
            lastEnd_.reset();
            writeFailed_ = false;
            log(pelnor::LogLevel::Info, "[rec] recording");
        } else {
            log(pelnor::LogLevel::Warn, "[rec] cannot create session.pcm");
        }
        done.set_value();
    });
    done.get_future().wait();
}

void SessionRecorder::append(std::span<const float> samples, Time arrivedAt) {
    if (samples.empty()) {
        return;
    }
    // The samples are copied because the job runs after append() has returned, when the caller may
    // have reused its buffer.
    queue_.post([this, copy = std::vector<float>(samples.begin(), samples.end()), arrivedAt] {
        writeSamples(copy, arrivedAt);
    });
}

void SessionRecorder::writeSamples(std::span<const float> samples, Time arrivedAt) {
    if (handle_ < 0) {
        return;
    }
    const auto n = static_cast<std::int64_t>(samples.size());
    const double d = static_cast<double>(n) / kRate;
    // The buffer's start in session time: 1,600 samples last 0.1 s, so arriving 10.1 s after the
    // start gives 10.0. A buffer that began before the session started is placed at 0.
    const double s = std::max(secondsSince(start_, arrivedAt) - d, 0.0);
    const double position = static_cast<double>(samples_) / kRate;
    bool opens = spans_.empty() || !lastEnd_ || s - *lastEnd_ >= 0.75;
    if (!opens) {
        const AudioSpan& last = spans_.back();
        // Compares where the last span would put this buffer in the recording with where it really
        // lands. With a span of t = 10 and at = 5, a buffer at s = 12.6 is expected at 7.6; if the
        // file holds 7.0 s, the drift is 0.6 and a new span {12.6, 7.0} opens.
        const double drift = (last.at + (s - last.t)) - position;
        opens = std::fabs(drift) >= 0.5;
    }
    if (opens) {
        spans_.push_back({s, position});
    }
    lastEnd_ = s + d;

    scratch_.resize(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        scratch_[i] = toSample(samples[i]);
    }
    if (writeAll(handle_, scratch_.data(), scratch_.size() * sizeof(std::int16_t))) {
        // Counted only after the whole buffer is written, because the encoder may read up to the
        // number passed to grow() as soon as it is told.
        samples_ += n;
        live_->grow(samples_);
        return;
    }
    // The disk took none or part of it: cut back to the whole samples written before, so
    // that the file holds exactly `samples_`, and let the next buffer open a span of its own.
    if (::ftruncate(handle_, static_cast<off_t>(samples_ * 2)) == 0) {
        ::lseek(handle_, 0, SEEK_END);
    }
    // The span opened for this buffer would point at audio that is not in the file.
    if (opens) {
        spans_.pop_back();
    }
    lastEnd_.reset();
    // Warns once per recording, since a full disk would fail on every buffer; start() clears the
    // flag.
    if (!writeFailed_) {
        writeFailed_ = true;
        log(pelnor::LogLevel::Warn,
            std::format("[rec] cannot write session.pcm: {}", std::strerror(errno)));
    }
}

void SessionRecorder::forget(Time after) {
    std::promise<void> done;
    queue_.post([&] {
        if (handle_ >= 0) {
            const double s = std::max(secondsSince(start_, after), 0.0);
            // Goes through the spans because paused time is missing from the file, so session
            // seconds are not file seconds. The limit of samples_ keeps a time past the end from
            // making the file longer.
            const std::int64_t cut = std::min(
                static_cast<std::int64_t>(AudioSpan::recordingTime(spans_, s) * kRate), samples_);
            // ftruncate() does not move the write position; without the seek, the next write would
            // land at the old offset and leave a gap of zeros.
            if (::ftruncate(handle_, static_cast<off_t>(cut * 2)) == 0) {
                ::lseek(handle_, 0, SEEK_END);
            }
            const double cutSeconds = static_cast<double>(cut) / kRate;
            // A span that starts at or after the cut has no audio left. Cutting to 80,000 samples,
            // or 5 s, drops a span at 5.0 and keeps one at 4.9.
            std::erase_if(spans_, [&](const AudioSpan& span) { return span.at >= cutSeconds; });
            log(pelnor::LogLevel::Info, std::format("[rec] forgot {:.0f} s of audio",
                                                    static_cast<double>(samples_ - cut) / kRate));
            samples_ = cut;
            // Makes the next buffer open a span of its own, as the audio before it in the file no
            // longer leads up to it in time.
            lastEnd_.reset();
            live_->cut(cut);
        }
        done.set_value();
    });
    done.get_future().wait();
}

std::optional<std::vector<SessionRecorder::AudioSpan>> SessionRecorder::currentSpans() {
    std::promise<std::optional<std::vector<AudioSpan>>> done;
    queue_.post([&] { done.set_value(handle_ >= 0 ? std::optional(spans_) : std::nullopt); });
    return done.get_future().get();
}

void SessionRecorder::discard() {
    std::promise<void> done;
    queue_.post([&] {
        removeRecording();
        done.set_value();
    });
    done.get_future().wait();
}

// Fetching the encoder through the queue means the appends posted earlier have been written and
// reported to it. The wait itself happens off the queue, so new appends are not held up, and the
// shared pointer keeps the encoder alive if stop() or discard() lets go of it meanwhile.
void SessionRecorder::flush() {
    std::promise<std::shared_ptr<RecordingEncoder>> live;
    queue_.post([&] { live.set_value(live_); });
    if (auto encoder = live.get_future().get()) {
        encoder->flush();
    }
}

// Works in two steps: a short job on the queue takes the recording's state and leaves the recorder
// closed, then a blocking task finishes the encoding. Once the first step is done, start() may
// open another recording without touching this one.
pelnor::Future<std::optional<SessionRecorder::Result>> SessionRecorder::stop() {
    struct Taken {
        fs::path pcm;
        std::vector<AudioSpan> spans;
        std::int64_t samples = 0;
        std::shared_ptr<RecordingEncoder> live;
    };
    std::promise<std::optional<Taken>> done;
    queue_.post([&] {
        std::optional<Taken> taken;
        if (handle_ >= 0 && pcmFile_) {
            taken = Taken{*pcmFile_, spans_, samples_, std::move(live_)};
            // The same limit as the check after the wait, so a name enters `running` exactly when
            // the encoding task that will take it out is started.
            if (samples_ > kShortestSamples) {
                // Before any later start can look: that start spares this recording's folder.
                std::lock_guard lock(encodings_->mutex);
                encodings_->running.insert(pcmFile_->parent_path().filename().string());
            }
        }
        live_.reset();
        closeHandle();
        pcmFile_.reset();
        done.set_value(std::move(taken));
    });
    std::optional<Taken> taken = done.get_future().get();
    if (!taken) {
        return pelnor::Future<std::optional<Result>>::ready_with(std::nullopt);
    }
    const fs::path recording = taken->pcm.parent_path();
    if (taken->samples <= kShortestSamples) {
        // Dropped before its folder is removed, so that the abandoned encoder is not still working
        // there.
        taken->live.reset();
        std::error_code ignored;
        fs::remove_all(recording, ignored);
        return pelnor::Future<std::optional<Result>>::ready_with(std::nullopt);
    }
    // The task captures copies and the shared Encodings, never `this`, because it may still run
    // after the recorder is gone.
    return pelnor::spawn_blocking([taken = std::move(*taken), recording, log = log_, hold = hold_,
                                   encodings = encodings_]() mutable -> std::optional<Result> {
        const fs::path target = recording / "session.m4a";
        const auto began = std::chrono::steady_clock::now();
        if (hold) {
            hold();
        }
        auto encoded = taken.live->finish();
        // Ends the live encoder before the fallback below encodes the same raw file to the same
        // target.
        taken.live.reset();
        if (!encoded) {
            // The raw file is whole: encode it at once instead.
            if (log) {
                log(pelnor::LogLevel::Warn,
                    "[rec] encoding during the session failed, encoding it whole: " +
                        encoded.error());
            }
            encoded = RecordingEncoder::encode(taken.pcm, target);
        }
        const double seconds = static_cast<double>(taken.samples) / kRate;
        if (encoded) {
            removeFile(taken.pcm);
        }
        {
            std::lock_guard lock(encodings->mutex);
            // Both changes happen under one lock, so no start finds a finished recording in
            // neither set. After a failure the name goes only out of `running`: a later start then
            // no longer spares the folder and moves its raw file to keptFolder().
            encodings->running.erase(recording.filename().string());
            if (encoded) {
                encodings->ended.insert(recording.filename().string());
            }
        }
        if (!encoded) {
            if (log) {
                log(pelnor::LogLevel::Warn, "[rec] encoding failed: " + encoded.error());
            }
            // Still a recording: its raw audio stays beside the m4a it is to become, for the
            // save to encode once there is room.
            return Result{target, taken.spans, seconds};
        }
        if (log) {
            log(pelnor::LogLevel::Info,
                std::format("[rec] {:.0f} s of audio encoded in {:.1f} s", seconds,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - began)
                                .count()));
        }
        return Result{target, taken.spans, seconds};
    });
}

bool SessionRecorder::hasLeftover(const fs::path& folder) {
    std::error_code error;
    return std::ranges::any_of(recordingFolders(folder), [&](const fs::path& recording) {
        return fs::exists(recording / "session.pcm", error) ||
               fs::exists(recording / "session.m4a", error);
    });
}

// Has to run before the start() of the next session, whose own folder would otherwise be the
// latest.
std::optional<SessionRecorder::LeftoverHold> SessionRecorder::holdLeftover() {
    const std::vector<fs::path> recordings = recordingFolders(folder_);
    if (recordings.empty()) {
        return std::nullopt;
    }
    return LeftoverHold{.recording = recordings.back(),
                        .release = holdRecording(recordings.back())};
}

// The handle holds a null pointer and exists only for its deleter, which runs when the last copy
// is dropped. It therefore tests false as a condition even while it holds the folder. The deleter
// shares ownership of the Encodings, so it may run after the recorder is destroyed.
std::shared_ptr<void> SessionRecorder::holdRecording(const fs::path& recording) {
    const std::string name = recording.filename().string();
    {
        std::lock_guard lock(encodings_->mutex);
        encodings_->running.insert(name);
    }
    // Released like a finished encoding: the next start still spares the folder once.
    return std::shared_ptr<void>(nullptr, [encodings = encodings_, name](void*) {
        std::lock_guard lock(encodings->mutex);
        encodings->running.erase(name);
        encodings->ended.insert(name);
    });
}

std::optional<fs::path> SessionRecorder::encodeLeftover(const fs::path& folder,
                                                        const pelnor::LogSink& log) {
    const std::vector<fs::path> recordings = recordingFolders(folder);
    if (recordings.empty()) {
        return std::nullopt;
    }
    return encodeLeftoverIn(recordings.back(), log);
}

std::optional<fs::path> SessionRecorder::encodeLeftoverIn(const fs::path& recording,
                                                          const pelnor::LogSink& log) {
    const fs::path pcm = recording / "session.pcm";
    const fs::path m4a = recording / "session.m4a";
    std::error_code error;
    const auto size = fs::file_size(pcm, error);
    // A raw file over the limit wins over an m4a beside it, since the raw file is removed only
    // after its encoding succeeded. When it is missing or too short, an m4a already there is
    // returned instead. After a failed encoding the raw file stays for another try.
    if (!error && size > kShortestLeftoverBytes) {
        auto encoded = RecordingEncoder::encode(pcm, m4a);
        if (!encoded) {
            if (log) {
                log(pelnor::LogLevel::Warn,
                    "[rec] audio of an interrupted session not encoded: " + encoded.error());
            }
            return std::nullopt;
        }
        removeFile(pcm);
        if (log) {
            log(pelnor::LogLevel::Info,
                std::format("[rec] {:.0f} s of audio from an interrupted session encoded",
                            static_cast<double>(size) / 2 / kRate));
        }
        return m4a;
    }
    if (fs::exists(m4a, error)) {
        return m4a;
    }
    return std::nullopt;
}

void SessionRecorder::removeFile(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::int16_t SessionRecorder::toSample(float x) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here instead of in an undefined conversion to an integer. Below that, the value is scaled
    // and cut toward zero: 0.5 gives 16,383, and -1 or less gives -32,767, so -32,768 never
    // occurs.
    if (!(x < 1.0f)) {
        return 32'767;
    }
    return static_cast<std::int16_t>(std::max(x, -1.0f) * 32'767.0f);
}

} // namespace corvela
