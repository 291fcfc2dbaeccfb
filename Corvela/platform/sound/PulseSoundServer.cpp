#include "platform/sound/PulseSoundServer.h"

#include "runtime/EngineLibrary.h"

#include <pulse/pulseaudio.h>

#include <cstring>
#include <mutex>

namespace corvela {

namespace {

SoundServer::Error errorOf(int code) {
    return {code, pa_strerror(code)};
}

// Holds the main loop's lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) {
        pa_threaded_mainloop_lock(loop_);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

void signalLoop(void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// Runs one introspection operation to its end, the loop's lock held by the caller.
bool await(pa_threaded_mainloop* loop, pa_operation* operation) {
    if (!operation) {
        return false;
    }
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_threaded_mainloop_wait(loop);
    }
    bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

SoundServer::Source sourceOf(const pa_source_info& info) {
    return {
        .index = info.index,
        .name = info.name ? info.name : "",
        .description = info.description ? info.description : "",
        .sampleRate = info.sample_spec.rate,
        .channels = info.sample_spec.channels,
        .isMonitor = info.monitor_of_sink != PA_INVALID_INDEX,
    };
}

struct SourceQuery {
    pa_threaded_mainloop* loop;
    std::vector<SoundServer::Source> sources;
    bool failed = false;
};

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* query = static_cast<SourceQuery*>(userdata);
    if (eol < 0) {
        query->failed = true;
    } else if (info) {
        query->sources.push_back(sourceOf(*info));
    }
    if (eol != 0) {
        pa_threaded_mainloop_signal(query->loop, 0);
    }
}

struct ServerQuery {
    pa_threaded_mainloop* loop;
    std::string defaultSink;
    std::string defaultSource;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* query = static_cast<ServerQuery*>(userdata);
    if (info) {
        query->defaultSink = info->default_sink_name ? info->default_sink_name : "";
        query->defaultSource = info->default_source_name ? info->default_source_name : "";
    }
    pa_threaded_mainloop_signal(query->loop, 0);
}

struct SinkQuery {
    pa_threaded_mainloop* loop;
    std::optional<SoundServer::Output> output;
    bool failed = false;
};

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* query = static_cast<SinkQuery*>(userdata);
    if (eol < 0) {
        query->failed = true;
    } else if (info) {
        query->output = SoundServer::Output{
            .name = info->name ? info->name : "",
            .description = info->description ? info->description : "",
            .monitorSource = info->monitor_source_name ? info->monitor_source_name : "",
        };
    }
    if (eol != 0) {
        pa_threaded_mainloop_signal(query->loop, 0);
    }
}

} // namespace

// A record or playback stream. Its callbacks run on the loop's thread with the loop's lock
// held; the destructor clears them under the same lock, so none runs after it.
class PulseSoundServer::PulseStream final : public SoundServer::Stream {
public:
    PulseStream(pa_threaded_mainloop* loop, pa_stream* stream, RecordRequest request)
        : loop_(loop), stream_(stream), request_(std::move(request)) {}

    ~PulseStream() override {
        LoopLock lock(loop_);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
            pa_stream_disconnect(stream_);
        }
        pa_stream_unref(stream_);
    }

    bool ended() const override {
        LoopLock lock(loop_);
        return ended_;
    }

    // Connects and waits until the stream runs or fails; the loop's lock is held.
    std::expected<void, Error> waitReady() {
        pa_stream_set_state_callback(stream_, &PulseStream::onState, this);
        for (;;) {
            pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) {
                return {};
            }
            if (!PA_STREAM_IS_GOOD(state)) {
                return std::unexpected(errorOf(pa_context_errno(pa_stream_get_context(stream_))));
            }
            pa_threaded_mainloop_wait(loop_);
        }
    }

    void readFrom() { pa_stream_set_read_callback(stream_, &PulseStream::onRead, this); }
    void writeSilence() { pa_stream_set_write_callback(stream_, &PulseStream::onWrite, this); }

private:
    static void onState(pa_stream* stream, void* userdata) {
        auto* self = static_cast<PulseStream*>(userdata);
        pa_stream_state_t state = pa_stream_get_state(stream);
        if (self->ready_ && !PA_STREAM_IS_GOOD(state) && !self->ended_) {
            self->ended_ = true;
            if (self->request_.onEnded) {
                int code = pa_context_errno(pa_stream_get_context(stream));
                // A stream killed because its source went away leaves no error code.
                self->request_.onEnded(code != PA_OK ? errorOf(code) : errorOf(PA_ERR_KILLED));
            }
        }
        if (state == PA_STREAM_READY) {
            self->ready_ = true;
        }
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void onRead(pa_stream* stream, std::size_t, void* userdata) {
        auto* self = static_cast<PulseStream*>(userdata);
        const std::size_t frameBytes = sizeof(float) * self->request_.channels;
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
                return;
            }
            if (data) {
                self->deliver(static_cast<const float*>(data), bytes / frameBytes);
            } else {
                self->silence_.assign(bytes / sizeof(float), 0.0f);
                self->deliver(self->silence_.data(), bytes / frameBytes);
            }
            pa_stream_drop(stream);
        }
    }

    void deliver(const float* data, std::size_t frames) {
        if (frames > 0 && request_.onFrames) {
            request_.onFrames(data, frames);
        }
    }

    static void onWrite(pa_stream* stream, std::size_t bytes, void*) {
        void* data = nullptr;
        if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data) {
            return;
        }
        std::memset(data, 0, bytes);
        pa_stream_write(stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE);
    }

    pa_threaded_mainloop* loop_;
    pa_stream* stream_;
    RecordRequest request_;
    bool ready_ = false;
    bool ended_ = false;
    std::vector<float> silence_;
};

PulseSoundServer::PulseSoundServer(std::string server, std::string clientName)
    : server_(std::move(server)), clientName_(std::move(clientName)) {}

std::expected<pa_threaded_mainloop*, SoundServer::Error> PulseSoundServer::loop() {
    std::call_once(loopMade_, [this] {
        if (auto error = pelnor::EngineLibrary::open(PELNOR_PULSE_LIBRARY)) {
            unloadable_ = std::move(*error);
            return;
        }
        loop_ = pa_threaded_mainloop_new();
        pa_threaded_mainloop_set_name(loop_, "pelnor-pulse");
        pa_threaded_mainloop_start(loop_);
    });
    if (!loop_) {
        // Not the server's own error: its texts are the library's, which is missing.
        return std::unexpected(Error{PA_ERR_NOTSUPPORTED,
                                     "the sound server's client cannot be loaded: " + unloadable_});
    }
    return loop_;
}

PulseSoundServer::~PulseSoundServer() {
    if (!loop_) {
        return;
    }
    {
        LoopLock lock(loop_);
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

SoundServer::Error PulseSoundServer::contextError() const {
    return errorOf(context_ ? pa_context_errno(context_) : PA_ERR_CONNECTIONREFUSED);
}

std::expected<pa_context*, SoundServer::Error> PulseSoundServer::connected() {
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        return context_;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName_.c_str());
    if (!context_) {
        return std::unexpected(errorOf(PA_ERR_INTERNAL));
    }
    pa_context_set_state_callback(
        context_, [](pa_context*, void* loop) { signalLoop(loop); }, loop_);
    if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return std::unexpected(contextError());
    }
    for (;;) {
        pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) {
            return context_;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            return std::unexpected(contextError());
        }
        pa_threaded_mainloop_wait(loop_);
    }
}

std::expected<std::vector<SoundServer::Source>, SoundServer::Error> PulseSoundServer::sources() {
    auto loop = this->loop();
    if (!loop) {
        return std::unexpected(loop.error());
    }
    LoopLock lock(*loop);
    auto context = connected();
    if (!context) {
        return std::unexpected(context.error());
    }
    SourceQuery query{loop_, {}};
    if (!await(loop_, pa_context_get_source_info_list(*context, &onSourceInfo, &query)) ||
        query.failed) {
        return std::unexpected(contextError());
    }
    return query.sources;
}

std::expected<SoundServer::Source, SoundServer::Error>
PulseSoundServer::source(const std::string& name) {
    auto loop = this->loop();
    if (!loop) {
        return std::unexpected(loop.error());
    }
    LoopLock lock(*loop);
    auto context = connected();
    if (!context) {
        return std::unexpected(context.error());
    }
    SourceQuery query{loop_, {}};
    if (!await(loop_,
               pa_context_get_source_info_by_name(*context, name.c_str(), &onSourceInfo, &query)) ||
        query.failed || query.sources.empty()) {
        return std::unexpected(errorOf(kNoEntity));
    }
    return query.sources.front();
}

std::expected<std::optional<std::string>, SoundServer::Error> PulseSoundServer::defaultSource() {
    auto loop = this->loop();
    if (!loop) {
        return std::unexpected(loop.error());
    }
    LoopLock lock(*loop);
    auto context = connected();
    if (!context) {
        return std::unexpected(context.error());
    }
    ServerQuery query{loop_, {}, {}};
    if (!await(loop_, pa_context_get_server_info(*context, &onServerInfo, &query))) {
        return std::unexpected(contextError());
    }
    if (query.defaultSource.empty()) {
        return std::nullopt;
    }
    return query.defaultSource;
}

std::expected<std::optional<SoundServer::Output>, SoundServer::Error>
PulseSoundServer::defaultOutput() {
    auto loop = this->loop();
    if (!loop) {
        return std::unexpected(loop.error());
    }
    LoopLock lock(*loop);
    auto context = connected();
    if (!context) {
        return std::unexpected(context.error());
    }
    ServerQuery server{loop_, {}, {}};
    if (!await(loop_, pa_context_get_server_info(*context, &onServerInfo, &server))) {
        return std::unexpected(contextError());
    }
    if (server.defaultSink.empty()) {
        return std::nullopt;
    }
    SinkQuery query{loop_, std::nullopt};
    if (!await(loop_, pa_context_get_sink_info_by_name(*context, server.defaultSink.c_str(),
                                                       &onSinkInfo, &query)) ||
        query.failed) {
        return std::nullopt;
    }
    return query.output;
}

std::expected<std::unique_ptr<SoundServer::Stream>, SoundServer::Error>
PulseSoundServer::openRecord(RecordRequest request) {
    auto loop = this->loop();
    if (!loop) {
        return std::unexpected(loop.error());
    }
    LoopLock lock(*loop);
    auto context = connected();
    if (!context) {
        return std::unexpected(context.error());
    }
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, request.sampleRate,
                        static_cast<std::uint8_t>(request.channels)};
    if (!pa_sample_spec_valid(&spec)) {
        return std::unexpected(errorOf(PA_ERR_INVALID));
    }
    pa_stream* stream = pa_stream_new(*context, request.streamName.c_str(), &spec, nullptr);
    if (!stream) {
        return std::unexpected(contextError());
    }
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = request.fragmentFrames * static_cast<std::uint32_t>(pa_frame_size(&spec));
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                (request.movable ? 0 : PA_STREAM_DONT_MOVE));
    std::string device = request.source;
    auto opened = std::make_unique<PulseStream>(loop_, stream, std::move(request));
    opened->readFrom();
    if (pa_stream_connect_record(stream, device.empty() ? nullptr : device.c_str(), &attr, flags) <
        0) {
        return std::unexpected(contextError());
    }
    if (auto ready = opened->waitReady(); !ready) {
        return std::unexpected(ready.error());
    }
    return opened;
}

std::expected<std::unique_ptr<SoundServer::Stream>, SoundServer::Error>
PulseSoundServer::openSilentPlayback(const std::string& sink) {
    auto loop = this->loop();
    if (!loop) {
        return std::unexpected(loop.error());
    }
    LoopLock lock(*loop);
    auto context = connected();
    if (!context) {
        return std::unexpected(context.error());
    }
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 16'000, 1};
    pa_stream* stream = pa_stream_new(*context, "silent keep-alive", &spec, nullptr);
    if (!stream) {
        return std::unexpected(contextError());
    }
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(100'000, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    auto opened = std::make_unique<PulseStream>(loop_, stream, RecordRequest{.channels = 1});
    opened->writeSilence();
    if (pa_stream_connect_playback(stream, sink.empty() ? nullptr : sink.c_str(), &attr,
                                   PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
        return std::unexpected(contextError());
    }
    if (auto ready = opened->waitReady(); !ready) {
        return std::unexpected(ready.error());
    }
    return opened;
}

} // namespace corvela
