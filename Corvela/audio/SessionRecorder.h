#pragma once

#include "records/TranscriptRecord.h"
#include "runtime/Future.h"
#include "runtime/JobThread.h"
#include "runtime/LogSink.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvela {

class RecordingEncoder;

// Keeps the audio of the running session on disk. Every captured 16 kHz mono buffer is
// appended, as signed 16-bit little-endian samples, to the raw file "session.pcm", and audio
// spans tie moments of the session (seconds since its start) to positions in the recording,
// which has no paused stretches. The raw file is encoded to "session.m4a" (AAC, 16 kHz mono,
// 32 kbit/s) beside it while it grows (RecordingEncoder), so that stop() has only the last
// seconds left to encode; it hands back the m4a's path, the spans and the length. The raw
// file survives a crash; encodeLeftover() encodes it at the next launch.
//
// Every recording has a folder of its own in the recording folder, named after the session's
// start in UTC ("20270115-080000", "-2" and on when that name is taken), so that a session
// started while the previous one still encodes never touches the files of that one. The
// folders are private to the user (0700), their files too (0600).
//
// The controller owns one for the application's life. Every instance operation runs on the
// recorder's serial queue ("pelnor.session-recorder"): append() is queued and returns at
// once (the capture thread never waits for the disk); start(), forget(), discard(),
// currentSpans() and the first step of stop() wait for the queue and are called from the main
// thread. File-system errors are never reported to the caller except encoding's own.
class SessionRecorder {
public:
    using Time = std::chrono::system_clock::time_point;

    using AudioSpan = TranscriptRecord::AudioSpan;

    struct Result {
        std::filesystem::path file;
        std::vector<AudioSpan> spans;
        double seconds = 0;
    };

    // `folder` defaults to recordingFolder(); the start time is `now` until the first start.
    // `hold`, when given, runs before a stopped recording's encoding is finished (a test
    // holds the encoding back there).
    explicit SessionRecorder(pelnor::LogSink log, std::filesystem::path folder = {},
                             Time now = std::chrono::system_clock::now(),
                             std::function<void()> hold = {});
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Discards any open recording, removes the folders of earlier recordings (keeping the raw
    // file of one that was never encoded, see keptFolder()) and begins an empty one. Spared
    // are the recordings still encoding and those whose encoding ended since the previous
    // start, whose m4a the finisher may not have copied yet.
    void start(Time at);

    // Appends `samples`, captured up to `arrivedAt`; an empty buffer is not queued.
    void append(std::span<const float> samples, Time arrivedAt);

    // Cuts the recording back to the audio of session time `after`.
    void forget(Time after);

    // The spans while a recording is open.
    [[nodiscard]] std::optional<std::vector<AudioSpan>> currentSpans();

    // Closes and removes the open recording.
    void discard();

    // Closes the recording and encodes it. None when nothing was recorded or 1 s or less was
    // recorded (the raw file is removed). When the encoding failed the result's file is not
    // there yet and the raw file stays beside it (encodeLeftoverIn makes it later).
    [[nodiscard]] pelnor::Future<std::optional<Result>> stop();

    // Waits until every append queued so far is on disk and through the encoder.
    void flush();

    // $XDG_CACHE_HOME/Pelnor/recording, with "-side" after it under useSideSessionFiles().
    [[nodiscard]] static std::filesystem::path recordingFolder();
    // Where start() moves a raw file that an earlier session left unencoded:
    // "<recording folder>-unsaved" beside the recording folder, as "session-<its folder's
    // name>.pcm" ("-2" and on after it when a file of that name is there already).
    [[nodiscard]] std::filesystem::path keptFolder() const;

    // Whether a recording in the folder holds "session.pcm" or "session.m4a".
    [[nodiscard]] static bool hasLeftover(const std::filesystem::path& folder);
    // Of the latest recording in the folder, the one an interrupted session was making:
    // encodes a raw file of over 1 s that it left; else the m4a there.
    [[nodiscard]] static std::optional<std::filesystem::path>
    encodeLeftover(const std::filesystem::path& folder, const pelnor::LogSink& log);
    // The same for the recording folder `recording` itself.
    [[nodiscard]] static std::optional<std::filesystem::path>
    encodeLeftoverIn(const std::filesystem::path& recording, const pelnor::LogSink& log);

    // The latest recording of this recorder's folder, the one an interrupted session left,
    // spared by start() like a recording that is being encoded until `release` is dropped:
    // its leftover is encoded and moved away meanwhile, while the next session records.
    struct LeftoverHold {
        std::filesystem::path recording;
        std::shared_ptr<void> release;
    };
    [[nodiscard]] std::optional<LeftoverHold> holdLeftover();
    // Spares the recording folder `recording` of this recorder, a stopped one whose m4a could
    // not be kept with its record yet, until the handle is dropped (and at the next start
    // after that, like a finished encoding). Any thread.
    [[nodiscard]] std::shared_ptr<void> holdRecording(const std::filesystem::path& recording);
    static void removeFile(const std::filesystem::path& path);

    // The sample of `x` as the raw file stores it.
    [[nodiscard]] static std::int16_t toSample(float x);

private:
    struct Encodings;

    void closeHandle();
    // Closes the raw file and removes the current recording's folder with it.
    void removeRecording();
    // Moves the raw file `raw` of the recording folder `name` into keptFolder(); false when
    // it stays where it is.
    bool keepAside(const std::filesystem::path& raw, const std::string& name) const;
    void removeEarlierRecordings();
    void writeSamples(std::span<const float> samples, Time arrivedAt);
    void log(pelnor::LogLevel level, std::string_view line) const;

    pelnor::LogSink log_;
    std::filesystem::path folder_;
    std::function<void()> hold_;
    std::shared_ptr<Encodings> encodings_;

    // Touched only on queue_.
    int handle_ = -1;
    std::optional<std::filesystem::path> pcmFile_;
    // Encodes the open recording as it grows.
    std::shared_ptr<RecordingEncoder> live_;
    Time start_;
    std::int64_t samples_ = 0;
    std::vector<AudioSpan> spans_;
    std::optional<double> lastEnd_;
    bool writeFailed_ = false;
    std::vector<std::int16_t> scratch_;

    pelnor::JobThread queue_{"pelnor.session-recorder", pelnor::JobThread::OnClose::drain};
};

} // namespace corvela
