#pragma once

#include "languages/Wording.h"
#include "platform/sound/PcmBuffer.h"
#include "runtime/LogSink.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace corvela {

class AudioConverter;

// Decodes the audio of a media file (audio or video, anything FFmpeg opens) into 16 kHz mono
// float blocks of at most 8000 samples (0.5 s), streamed, never the whole file in memory.
// It keeps going where the file is damaged: packets the codec rejects are dropped and the gap
// they leave in the stream's timestamps is filled with silence (never past the file's length,
// and made block by block as it is handed out, so a damaged timestamp costs no memory); a
// read that fails reopens the file at the decoded position, and a place that fails again and
// again is stepped over with silence of growing length (0.05 s doubling up to 25.6 s) so that
// the timeline stays true;
// when nothing more can be read the pass ends early, keeping everything read so far. A
// timestamp jump longer than kLongestGap, or one that would make the jumps' silence outgrow
// both kLongestGap and the audio decoded, is no missing audio but a damaged timestamp: the
// pass ends early there, as at any place that cannot be read. A stream whose sample rate lies
// outside [kMinSampleRate, kMaxSampleRate] is refused (a header's 1 Hz would resample each
// packet into hours of samples). The counters say what it did, for the decode report.
//
// One object serves one pass over one file. Opening and reading block (they read the file),
// so they run off the main thread; one thread at a time; no locks. Only local files are read:
// FFmpeg is allowed the file protocol alone, so a playlist inside a picked file cannot reach
// the network.
class MediaDecoder {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr std::size_t kBlockSamples = 8000;
    static constexpr int kSkipSteps = 10;
    // After this many recoveries progress no longer resets the skip ladder, nor earns a plain
    // reopen: every later stop steps the ladder on, so a pass ends after at most ten more.
    static constexpr int kLadderResetLimit = 199;
    static constexpr double kEndTolerance = 0.05;
    // The whole skip ladder: more silence than the decoder ever steps over in one run.
    static constexpr double kLongestGap = 51.15;
    static constexpr int kMinSampleRate = 1000;
    static constexpr int kMaxSampleRate = 768000;

    // What a probe tells about a file.
    struct Info {
        double duration = 0; // seconds; 0 when the file gives no finite duration
        std::optional<QDateTime> created;
        bool hasAudio = false;
        bool hasVideo = false; // a picture stream other than cover art: the file is a movie
    };

    // Why a file or the rest of it cannot be decoded.
    struct Failure {
        enum class Kind { cannotRead, noAudioTrack };
        Kind kind = Kind::cannotRead;
        QString reason; // English, for the logs; empty for noAudioTrack

        static Failure cannotRead(QString reason) { return {Kind::cannotRead, std::move(reason)}; }
        static Failure noAudioTrack() { return {Kind::noAudioTrack, {}}; }

        // "无法解码这个文件 / cannot decode the file" + ": " + reason, or "这个文件里没有音轨 /
        // the file has no audio track", in the interface language.
        [[nodiscard]] Wording description() const;
        bool operator==(const Failure&) const = default;
    };

    // One block: the samples as a 16 kHz mono buffer and its start on the file's timeline.
    struct Block {
        std::shared_ptr<const PcmBuffer> buffer;
        double start = 0;
    };

    // The file's duration, creation date and streams; fails when FFmpeg cannot open the file
    // or read its streams. The creation date is the container's "creation_time" tag, else the
    // file's birth time, else none.
    [[nodiscard]] static std::expected<Info, Failure> probe(const QString& path);

    // A kind of file an import takes: its media type and the file-name extensions it goes by.
    struct ImportableType {
        QString mimeType;
        QStringList suffixes;
    };
    // The kinds of file an import takes, in the order a file picker offers them: any audio
    // ("audio/*") and any movie ("video/*"), each with the extensions FFmpeg reads of that
    // kind, then MPEG-4 movie, QuickTime movie, MPEG-4 audio, MP3, WAV and AIFF.
    [[nodiscard]] static const std::vector<ImportableType>& importableTypes();

    // Whether an import takes the file: an extension of importableTypes() in any case, or
    // content FFmpeg's own probe recognises.
    [[nodiscard]] static bool accepts(const QString& path);

    // Opens the file and the first audio stream that decodes (FFmpeg's best audio stream
    // first, then the others in file order). `log` receives the decoder's "[import] " lines on
    // the reading thread, all of them at level Info: they tell how the file was read, and the
    // import's own failure line says what went wrong. Fails with noAudioTrack, or cannotRead
    // naming the last stream tried.
    [[nodiscard]] static std::expected<std::unique_ptr<MediaDecoder>, Failure>
    open(const QString& path, pelnor::LogSink log = {});

    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // The next block; none at the end of the audio. Fails only while nothing has been
    // decoded; the decoder is then unusable.
    [[nodiscard]] std::expected<std::optional<Block>, Failure> readChunk();

    // Releases the file; readChunk() then hands out what is pending and ends.
    void cancelReading();

    // "aac 44100 Hz 2 ch" per audio stream, in the order tried.
    const QStringList& descriptions() const { return descriptions_; }
    int trackIndex() const { return trackIndex_; }
    // Start of the next block handed out, seconds.
    double position() const { return position_; }
    double duration() const { return duration_; }
    double skippedSeconds() const { return skippedSeconds_; }
    bool endedEarly() const { return endedEarly_; }
    int recoveries() const { return recoveries_; }

    // The decode report: the early end at `position`, else the skipped seconds, else empty.
    [[nodiscard]] static Wording reportText(bool endedEarly, double position,
                                            double skippedSeconds);
    [[nodiscard]] Wording reportText() const;

    // Seconds rounded to whole seconds as "%d:%02d" below an hour, "%d:%02d:%02d" from one
    // hour on; a negative value reads 0:00.
    [[nodiscard]] static QString clockText(double seconds);

private:
    struct Streams;

    MediaDecoder(QString path, pelnor::LogSink log);

    // The file opened and its streams read, or why not.
    static std::expected<std::unique_ptr<Streams>, QString> openStreams(const QString& path);
    // A reader from `from` on, of the first track from trackIndex_ on that opens; `opened` is
    // a context whose streams were just read, used for the first track tried (a fresh one is
    // opened when it is null). No default argument: it would need Streams complete here.
    std::optional<Failure> openReader(double from, std::unique_ptr<Streams> opened);
    std::optional<QString> buildReader(int streamIndex, double from,
                                       std::unique_ptr<Streams> opened);
    // Reads and decodes until samples were added, the stream ended or the read failed (the
    // reason); none when it made progress or ended.
    std::optional<QString> pull();
    void takeFrame();
    void appendSilence(double seconds);
    // Moves owed silence into pending_, at most up to one block, then what followed it.
    void fillFromSilence();
    void appendDecoded(const float* interleaved, std::size_t frames, int rate, int channels);
    std::size_t pendingCount() const { return pending_.size() - pendingFrom_; }
    // Whether a jump of `gap` seconds from decoded_ is a damaged timestamp; if so the pass
    // ends here.
    bool endsAtJump(double gap);
    std::optional<Failure> recover(const QString& reason);
    QString trackDescription() const;
    void log(const QString& line) const;

    QString path_;
    pelnor::LogSink log_;
    std::unique_ptr<Streams> streams_;
    std::vector<int> tracks_;
    QStringList descriptions_;
    int trackIndex_ = 0;
    std::unique_ptr<AudioConverter> converter_;
    // Samples ready to hand out, from pendingFrom_ on (handed-out samples are dropped from the
    // front only once they are at least half of the buffer, so that no block moves the rest);
    // then silence owed (a count, never made all at once) and the samples decoded behind it.
    // Together at most a block and a frame or two.
    std::vector<float> pending_;
    std::size_t pendingFrom_ = 0;
    std::size_t silenceOwed_ = 0;
    std::vector<float> afterSilence_;
    bool drained_ = false;
    bool inputDone_ = false;
    double position_ = 0;
    double decoded_ = 0;
    double failedAt_ = -1;
    bool retriedHere_ = false;
    int skipStep_ = 0;
    double duration_ = 0;
    int recoveries_ = 0;
    double skippedSeconds_ = 0;
    bool endedEarly_ = false;
    std::int64_t handedOut_ = 0;
};

} // namespace corvela
