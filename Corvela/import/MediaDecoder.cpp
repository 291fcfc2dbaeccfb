/*
 * Reads the audio of a media file through FFmpeg and hands it out as mono blocks at kSampleRate on
 * one timeline that starts at 0. open() picks a track and builds a reader; readChunk() then pays
 * out owed silence or calls pull(), which feeds the codec and passes frames to takeFrame(), until
 * a block is full. When pull() reports an error, recover() reopens the file at the same place or
 * steps over a growing stretch. Missing audio is replaced by silence, so later samples keep their
 * time. decoded_ is how far the file was read, position_ how far it was handed out, and the first
 * runs ahead of the second.
 */
#include "import/MediaDecoder.h"

#include "audio/AudioConverter.h"
#include "hub/audio/FfmpegLibraries.h"
#include "import/Mp4EditLists.h"
#include "languages/Wording.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace corvela {

namespace {

// Seconds stepped over at successive stops without progress, each twice the one before. Going
// through all of them skips 51.15 s in total.
constexpr std::array<double, MediaDecoder::kSkipSteps> kLadder = {0.05, 0.1, 0.2, 0.4,  0.8,
                                                                  1.6,  3.2, 6.4, 12.8, 25.6};

QString avText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

QString seconds1(double value) {
    return QString::asprintf("%.1f", value);
}

// Both bounds are included. Used for the rate the codec states and again for the rate of each
// frame, which may differ.
bool audioRate(int rate) {
    return rate >= MediaDecoder::kMinSampleRate && rate <= MediaDecoder::kMaxSampleRate;
}

// Input frames resampled at a time: a frame's samples are never all resampled at once.
constexpr std::size_t kPieceFrames = 4096;

// The file protocol only, with an explicit "file:" so that a name holding ":" is never read as
// another protocol. `plainLength` receives the file's length when it opens with FFmpeg's plain
// edit-list handling: the full one holds a long MP4's packet index twice while it opens the
// file, and where the edits only drop leading samples the plain one reads the same samples
// (but counts the dropped ones in its length).
int openInput(AVFormatContext** context, const QString& path, std::optional<double>& plainLength) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    plainLength = Mp4EditLists::plainLength(path);
    if (plainLength) {
        av_dict_set(&options, "advanced_editlist", "0", 0);
    }
    // The name is encoded as the file system has it; FFmpeg gets bytes, not a QString.
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int opened = avformat_open_input(context, url.constData(), nullptr, &options);
    // FFmpeg puts the options it did not use back into the dictionary, so it is freed after a
    // failed opening and a successful one alike.
    av_dict_free(&options);
    return opened;
}

// The file's length in seconds; 0 when it gives no finite one.
double lengthSeconds(const AVFormatContext* format, std::optional<double> plainLength) {
    if (plainLength) {
        return *plainLength;
    }
    // The length is in units of AV_TIME_BASE, a millionth of a second: 90500000 gives 90.5. An
    // unknown or negative one becomes 0, which the rest of the code reads as "length not known".
    return format->duration != AV_NOPTS_VALUE && format->duration > 0
               ? static_cast<double>(format->duration) / AV_TIME_BASE
               : 0.0;
}

// Closes the input on each way out of probe(). Closing a null context does nothing, so an opening
// that failed needs no special case.
struct InputCloser {
    AVFormatContext* context = nullptr;
    ~InputCloser() { avformat_close_input(&context); }
};

// The time stamp the file begins at. It is subtracted from frame times and added to seek targets,
// so that a file whose stamps begin at 1.5 s still starts at 0 on the timeline.
double originSeconds(const AVFormatContext* format) {
    return format->start_time == AV_NOPTS_VALUE
               ? 0.0
               : static_cast<double>(format->start_time) / AV_TIME_BASE;
}

// A decoded frame as interleaved float frames; none for a format this cannot read.
std::optional<PcmBuffer> toPcm(const AVFrame* frame) {
    const int channels = frame->ch_layout.nb_channels;
    const int count = frame->nb_samples;
    if (channels <= 0 || count <= 0 || frame->sample_rate <= 0) {
        return std::nullopt;
    }
    const auto format = static_cast<AVSampleFormat>(frame->format);
    // Planar and packed variants of a format differ only in layout, so the sample type is told
    // from the packed one and the layout is kept apart.
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    if (packed != AV_SAMPLE_FMT_U8 && packed != AV_SAMPLE_FMT_S16 && packed != AV_SAMPLE_FMT_S32 &&
        packed != AV_SAMPLE_FMT_S64 && packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL) {
        return std::nullopt;
    }
    PcmBuffer pcm{.sampleRate = static_cast<double>(frame->sample_rate),
                  .channels = static_cast<std::uint32_t>(channels),
                  .samples = std::vector<float>(static_cast<std::size_t>(count) * channels)};
    for (int c = 0; c < channels; ++c) {
        // Planar audio has one buffer per channel, packed audio a single one for all.
        const std::uint8_t* base = planar ? frame->extended_data[c] : frame->extended_data[0];
        for (int i = 0; i < count; ++i) {
            // In a packed stereo frame, sample 5 of channel 1 is at 5 * 2 + 1 = 11; in a planar
            // one it is at 5 of that channel's buffer.
            const std::size_t at = planar ? i : static_cast<std::size_t>(i) * channels + c;
            float value = 0;
            switch (packed) {
            case AV_SAMPLE_FMT_U8:
                // Unsigned bytes have their zero at 128: 0 becomes -1.0, 128 becomes 0.0 and 255
                // about 0.992.
                value = (static_cast<float>(base[at]) - 128.0f) / 128.0f;
                break;
            case AV_SAMPLE_FMT_S16:
                value =
                    static_cast<float>(reinterpret_cast<const std::int16_t*>(base)[at]) / 32768.0f;
                break;
            case AV_SAMPLE_FMT_S32:
                // Divided as a double and rounded to float once, at the end.
                value = static_cast<float>(reinterpret_cast<const std::int32_t*>(base)[at] /
                                           2147483648.0);
                break;
            case AV_SAMPLE_FMT_S64:
                value = static_cast<float>(
                    static_cast<double>(reinterpret_cast<const std::int64_t*>(base)[at]) /
                    9223372036854775808.0);
                break;
            case AV_SAMPLE_FMT_FLT:
                value = reinterpret_cast<const float*>(base)[at];
                break;
            default:
                value = static_cast<float>(reinterpret_cast<const double*>(base)[at]);
                break;
            }
            pcm.samples[static_cast<std::size_t>(i) * channels + c] = value;
        }
    }
    return pcm;
}

} // namespace

// What one reader holds of FFmpeg's. buildReader() fills it step by step and may return at each of
// them; the destructor then frees what was made so far, as the free functions accept null. The
// codec goes before the format context.
struct MediaDecoder::Streams {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    double origin = 0;
    std::optional<double> plainLength;

    ~Streams() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

Wording MediaDecoder::Failure::description() const {
    if (kind == Kind::noAudioTrack) {
        return Wording::of(QStringLiteral("这个文件里没有音轨 / the file has no audio track"));
    }
    // The reason is FFmpeg's own text, shown as it stands.
    return Wording::pair(QStringLiteral("无法解码这个文件：%@"),
                         QStringLiteral("cannot decode the file: %@"), {reason});
}

// Reads only the container and stream information and decodes nothing for the caller. The input is
// its own and is closed before returning, so open() parses the file again.
std::expected<MediaDecoder::Info, MediaDecoder::Failure> MediaDecoder::probe(const QString& path) {
    if (const auto missing = pelnor::speech::FfmpegLibraries::open()) {
        return std::unexpected(Failure::cannotRead(QString::fromStdString(*missing)));
    }
    InputCloser input;
    std::optional<double> plainLength;
    const int opened = openInput(&input.context, path, plainLength);
    if (opened < 0) {
        return std::unexpected(Failure::cannotRead(avText(opened)));
    }
    const int found = avformat_find_stream_info(input.context, nullptr);
    if (found < 0) {
        return std::unexpected(Failure::cannotRead("cannot read the streams: " + avText(found)));
    }
    Info info;
    info.duration = lengthSeconds(input.context, plainLength);
    for (unsigned i = 0; i < input.context->nb_streams; ++i) {
        const AVStream* stream = input.context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            // A cover picture is stored as a video stream too, marked as an attached picture; a
            // song with one is not counted as a video.
            info.hasAudio = true;
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                   (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            info.hasVideo = true;
        }
    }
    if (const AVDictionaryEntry* tag =
            av_dict_get(input.context->metadata, "creation_time", nullptr, 0)) {
        QDateTime date = QDateTime::fromString(QString::fromUtf8(tag->value), Qt::ISODateWithMs);
        if (date.isValid()) {
            info.created = date;
        }
    }
    // Without a usable tag the file's birth time is taken. File systems that keep none give an
    // invalid time, and `created` stays empty.
    if (!info.created) {
        const QDateTime born = QFileInfo(path).birthTime();
        if (born.isValid()) {
            info.created = born;
        }
    }
    return info;
}

// The suffixes have to be in lower case, as accepts() lowers the file's own before comparing. The
// narrower types repeat suffixes that are already in the two wide ones.
const std::vector<MediaDecoder::ImportableType>& MediaDecoder::importableTypes() {
    static const std::vector<ImportableType> types{
        {"audio/*",
         {"m4a", "mp3", "wav", "aif", "aiff", "aifc", "caf", "ogg", "oga", "opus", "flac", "mka",
          "aac", "wma"}},
        {"video/*", {"mp4", "m4v", "mov", "qt", "mkv", "webm", "avi", "3gp"}},
        {"video/mp4", {"mp4", "m4v"}},
        {"video/quicktime", {"mov", "qt"}},
        {"audio/mp4", {"m4a"}},
        {"audio/mpeg", {"mp3"}},
        {"audio/x-wav", {"wav"}},
        {"audio/x-aiff", {"aif", "aiff"}},
    };
    return types;
}

// A known suffix is enough, and then the file is not even opened. For others the start of the
// content decides, so a recording without a suffix can still be accepted.
bool MediaDecoder::accepts(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (std::ranges::any_of(importableTypes(), [&](const ImportableType& type) {
            return type.suffixes.contains(suffix);
        })) {
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray head = file.read(64 * 1024);
    if (head.isEmpty()) {
        return false;
    }
    if (pelnor::speech::FfmpegLibraries::open()) {
        return false;
    }
    // Taken before the padding is added: the probe is told the real length, while FFmpeg requires
    // zeroed bytes behind it that it may read past the end.
    const int size = static_cast<int>(head.size());
    head.append(QByteArray(AVPROBE_PADDING_SIZE, '\0'));
    AVProbeData probe{};
    probe.buf = reinterpret_cast<unsigned char*>(head.data());
    probe.buf_size = size;
    int score = 0;
    // A quarter of the highest score is asked for, so a faint resemblance to some format is not
    // enough.
    return av_probe_input_format3(&probe, 1, &score) != nullptr && score >= AVPROBE_SCORE_MAX / 4;
}

MediaDecoder::MediaDecoder(QString path, pelnor::LogSink log)
    : path_(std::move(path)), log_(std::move(log)) {}

// Defined here, where Streams is complete; the header knows it only by name, and the unique_ptr
// needs its destructor.
MediaDecoder::~MediaDecoder() = default;

std::expected<std::unique_ptr<MediaDecoder>, MediaDecoder::Failure>
MediaDecoder::open(const QString& path, pelnor::LogSink log) {
    if (const auto missing = pelnor::speech::FfmpegLibraries::open()) {
        return std::unexpected(Failure::cannotRead(QString::fromStdString(*missing)));
    }
    std::unique_ptr<MediaDecoder> decoder(new MediaDecoder(path, std::move(log)));
    // The streams are read once, and the first reader reads from the same context: a second
    // parse of a long MP4's index would cost its memory twice.
    std::unique_ptr<Streams> input;
    if (auto opened = openStreams(path)) {
        input = std::move(*opened);
    } else {
        return std::unexpected(Failure::cannotRead(opened.error()));
    }
    const AVFormatContext* format = input->format;
    // FFmpeg's choice goes first and the other audio streams follow in file order. openReader()
    // moves along this list when a track cannot be opened at the start.
    const int best = av_find_best_stream(input->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best >= 0) {
        decoder->tracks_.push_back(best);
    }
    for (int i = 0; i < static_cast<int>(format->nb_streams); ++i) {
        if (i != best && format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            decoder->tracks_.push_back(i);
        }
    }
    if (decoder->tracks_.empty()) {
        return std::unexpected(Failure::noAudioTrack());
    }
    // One description for each entry of tracks_, in the same order, as trackIndex_ is used for
    // both.
    for (int index : decoder->tracks_) {
        const AVCodecParameters* codec = format->streams[index]->codecpar;
        decoder->descriptions_.append(
            codec->codec_id == AV_CODEC_ID_NONE
                ? QStringLiteral("unknown format")
                : QStringLiteral("%1 %2 Hz %3 ch")
                      .arg(QString::fromLatin1(avcodec_get_name(codec->codec_id)))
                      .arg(codec->sample_rate)
                      .arg(codec->ch_layout.nb_channels));
    }
    // Has to come before openReader(), which takes `input` over.
    decoder->duration_ = lengthSeconds(format, input->plainLength);
    if (auto failure = decoder->openReader(0, std::move(input))) {
        return std::unexpected(*failure);
    }
    return decoder;
}

// Opens the file and reads its stream information, with no codec yet. On failure the partly filled
// Streams closes what it opened.
std::expected<std::unique_ptr<MediaDecoder::Streams>, QString>
MediaDecoder::openStreams(const QString& path) {
    auto streams = std::make_unique<Streams>();
    const int opened = openInput(&streams->format, path, streams->plainLength);
    if (opened < 0) {
        return std::unexpected(avText(opened));
    }
    const int found = avformat_find_stream_info(streams->format, nullptr);
    if (found < 0) {
        return std::unexpected("cannot read the streams: " + avText(found));
    }
    return streams;
}

QString MediaDecoder::trackDescription() const {
    return trackIndex_ >= 0 && trackIndex_ < descriptions_.size() ? descriptions_[trackIndex_]
                                                                  : QString();
}

void MediaDecoder::log(const QString& line) const {
    if (log_) {
        log_(pelnor::LogLevel::Info, line.toStdString());
    }
}

// Gives nothing on success, or the failure of the last track tried. `opened` serves the first try
// only: it is moved from there, so a try on a further track finds it null and opens the file
// itself.
std::optional<MediaDecoder::Failure> MediaDecoder::openReader(double from,
                                                              std::unique_ptr<Streams> opened) {
    // The reader that stopped goes first, so that two indexes of the file are never held.
    streams_.reset();
    QString last = QStringLiteral("no audio track could be opened");
    while (trackIndex_ < static_cast<int>(tracks_.size())) {
        const std::optional<QString> failure =
            buildReader(tracks_[trackIndex_], from, std::move(opened));
        if (!failure) {
            if (trackIndex_ > 0 || from > 0) {
                log(QStringLiteral("[import] reading %1 from %2s")
                        .arg(trackDescription(), seconds1(from)));
            }
            return std::nullopt;
        }
        last = *failure + QStringLiteral(" [") + trackDescription() + QStringLiteral("]");
        log(QStringLiteral("[import] cannot open the reader: ") + last);
        // Only the opening at the start moves to another stream: later, a switch would
        // splice two different recordings into one timeline.
        if (from != 0) {
            break;
        }
        ++trackIndex_;
    }
    return Failure::cannotRead(last);
}

// Makes a reader for one stream, placed at `from` seconds of the timeline, and gives the reason
// when it cannot. The work is done on a local Streams, and streams_ is set only once every step
// has succeeded.
std::optional<QString> MediaDecoder::buildReader(int streamIndex, double from,
                                                 std::unique_ptr<Streams> opened) {
    std::unique_ptr<Streams> streams = std::move(opened);
    if (!streams) {
        auto fresh = openStreams(path_);
        if (!fresh) {
            return fresh.error();
        }
        streams = std::move(*fresh);
    }
    // The file is parsed again at each reopening and may have changed since its tracks were
    // listed.
    if (streamIndex >= static_cast<int>(streams->format->nb_streams)) {
        return QStringLiteral("the stream is gone");
    }
    AVStream* stream = streams->format->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        return QStringLiteral("no decoder for this format");
    }
    streams->codec = avcodec_alloc_context3(codec);
    if (!streams->codec) {
        return QStringLiteral("out of memory");
    }
    int made = avcodec_parameters_to_context(streams->codec, stream->codecpar);
    if (made >= 0) {
        made = avcodec_open2(streams->codec, codec, nullptr);
    }
    if (made < 0) {
        return "cannot open the decoder: " + avText(made);
    }
    // 0 is a rate the frames will tell.
    if (const int rate = streams->codec->sample_rate; rate != 0 && !audioRate(rate)) {
        return QStringLiteral("the sample rate of %1 Hz is not an audio rate").arg(rate);
    }
    streams->packet = av_packet_alloc();
    streams->frame = av_frame_alloc();
    if (!streams->packet || !streams->frame) {
        return QStringLiteral("out of memory");
    }
    streams->stream = streamIndex;
    streams->origin = originSeconds(streams->format);
    // Other streams (a movie's pictures) are never decoded, nor even handed out.
    for (unsigned i = 0; i < streams->format->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex) {
            streams->format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    if (from > 0) {
        // Back from the timeline to the stream's own units: 12.5 s in a file that begins at 1.5 s,
        // with a time base of 1/1000, gives 14000.
        const auto target = static_cast<std::int64_t>(
            std::llround((from + streams->origin) / av_q2d(stream->time_base)));
        // Searching backward lands at or before the target. Landing after it would lose audio;
        // what comes too early is cut off by takeFrame().
        const int sought =
            av_seek_frame(streams->format, streamIndex, target, AVSEEK_FLAG_BACKWARD);
        if (sought < 0) {
            return "cannot seek: " + avText(sought);
        }
    }
    streams_ = std::move(streams);
    // The next frame makes a new converter, so nothing of the old reader's state is mixed into the
    // audio after the gap.
    converter_.reset();
    inputDone_ = false;
    return std::nullopt;
}

// Goes on until one frame was taken or the end was reached, and gives nothing then; otherwise
// gives the reason for recover(). The codec is asked for a frame first and gets another packet
// only when it wants one, since one packet may hold several frames.
std::optional<QString> MediaDecoder::pull() {
    Streams& s = *streams_;
    while (true) {
        const int received = avcodec_receive_frame(s.codec, s.frame);
        if (received == 0) {
            takeFrame();
            av_frame_unref(s.frame);
            return std::nullopt;
        }
        // The shortfall tolerated is 2 % of the length, but at least 1 s: a file of 30 s may end 1
        // s short, one of 1000 s may end 20 s short. With an unknown length an early end cannot be
        // told.
        if (received == AVERROR_EOF) {
            // A cut-off file (a copy that did not finish) ends before the length its header
            // gives; the user is told, as for any early end.
            if (duration_ > 0 && duration_ - decoded_ > std::max(1.0, 0.02 * duration_)) {
                log(QStringLiteral("[import] the audio ends at %1s of %2s; keeping what was read")
                        .arg(seconds1(decoded_), seconds1(duration_)));
                endedEarly_ = true;
            }
            drained_ = true;
            return std::nullopt;
        }
        if (received != AVERROR(EAGAIN)) {
            return "cannot decode: " + avText(received);
        }
        const int read = av_read_frame(s.format, s.packet);
        if (read == AVERROR_EOF) {
            inputDone_ = true;
            // A null packet tells the codec that no more will come. It then hands out the frames
            // it still holds and ends with AVERROR_EOF, which is the end proper.
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (read < 0) {
            return "cannot read: " + avText(read);
        }
        if (s.packet->stream_index == s.stream) {
            // A packet the codec rejects is dropped; the timestamp of the next frame tells
            // how much audio it held, and takeFrame() fills that with silence.
            avcodec_send_packet(s.codec, s.packet);
        }
        // Done for packets of other streams as well, since each read fills the packet anew.
        av_packet_unref(s.packet);
    }
}

// Puts one frame on the timeline by its time stamp: a gap before it is filled with silence, an
// overlap with what was decoded is cut off. decoded_ is the time the next sample is expected at.
void MediaDecoder::takeFrame() {
    const Streams& s = *streams_;
    const AVFrame* frame = s.frame;
    std::optional<PcmBuffer> pcm = toPcm(frame);
    if (!pcm) {
        return;
    }
    const int rate = frame->sample_rate;
    // A dropped frame does not advance decoded_, so the stamp of the next good one shows the gap.
    if (!audioRate(rate)) {
        return;
    }
    const int channels = frame->ch_layout.nb_channels;
    std::size_t frames = static_cast<std::size_t>(frame->nb_samples);
    std::size_t skip = 0;
    const std::int64_t pts = frame->best_effort_timestamp;
    // A frame without a time stamp is taken to follow directly on the last one.
    if (pts != AV_NOPTS_VALUE) {
        const double at =
            static_cast<double>(pts) * av_q2d(s.format->streams[s.stream]->time_base) - s.origin;
        // Codecs that drop their priming samples start a few milliseconds late; only a gap
        // past the tolerance is audio that went missing.
        double gap = at - decoded_;
        if (gap > kEndTolerance) {
            if (endsAtJump(gap)) {
                return;
            }
            // No jump runs past the file's length, and in a file of unknown length none is
            // longer than the skip ladder's longest step.
            gap = duration_ > 0 ? std::min(gap, std::max(duration_ - decoded_, 0.0))
                                : std::min(gap, kLadder.back());
        }
        // Asked again because the limits above may have shrunk the gap: with 10 s decoded of 12 s,
        // a gap of 3 s becomes 2 s, and at the very end it becomes 0.
        if (gap > kEndTolerance) {
            log(QStringLiteral("[import] cannot decode at %1s (damaged packets): stepping over %2s")
                    .arg(seconds1(decoded_), seconds1(gap)));
            skippedSeconds_ += gap;
            appendSilence(gap);
        }
        // Audio before what was decoded already (a seek lands early; a damaged frame may
        // decode longer than it was) is dropped, so that every sample keeps its time.
        if (at < decoded_ - 0.001) {
            // A frame at 9.99 s when 10.0 s are decoded loses 0.01 s, which is 480 samples per
            // channel at 48000 Hz. The limit keeps the cut within a frame that lies wholly in the
            // past.
            skip = std::min(frames, static_cast<std::size_t>(std::llround((decoded_ - at) * rate)));
        }
    }
    if (skip == frames) {
        return;
    }
    // `skip` counts samples per channel, so the start moves by that many times the channels.
    appendDecoded(pcm->samples.data() + skip * static_cast<std::size_t>(channels), frames - skip,
                  rate, channels);
}

// Tells a believable gap from a broken time stamp. For the latter it ends the reading, and
// takeFrame() drops the frame.
bool MediaDecoder::endsAtJump(double gap) {
    // The file's length is no bound: it comes from the same timestamps. What a real file
    // holds is audio, with gaps of a few dropped packets between.
    const double audio = decoded_ - skippedSeconds_;
    // A gap passes if it is no longer than kLongestGap and all skipped time together stays within
    // the larger of kLongestGap and the audio really decoded. With 100 s decoded, 10 s of them
    // skipped, the audio counts as 90 s.
    if (gap <= kLongestGap && skippedSeconds_ + gap <= std::max(kLongestGap, audio)) {
        return false;
    }
    log(QStringLiteral("[import] the timestamps jump from %1s to %2s: the file is damaged there; "
                       "keeping what was read")
            .arg(seconds1(decoded_), seconds1(decoded_ + gap)));
    endedEarly_ = true;
    drained_ = true;
    return true;
}

// Adds samples to the output, resampled to mono at kSampleRate where needed. decoded_ grows by the
// frame's own length at its own rate, not by what the converter gives back, so rounding in the
// converter does not shift the timeline.
void MediaDecoder::appendDecoded(const float* interleaved, std::size_t frames, int rate,
                                 int channels) {
    decoded_ += static_cast<double>(frames) / rate;
    // Behind silence still owed, so that the samples keep their place on the timeline.
    std::vector<float>& into = silenceOwed_ > 0 ? afterSilence_ : pending_;
    // Already in the output format, so the samples are copied without a converter.
    if (rate == kSampleRate && channels == 1) {
        into.insert(into.end(), interleaved, interleaved + frames);
        return;
    }
    // The converter is kept from frame to frame and replaced only when rate or channels change in
    // the middle of a stream.
    if (!converter_ || converter_->inputRate() != rate ||
        converter_->inputChannels() != static_cast<std::uint32_t>(channels)) {
        converter_ = AudioConverter::make(rate, static_cast<std::uint32_t>(channels), kSampleRate);
        if (!converter_) {
            return;
        }
    }
    const auto width = static_cast<std::size_t>(channels);
    PcmBuffer piece{.sampleRate = static_cast<double>(rate),
                    .channels = static_cast<std::uint32_t>(channels),
                    .samples = {}};
    for (std::size_t from = 0; from < frames; from += kPieceFrames) {
        const std::size_t count = std::min(kPieceFrames, frames - from);
        piece.samples.assign(interleaved + from * width, interleaved + (from + count) * width);
        // The second argument is the number of output samples expected for this piece, with 64 to
        // spare, as the division rounds down.
        const std::vector<float> converted =
            converter_->convert(piece, count * kSampleRate / static_cast<std::size_t>(rate) + 64);
        into.insert(into.end(), converted.begin(), converted.end());
    }
}

void MediaDecoder::appendSilence(double seconds) {
    // Only counted: the silence is made block by block as it is handed out.
    silenceOwed_ += static_cast<std::size_t>(seconds * kSampleRate);
    // Moves on at once although the zeros are not made yet, so the next frame is compared with the
    // time after the silence.
    decoded_ += seconds;
}

// Tops pending_ up to one block with owed zeros. Only when none are owed any more does the audio
// that waited behind them follow. readChunk() calls this before it pulls again, so afterSilence_
// holds the samples of a single frame at most.
void MediaDecoder::fillFromSilence() {
    const std::size_t room = kBlockSamples - std::min(pendingCount(), kBlockSamples);
    const std::size_t zeros = std::min(silenceOwed_, room);
    pending_.insert(pending_.end(), zeros, 0.0f);
    silenceOwed_ -= zeros;
    if (silenceOwed_ == 0 && !afterSilence_.empty()) {
        pending_.insert(pending_.end(), afterSilence_.begin(), afterSilence_.end());
        afterSilence_.clear();
    }
}

// Decides what to do after the reader stopped at decoded_. Giving nothing means readChunk() goes
// on, either with a new reader or towards the end once drained_ is set. A Failure is given only
// while decoded_ is still 0; after that, what was read is kept.
std::optional<MediaDecoder::Failure> MediaDecoder::recover(const QString& reason) {
    ++recoveries_;
    // Less than the ladder's first step of audio since the last stop is no progress: a reader
    // that stops after every sliver would otherwise be reopened without end.
    const bool progressed = decoded_ >= failedAt_ + kLadder.front();
    // After progress the same place is tried again without skipping, and the ladder starts over.
    // Once recoveries_ passes kLadderResetLimit progress no longer resets it, so a file that keeps
    // stopping uses up its steps and comes to an end.
    if ((progressed && recoveries_ <= kLadderResetLimit) || !retriedHere_) {
        if (progressed) {
            skipStep_ = 0;
        }
        retriedHere_ = true;
        log(QStringLiteral("[import] reader stopped at %1s: %2; reopening")
                .arg(seconds1(decoded_), reason));
    } else {
        if (skipStep_ >= kSkipSteps) {
            if (decoded_ <= 0) {
                return Failure::cannotRead(reason + QStringLiteral(" [") + trackDescription() +
                                           QStringLiteral("]"));
            }
            log(QStringLiteral("[import] giving up at %1s of %2s: %3; keeping what was read")
                    .arg(seconds1(decoded_), seconds1(duration_), reason));
            endedEarly_ = true;
            drained_ = true;
            return std::nullopt;
        }
        // The first skip at a place is 0.05 s, the next 0.1 s, then 0.2 s. With a known length it
        // never reaches past the end of the file.
        double span = kLadder[static_cast<std::size_t>(skipStep_++)];
        if (duration_ > 0) {
            span = std::min(span, std::max(duration_ - decoded_, 0.0));
        }
        const double at = decoded_;
        skippedSeconds_ += span;
        appendSilence(span);
        log(QStringLiteral("[import] cannot decode at %1s (%2): stepping over %3s")
                .arg(seconds1(at), reason, seconds1(span)));
        // The skip reached the end of the file, so there is nothing to reopen for. This is not
        // marked as an early end; the skipped seconds are reported instead.
        if (duration_ > 0 && decoded_ >= duration_ - kEndTolerance) {
            drained_ = true;
            return std::nullopt;
        }
    }
    // Set after the skip, so that the silence just added does not count as progress at the next
    // stop.
    failedAt_ = decoded_;
    if (auto failure = openReader(decoded_, nullptr)) {
        if (decoded_ > 0) {
            log(QStringLiteral("[import] the rest from %1s cannot be opened; keeping what was read")
                    .arg(seconds1(decoded_)));
            endedEarly_ = true;
            drained_ = true;
            return std::nullopt;
        }
        return failure;
    }
    return std::nullopt;
}

// Gives the next block, an empty optional at the end, or a Failure. Blocks hold kBlockSamples
// samples, except that the last may be shorter.
std::expected<std::optional<MediaDecoder::Block>, MediaDecoder::Failure> MediaDecoder::readChunk() {
    while (pendingCount() < kBlockSamples) {
        // Owed silence comes before the drained_ test, so silence added just before the end is
        // still handed out.
        if (silenceOwed_ > 0) {
            fillFromSilence();
            continue;
        }
        if (drained_) {
            break;
        }
        // No reader is left after cancelReading(); samples already decoded still go out before the
        // end.
        if (!streams_) {
            drained_ = true;
            break;
        }
        if (std::optional<QString> reason = pull()) {
            if (std::optional<Failure> failure = recover(*reason)) {
                return std::unexpected(*failure);
            }
        }
    }
    if (pendingCount() == 0) {
        return std::optional<Block>{};
    }
    const std::size_t count = std::min(pendingCount(), kBlockSamples);
    const auto from = pending_.begin() + static_cast<long>(pendingFrom_);
    auto buffer = std::make_shared<PcmBuffer>(
        PcmBuffer{.sampleRate = kSampleRate,
                  .channels = 1,
                  .samples = std::vector<float>(from, from + static_cast<long>(count))});
    pendingFrom_ += count;
    // What is left moves only when it is no more than what was handed out since the last
    // move, so all the moving together is no more than what is handed out, however many
    // samples one frame held.
    if (pendingFrom_ * 2 >= pending_.size()) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(pendingFrom_));
        pendingFrom_ = 0;
    }
    Block block{.buffer = std::move(buffer), .start = position_};
    handedOut_ += static_cast<std::int64_t>(count);
    // Worked out from the whole count of samples each time rather than summed block by block, so
    // rounding errors do not pile up over a long file.
    position_ = static_cast<double>(handedOut_) / kSampleRate;
    return block;
}

// Frees the reader and its hold on the file. It must not run while pull() is using the streams.
void MediaDecoder::cancelReading() {
    streams_.reset();
}

QString MediaDecoder::clockText(double seconds) {
    // Rounds to whole seconds: 59.6 gives "1:00" and 3725 gives "1:02:05". Negative values and NaN
    // give "0:00".
    const long long whole = seconds > 0 ? std::llround(seconds) : 0;
    if (whole >= 3600) {
        return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    }
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

Wording MediaDecoder::reportText(bool endedEarly, double position, double skippedSeconds) {
    // An early end outranks skipped stretches: when both happened only the end is reported. With
    // neither the text is empty.
    if (endedEarly) {
        return Wording::pair(QStringLiteral("文件从 %@ 起系统无法解码，只处理了前面的部分"),
                             QStringLiteral("The system could not decode the file from %@ on; only "
                                            "the part before it was processed"),
                             {clockText(position)});
    }
    if (skippedSeconds > 0) {
        return Wording::pair(QStringLiteral("有 %@ 秒音频系统无法解码，已跳过（时间轴不受影响）"),
                             QStringLiteral("%@ s of audio could not be decoded and were skipped "
                                            "(the timeline is unaffected)"),
                             {seconds1(skippedSeconds)});
    }
    return {};
}

Wording MediaDecoder::reportText() const {
    return reportText(endedEarly_, position_, skippedSeconds_);
}

} // namespace corvela
