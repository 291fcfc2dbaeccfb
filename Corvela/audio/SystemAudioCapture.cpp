/*
 * Captures what the default output plays, through its monitor source, and a microphone beside it
 * when one is given. start() runs build(), which opens the streams; their callbacks fill queues in
 * the Build and post drain() to queue_, which cuts equal cycles and passes them through
 * processInput() to the mixer. Timers set by after() look for the first audio, rebuild a silent
 * capture and watch for device changes. lock_ guards which build is current and the start and stop
 * flags, while each Build guards its own queues. stop() detaches the build at once and closes its
 * streams later on teardown_.
 */
#include "audio/SystemAudioCapture.h"

#include "runtime/Runtime.h"

#include <algorithm>
#include <cmath>
#include <format>

namespace corvela {

namespace {

using namespace std::chrono_literals;

constexpr double kDefaultRate = 48'000;
// From this long a start on, build() allows a short wait for the first audio and checkFirstAudio()
// drops the microphone without trying it again.
constexpr double kSlowStartSeconds = 8;

// Shared by the captures of the process, so a new capture object also knows of the failure. One
// failure is remembered; a later one replaces it.
struct MicrophoneFailure {
    std::mutex lock;
    std::optional<std::pair<std::string, std::chrono::system_clock::time_point>> recent;
};

MicrophoneFailure& failures() {
    static MicrophoneFailure instance;
    return instance;
}

AudioError stepFailed(const std::string& step, const SoundServer::Error& error) {
    return AudioError::server(error.code,
                              std::format("{} failed ({}: {})", step, error.code, error.message));
}

// For the log: one input of 1 channel and one of 2 give ["1ch", "2ch"].
std::string layoutText(const std::vector<std::uint32_t>& layout) {
    std::string text = "[";
    for (std::size_t i = 0; i < layout.size(); ++i) {
        text += std::format("{}\"{}ch\"", i ? ", " : "", layout[i]);
    }
    return text + "]";
}

double secondsBetween(std::chrono::system_clock::time_point from,
                      std::chrono::system_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

// One build: its streams, the frames they delivered that wait for a whole cycle, and the
// mixer of its cycles. Stream callbacks fill the queues; the capture's queue drains them.
struct SystemAudioCapture::Build {
    // An ended input keeps its place in the list, because the stream callbacks find their input by
    // index.
    struct Input {
        std::string source;
        std::uint32_t channels = 0;
        // Set once the opened stream is stored. Frames can arrive earlier; drain() leaves them
        // queued until then.
        bool open = false;
        bool ended = false;
        std::string endReason;
        // Interleaved samples, so the number of frames is the size divided by channels.
        std::vector<float> frames;
    };

    std::uint64_t id = 0;
    double rate = kDefaultRate;
    std::size_t cycleFrames = 480;
    bool includesMicrophone = false;
    std::unique_ptr<SystemAudioMixer> mixer;

    // Separate from inputsMutex: the teardown closes streams while holding this one, and a
    // callback still running at that moment needs the other.
    std::mutex streamsMutex;
    std::unique_ptr<SoundServer::Stream> microphone;
    std::unique_ptr<SoundServer::Stream> monitor;
    std::unique_ptr<SoundServer::Stream> keepAlive;

    // Stream order: the microphone first when there is one, the monitor last.
    std::mutex inputsMutex;
    // Filled before the first stream opens and not resized afterwards, since the callbacks index
    // into it from other threads.
    std::vector<Input> inputs;
    // True while a drain is posted or under way, so that a burst of callbacks posts one job
    // instead of many. Guarded by inputsMutex.
    bool drainQueued = false;

    // Touched only on the capture's queue.
    std::int64_t callbacks = 0;
    // Set when the user was told that the capture is waiting; the first cycle then calls
    // onFirstAudio to take that back.
    bool waitingReported = false;
    // Kept between cycles so that its buffers can reuse their memory.
    std::vector<std::vector<float>> cycle;
};

SystemAudioCapture::SystemAudioCapture(std::shared_ptr<SoundServer> server,
                                       std::shared_ptr<pelnor::Clock> clock)
    : server_(server ? std::move(server) : AudioInputDevice::server()),
      clock_(clock ? std::move(clock) : pelnor::system_clock()),
      lifetime_(std::make_shared<Lifetime>()) {
    lifetime_->capture = this;
}

SystemAudioCapture::~SystemAudioCapture() {
    {
        // Taking the lock exclusively waits for timer and rebuild jobs that hold it shared; those
        // that come later find a null pointer and do nothing.
        std::unique_lock guard(lifetime_->mutex);
        lifetime_->capture = nullptr;
    }
    stop();
    // The streams are closed before queue_ is flushed: an open stream could still post a drain,
    // and a drain uses this object through a plain pointer.
    teardown_.flush();
    queue_.flush();
}

void SystemAudioCapture::say(std::string_view line) const {
    if (log) {
        log(pelnor::LogLevel::Info, line);
    }
}

std::optional<AudioInputDevice> SystemAudioCapture::givenUp() const {
    std::lock_guard lock(lock_);
    return givenUp_;
}

void SystemAudioCapture::setGivenUp(std::optional<AudioInputDevice> device) {
    std::lock_guard lock(lock_);
    givenUp_ = std::move(device);
}

bool SystemAudioCapture::microphoneFailedRecently(const std::string& uid,
                                                  std::chrono::system_clock::time_point now) {
    std::lock_guard lock(failures().lock);
    const auto& recent = failures().recent;
    // The limit is exclusive: a failure 299 s ago still counts, one 300 s ago does not. Another
    // microphone's uid does not match.
    return recent && recent->first == uid && secondsBetween(recent->second, now) < 300;
}

// Runs `job` after `delay` if the capture still exists by then. The shared lock is held while the
// job runs, which makes the destructor wait for it; a job must therefore not destroy the capture.
// With onQueue the capture is checked twice, once to reach queue_ and again when the job's turn
// comes there.
void SystemAudioCapture::after(std::chrono::nanoseconds delay, bool onQueue,
                               std::function<void(SystemAudioCapture&)> job) {
    std::weak_ptr<Lifetime> weak = lifetime_;
    auto run = [weak, job = std::move(job)] {
        auto lifetime = weak.lock();
        if (!lifetime) {
            return;
        }
        std::shared_lock guard(lifetime->mutex);
        if (lifetime->capture) {
            job(*lifetime->capture);
        }
    };
    clock_->sleep(delay).then([weak, onQueue, run](const auto&) {
        if (!onQueue) {
            run();
            return;
        }
        auto lifetime = weak.lock();
        if (!lifetime) {
            return;
        }
        std::shared_lock guard(lifetime->mutex);
        if (lifetime->capture) {
            lifetime->capture->queue_.post(run);
        }
    });
}

std::expected<void, AudioError>
SystemAudioCapture::start(std::optional<AudioInputDevice> microphone) {
    // Ends the previous build, and also sets cancelled_, which is why the flag is cleared after
    // this call. From then on a stop() from another thread sets it again, and build() sees that
    // between its steps.
    stop();
    {
        std::lock_guard lock(lock_);
        cancelled_ = false;
        starting_ = true;
    }
    auto built = build(std::move(microphone));
    {
        std::lock_guard lock(lock_);
        starting_ = false;
    }
    return built;
}

std::expected<void, AudioError>
SystemAudioCapture::build(std::optional<AudioInputDevice> microphone) {
    auto cancelledNow = [this] {
        std::lock_guard lock(lock_);
        return cancelled_;
    };
    // stop() is repeated here for the case where the other stop() came before current_ was set:
    // that call found no build to take away.
    auto failCancelled = [this] {
        stop();
        return std::unexpected(AudioError::cancellation());
    };

    // Gives the previous build's streams up to 2 s to close before new ones are opened. The result
    // is not used: after a timeout the build goes on regardless.
    waitForTeardown(2);
    if (cancelledNow()) {
        return std::unexpected(AudioError::cancellation());
    }

    // A microphone that failed within the last five minutes is skipped from the start, which
    // spares the user the same wait again; the capture runs with system audio alone.
    if (microphone && microphoneFailedRecently(microphone->uid, clock_->wall())) {
        say(microphone->name + " did not start a moment ago: system audio alone");
        const std::string name = microphone->name;
        microphone.reset();
        if (onMicrophoneFailed) {
            onMicrophoneFailed(name);
        }
    }
    includesMicrophone_ = microphone.has_value();

    auto output = server_->defaultOutput();
    if (!output) {
        return std::unexpected(stepFailed("find the default output", output.error()));
    }
    if (!*output || (*output)->monitorSource.empty()) {
        return std::unexpected(AudioError::pelnor(kNoOutputDevice, "no output device"));
    }
    const SoundServer::Output sink = **output;

    // The capture runs at the clock master's rate: the microphone's, else the monitor's.
    auto monitorSource = server_->source(sink.monitorSource);
    double rate = 0;
    if (microphone) {
        // When this lookup fails, rate stays 0 and the default applies, not the monitor's rate.
        if (auto source = server_->source(microphone->uid)) {
            rate = source->sampleRate;
        }
    } else if (monitorSource) {
        rate = monitorSource->sampleRate;
    }
    // Written as a negation so that NaN also falls back to the default.
    if (!(rate > 0)) {
        rate = kDefaultRate;
    }
    const std::uint32_t monitorChannels =
        monitorSource && monitorSource->channels > 0 ? monitorSource->channels : 2;

    auto converter = AudioConverter::make(rate, 1);
    std::unique_ptr<AudioConverter> systemConverter;
    std::unique_ptr<pelnor::EchoCanceller> echo;
    if (!converter) {
        return std::unexpected(AudioError::pelnor(kNoFormats, "cannot build audio formats"));
    }
    // Echo cancelling needs both signals, so it is set up for a capture with a microphone. If the
    // second converter cannot be made, the capture goes on without it.
    if (microphone) {
        systemConverter = AudioConverter::make(rate, 1);
        if (systemConverter) {
            echo = std::make_unique<pelnor::EchoCanceller>();
        }
    }

    auto build = std::make_shared<Build>();
    build->rate = rate;
    // A cycle is 10 ms: 480 frames at 48000 Hz, 441 at 44100 Hz. At least 1, because drain() would
    // loop without end on cycles of no frames.
    build->cycleFrames = std::max<std::size_t>(static_cast<std::size_t>(rate / 100), 1);
    build->includesMicrophone = microphone.has_value();
    build->mixer = std::make_unique<SystemAudioMixer>(
        rate, microphone.has_value(), silenceReportAfter, std::move(converter),
        std::move(systemConverter), std::move(echo),
        SystemAudioMixer::Callbacks{handler, onLevels, onChannels, onSilence, log});
    std::uint32_t microphoneChannels = 0;
    if (microphone) {
        auto source = server_->source(microphone->uid);
        microphoneChannels = source && source->channels > 0 ? source->channels : 1;
        build->inputs.push_back({microphone->uid, microphoneChannels});
    }
    build->inputs.push_back({sink.monitorSource, monitorChannels});
    bool cancelled = false;
    {
        // The build is published and cancelled_ read under one lock, so a concurrent stop() either
        // finds the build in current_ or is noticed here.
        std::lock_guard lock(lock_);
        build->id = ++nextBuildID_;
        current_ = build;
        buildID_ = build->id;
        cancelled = cancelled_;
    }
    // stop() takes the lock itself.
    if (cancelled) {
        return failCancelled();
    }
    say(std::format(
        "capture {} created (clock {})", build->id,
        microphone ? std::format("mic {}, output {} for the monitor", microphone->name, sink.name)
                   : sink.name));

    // Opens the stream of inputs[index] and connects it to that input's queue. The callbacks hold
    // the build as a plain pointer: a shared one would form a cycle, as the build owns the streams
    // and the streams own their callbacks. The teardown job keeps the build alive until its
    // streams are closed. A fragment is two cycles, 960 frames at 48000 Hz.
    auto openInput = [this, build](std::size_t index, std::uint32_t channels)
        -> std::expected<std::unique_ptr<SoundServer::Stream>, SoundServer::Error> {
        Build* raw = build.get();
        auto source = raw->inputs[index].source;
        return server_->openRecord({
            .streamName =
                index + 1 == raw->inputs.size() ? "Pelnor system audio" : "Pelnor microphone",
            .source = source,
            .sampleRate = static_cast<std::uint32_t>(raw->rate),
            .channels = channels,
            .fragmentFrames = static_cast<std::uint32_t>(raw->cycleFrames * 2),
            .movable = false,
            .onFrames =
                [this, raw, index](const float* data, std::size_t frames) {
                    std::lock_guard lock(raw->inputsMutex);
                    auto& input = raw->inputs[index];
                    input.frames.insert(input.frames.end(), data, data + frames * input.channels);
                    // A stream that runs ahead of the others by more than a second loses
                    // its oldest audio.
                    const auto cap = static_cast<std::size_t>(raw->rate) * input.channels;
                    // The cap counts samples: one second of stereo at 48000 Hz is 96000. It is a
                    // multiple of the channel count, so the cut falls between frames.
                    if (input.frames.size() > cap) {
                        input.frames.erase(input.frames.begin(),
                                           input.frames.end() - static_cast<std::ptrdiff_t>(cap));
                    }
                    if (!raw->drainQueued) {
                        raw->drainQueued = true;
                        queue_.post([this, raw] { drain(raw); });
                    }
                },
            .onEnded =
                [this, raw, index](const SoundServer::Error& error) {
                    // An end posts a drain too: the others may hold full cycles that were waiting
                    // for this stream alone, and no further frame might come to trigger one.
                    std::lock_guard lock(raw->inputsMutex);
                    raw->inputs[index].ended = true;
                    raw->inputs[index].endReason = error.message;
                    if (!raw->drainQueued) {
                        raw->drainQueued = true;
                        queue_.post([this, raw] { drain(raw); });
                    }
                },
        });
    };

    say("creating monitor stream on " + sink.monitorSource);
    const std::size_t monitorIndex = build->inputs.size() - 1;
    auto monitor = openInput(monitorIndex, monitorChannels);
    if (!monitor) {
        stop();
        return std::unexpected(stepFailed("create monitor stream", monitor.error()));
    }
    {
        std::lock_guard streams(build->streamsMutex);
        build->monitor = std::move(*monitor);
    }
    {
        std::lock_guard inputs(build->inputsMutex);
        build->inputs[monitorIndex].open = true;
    }
    if (cancelledNow()) {
        return failCancelled();
    }
    say(std::format("monitor stream created, format {} Hz {}ch", static_cast<long>(rate),
                    monitorChannels));

    const auto startedAt = clock_->wall();
    if (microphone) {
        const AudioInputDevice mic = *microphone;
        const std::uint64_t id = build->id;
        // Set before the blocking open below, so that the warning can appear while this thread is
        // still waiting for the device.
        after(3s, true,
              [id, mic](SystemAudioCapture& capture) { capture.warnIfMicrophoneSlow(id, mic); });
        say("starting microphone stream on " + mic.name);
        AudioInputDevice::holdSnapshot();
        auto stream = openInput(0, microphoneChannels);
        // Released before the result is looked at, so that a failed open releases it as well.
        AudioInputDevice::releaseSnapshot();
        if (!stream) {
            stop();
            return std::unexpected(stepFailed("start microphone stream", stream.error()));
        }
        {
            std::lock_guard streams(build->streamsMutex);
            build->microphone = std::move(*stream);
        }
        std::lock_guard inputs(build->inputsMutex);
        build->inputs[0].open = true;
    }

    // Not essential: a failure is logged and the capture runs without the silent playback.
    if (auto keepAlive = server_->openSilentPlayback(sink.name)) {
        std::lock_guard streams(build->streamsMutex);
        build->keepAlive = std::move(*keepAlive);
        say("silent output keep-alive running");
    } else {
        say("keep-alive failed: " + keepAlive.error().message);
    }
    const double startSeconds = secondsBetween(startedAt, clock_->wall());

    std::uint64_t watchGeneration = 0;
    {
        // running_ is set under the same lock that reads cancelled_. A stop() before this point is
        // seen here, and one after it resets running_ itself; the capture cannot end up marked as
        // running after a stop.
        std::lock_guard lock(lock_);
        cancelled = cancelled_;
        if (!cancelled) {
            running_ = true;
            lastMicrophone_ = microphone;
            watchGeneration = ++watchGeneration_;
        }
    }
    if (cancelled) {
        return failCancelled();
    }
    // The timers are set before the running line, so that whoever sees it finds them set.
    const std::uint64_t id = build->id;
    after(1s, false, [id, watchGeneration](SystemAudioCapture& capture) {
        capture.watchDevice(id, watchGeneration);
    });
    const bool slow = microphone && startSeconds >= kSlowStartSeconds;
    const std::int64_t restartsThen = restarts;
    // Weak, so that the pending check does not keep a stopped build and its streams alive.
    std::weak_ptr<Build> weakBuild = build;
    // A slow start has already cost 8 s or more, so 0.5 s of further silence settles it; otherwise
    // the streams get 2.5 s to deliver.
    after(slow ? 500ms : 2500ms, true,
          [weakBuild, restartsThen, microphone, slow, startSeconds](SystemAudioCapture& capture) {
              if (auto build = weakBuild.lock()) {
                  capture.checkFirstAudio(build, restartsThen, microphone, slow, startSeconds);
              }
          });
    std::string line = std::format("running at {} Hz, {}-frame chunks", static_cast<long>(rate),
                                   build->mixer->chunkFrames());
    if (startSeconds >= 1) {
        line += std::format(" (the start took {:.1f} s)", startSeconds);
    }
    say(line);

    return {};
}

// Takes whole cycles from the queues until the shortest one runs out. `queued` serves as an
// identity check; the work is done through the shared pointer from current_, which keeps the build
// alive even if stop() comes in between.
void SystemAudioCapture::drain(const Build* queued) {
    // A build that is no longer current may be gone already: compare, never touch it.
    std::shared_ptr<Build> build;
    {
        std::lock_guard lock(lock_);
        if (current_.get() != queued) {
            return;
        }
        build = current_;
    }
    for (;;) {
        std::vector<SystemAudioMixer::Buffer> buffers;
        {
            std::lock_guard lock(build->inputsMutex);
            // Cleared under the same lock as the check below: after an early return the next
            // frames can post a new drain, and no wakeup is lost.
            build->drainQueued = false;
            std::size_t shortest = SIZE_MAX;
            bool waiting = false;
            bool live = false;
            for (auto& input : build->inputs) {
                if (input.ended) {
                    continue;
                }
                live = true;
                if (!input.open) {
                    waiting = true;
                }
                shortest = std::min(shortest, input.frames.size() / std::max(input.channels, 1u));
            }
            // Each live input must be open and hold a full cycle. With 480 microphone frames and
            // 1200 monitor frames at 48000 Hz, one cycle is taken, 0 and 720 remain, and the next
            // round returns. Ended inputs are left out of the minimum, so they do not block the
            // others.
            if (!live || waiting || shortest < build->cycleFrames) {
                return;
            }
            // Streams with clocks of their own drift apart; one that runs more than 0.1 s
            // ahead is brought back level with the others.
            const auto lead = static_cast<std::size_t>(build->rate / 10);
            build->cycle.resize(build->inputs.size());
            for (std::size_t i = 0; i < build->inputs.size(); ++i) {
                auto& input = build->inputs[i];
                build->cycle[i].clear();
                if (input.ended) {
                    continue;
                }
                const std::size_t frames = input.frames.size() / input.channels;
                // At 48000 Hz the lead is 4800 frames. With a shortest queue of 480, a queue of
                // 6000 exceeds 5280 and loses its oldest 5520 frames, leaving 480; one of 5000 is
                // left alone.
                if (frames > shortest + lead) {
                    input.frames.erase(
                        input.frames.begin(),
                        input.frames.begin() +
                            static_cast<std::ptrdiff_t>((frames - shortest) * input.channels));
                }
                const std::size_t take = build->cycleFrames * input.channels;
                build->cycle[i].assign(input.frames.begin(),
                                       input.frames.begin() + static_cast<std::ptrdiff_t>(take));
                input.frames.erase(input.frames.begin(),
                                   input.frames.begin() + static_cast<std::ptrdiff_t>(take));
                // An ended input adds no buffer, so the mixer then gets fewer buffers than the
                // build has inputs.
                buffers.push_back({input.channels, build->cycle[i]});
            }
            // This loop goes on draining: the streams need not queue another drain meanwhile.
            build->drainQueued = true;
        }
        // Called without inputsMutex, so that the stream callbacks can go on queueing while the
        // mixer works.
        processInput(*build, buffers);
    }
}

void SystemAudioCapture::processInput(Build& build,
                                      std::span<const SystemAudioMixer::Buffer> buffers) {
    if (!handler) {
        return;
    }
    // The block runs for the first cycle of a build. The count also tells checkFirstAudio() that
    // audio has arrived.
    if (build.callbacks++ == 0) {
        say(std::format("first IO callback: {} buffer(s) [{}] → {} frames", buffers.size(),
                        SystemAudioMixer::describe(buffers),
                        SystemAudioMixer::frameCount(buffers)));
        if (build.waitingReported && onFirstAudio) {
            onFirstAudio();
        }
        std::optional<AudioInputDevice> dropped;
        {
            std::lock_guard lock(lock_);
            // A given-up microphone is blamed here and not when it was dropped: audio flowing
            // without it shows that the microphone was the obstacle. If the system audio stays
            // silent as well, no failure is recorded.
            if (givenUp_ && !build.includesMicrophone) {
                dropped = std::move(givenUp_);
                givenUp_.reset();
            }
        }
        if (dropped) {
            {
                std::lock_guard lock(failures().lock);
                failures().recent = {dropped->uid, clock_->wall()};
            }
            say("the system audio runs without " + dropped->name +
                ": that microphone did not start");
            if (onMicrophoneFailed) {
                onMicrophoneFailed(dropped->name);
            }
        }
    }
    build.mixer->process(buffers);
}

// Decides what to do about a build that has delivered nothing. With a microphone and restarts at
// 0, the first check rebuilds with it (restarts 1), the second without it (2), and the third
// reports waiting. A slow start drops the microphone at once and leaves restarts unchanged, so the
// system audio alone still gets both of its rebuilds. Runs on queue_, where callbacks can be read
// without a lock.
void SystemAudioCapture::checkFirstAudio(const std::shared_ptr<Build>& build,
                                         std::int64_t restartsThen,
                                         std::optional<AudioInputDevice> microphone, bool slowStart,
                                         double startSeconds) {
    // A changed restarts means that another rebuild has been ordered since this check was set, and
    // that one has its own check.
    if (!running_ || build->callbacks != 0 || restarts != restartsThen) {
        return;
    }
    {
        std::lock_guard lock(lock_);
        if (current_ != build) {
            return;
        }
    }
    if (microphone) {
        bool giveUp = false;
        if (slowStart) {
            giveUp = true;
        } else if (restarts == 1) {
            restarts = 2;
            giveUp = true;
        }
        if (giveUp) {
            // Stored before the rebuild, because the new build's first cycle looks for it.
            setGivenUp(microphone);
            if (slowStart) {
                say(std::format("{} did not start (the sound server waited {:.1f} s, no IO cycle): "
                                "rebuilding with the system audio alone",
                                microphone->name, startSeconds));
            } else {
                say(std::format("no audio after 2.5 s: rebuilding without {} (attempt {})",
                                microphone->name, restarts.load()));
            }
            rebuild(false);
            return;
        }
    }
    if (restarts <= 1) {
        ++restarts;
        say(std::format("no audio after 2.5 s: rebuilding the capture (attempt {})",
                        restarts.load()));
        rebuild(true);
        return;
    }
    // Left running on purpose: if audio does arrive later, processInput() sees this flag and
    // announces it.
    build->waitingReported = true;
    say(std::format("no audio after {} rebuilds: waiting for the sound server to deliver system "
                    "audio",
                    2));
    if (onWaitingForPermission) {
        onWaitingForPermission();
    }
}

void SystemAudioCapture::rebuild(bool withMicrophone) {
    if (!withMicrophone) {
        std::lock_guard lock(lock_);
        // Forgotten for good, so that a later rebuild(true) does not bring the microphone back.
        lastMicrophone_.reset();
    }
    std::weak_ptr<Lifetime> weak = lifetime_;
    // start() blocks while streams close and open, and rebuild() is called from queue_, which has
    // to stay free for the new build's drains and checks.
    pelnor::runtime().post_blocking([weak, withMicrophone] {
        auto lifetime = weak.lock();
        if (!lifetime) {
            return;
        }
        std::shared_lock guard(lifetime->mutex);
        if (lifetime->capture) {
            lifetime->capture->runRebuild(withMicrophone);
        }
    });
}

void SystemAudioCapture::runRebuild(bool withMicrophone) {
    std::optional<AudioInputDevice> microphone;
    {
        std::lock_guard lock(lock_);
        if (withMicrophone) {
            microphone = lastMicrophone_;
        }
    }
    // A failure is logged and not retried here: a failed start sets no first-audio check.
    if (auto started = start(microphone); !started) {
        say((withMicrophone ? "rebuild failed: " : "rebuild without the microphone failed: ") +
            started.error().description);
    }
}

void SystemAudioCapture::warnIfMicrophoneSlow(std::uint64_t buildID,
                                              const AudioInputDevice& microphone) {
    {
        std::lock_guard lock(lock_);
        // The warning applies while the same build is still being started. stop() sets buildID_ to
        // 0 and a new build takes another id, so a timer left from an earlier start stays silent.
        if (!starting_ || running_ || buildID_ != buildID) {
            return;
        }
    }
    say(std::format("the device has not started after {} s: waiting for {}", 3, microphone.name));
    if (onMicrophoneSlow) {
        onMicrophoneSlow(microphone.name);
    }
}

// One link in a chain of one-second timers. stop() and each successful start advance
// watchGeneration_, which ends an older chain at its next turn.
void SystemAudioCapture::watchDevice(std::uint64_t buildID, std::uint64_t watchGeneration) {
    std::shared_ptr<Build> build;
    {
        std::lock_guard lock(lock_);
        if (watchGeneration != watchGeneration_ || !running_ || buildID_ != buildID) {
            return;
        }
        build = current_;
    }
    std::string reason;
    auto layouts = build->mixer->layouts();
    // An empty `built` gives nothing to compare with, so the layout is not judged then and the
    // ended streams are checked instead.
    if (!layouts.built.empty() && layouts.built != layouts.seen) {
        reason = "input streams " + layoutText(layouts.built) + " → " + layoutText(layouts.seen);
    } else {
        std::lock_guard inputs(build->inputsMutex);
        for (const auto& input : build->inputs) {
            if (input.ended) {
                reason = "stream of " + input.source + " ended: " + input.endReason;
                break;
            }
        }
    }
    if (reason.empty()) {
        // The chain goes on while nothing has changed. After a change it ends, so one build
        // reports at most one; restarting is left to the receiver of onConfigurationChanged.
        after(1s, false, [buildID, watchGeneration](SystemAudioCapture& capture) {
            capture.watchDevice(buildID, watchGeneration);
        });
        return;
    }
    say("the device changed under the capture (" + reason + "): it has to be rebuilt");
    if (onConfigurationChanged) {
        onConfigurationChanged(reason);
    }
}

// Returns without waiting for the streams to close; waitForTeardown() does that. Calling it with
// no build does no harm beyond setting cancelled_, which start() clears.
void SystemAudioCapture::stop() {
    std::shared_ptr<Build> build;
    {
        std::lock_guard lock(lock_);
        cancelled_ = true;
        ++watchGeneration_;
        running_ = false;
        buildID_ = 0;
        build = std::move(current_);
        current_.reset();
    }
    if (build) {
        // The job owns the build, so the plain pointers in the stream callbacks stay valid until
        // the resets below are done. Closing happens on teardown_ and not on the caller's thread.
        teardown_.post([build] {
            std::lock_guard streams(build->streamsMutex);
            build->keepAlive.reset();
            build->microphone.reset();
            build->monitor.reset();
        });
    }
}

bool SystemAudioCapture::waitForTeardown(double seconds) {
    return teardown_.flush(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds)));
}

void SystemAudioCapture::flush() {
    queue_.flush();
}

} // namespace corvela
