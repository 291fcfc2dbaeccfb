#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvela {

// The desktop's sound server as the audio capture sees it: its input sources, its default
// output, record streams and a silent playback stream. On Linux this is the PulseAudio client
// API (PulseSoundServer), which PipeWire serves on current desktops; tests use
// FakeSoundServer.
//
// Every operation may be called from any thread except a stream's own callbacks, and blocks
// until the server has answered. Failures come back as the server's Error.
class SoundServer {
public:
    // An error of the server: its code and its text.
    struct Error {
        int code = 0;
        std::string message;

        bool operator==(const Error&) const = default;
    };

    // An input source. `index` is the server's id for it and `name` its persistent name;
    // `description` is what the user sees. Monitor sources carry what an output plays.
    struct Source {
        std::uint32_t index = 0;
        std::string name;
        std::string description;
        std::uint32_t sampleRate = 0;
        std::uint32_t channels = 0;
        bool isMonitor = false;

        bool operator==(const Source&) const = default;
    };

    // An output (sink) and the monitor source that carries what it plays.
    struct Output {
        std::string name;
        std::string description;
        std::string monitorSource;

        bool operator==(const Output&) const = default;
    };

    // A record stream of 32-bit float interleaved frames at `sampleRate` with `channels`,
    // converted by the server from whatever the source has.
    struct RecordRequest {
        std::string streamName;
        std::string source;
        std::uint32_t sampleRate = 0;
        std::uint32_t channels = 0;
        // How many frames the server hands over at a time, roughly.
        std::uint32_t fragmentFrames = 0;
        // Whether the server may move the stream to another source when this one goes away;
        // otherwise the stream ends.
        bool movable = true;
        // Called on the server's thread with `frames` frames; a gap in the data comes as
        // silence. Must not call back into the server.
        std::function<void(const float* interleaved, std::size_t frames)> onFrames;
        // Called once, on the server's thread, when the open stream ends: the server went
        // away or the source did.
        std::function<void(const Error&)> onEnded;
    };

    // An open stream. Destroying it closes it; no callback runs once the destructor has
    // returned. May be destroyed on any thread but inside one of its own callbacks.
    class Stream {
    public:
        virtual ~Stream() = default;
        // Whether the stream ended (see RecordRequest::onEnded).
        [[nodiscard]] virtual bool ended() const = 0;
    };

    virtual ~SoundServer() = default;

    // Every input source, monitors included, in the server's order.
    [[nodiscard]] virtual std::expected<std::vector<Source>, Error> sources() = 0;

    // The source of that name; NoEntity when there is none.
    [[nodiscard]] virtual std::expected<Source, Error> source(const std::string& name) = 0;

    // The default input source's name; none when the server has no default.
    [[nodiscard]] virtual std::expected<std::optional<std::string>, Error> defaultSource() = 0;

    // The default output; none when there is none.
    [[nodiscard]] virtual std::expected<std::optional<Output>, Error> defaultOutput() = 0;

    // Opens a record stream and waits until it runs.
    [[nodiscard]] virtual std::expected<std::unique_ptr<Stream>, Error>
    openRecord(RecordRequest request) = 0;

    // Opens a stream that plays silence into the output `sink`, which keeps the output and
    // its monitor running.
    [[nodiscard]] virtual std::expected<std::unique_ptr<Stream>, Error>
    openSilentPlayback(const std::string& sink) = 0;

    // The error code of a missing source or output.
    static constexpr int kNoEntity = 5;
};

} // namespace corvela
