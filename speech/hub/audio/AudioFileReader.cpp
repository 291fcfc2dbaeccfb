/*
 * Decodes the best audio stream of a file with FFmpeg and hands it out as planar float frames in
 * one fixed format. The constructor opens the file, the codec and a converter; read then pulls
 * packets through the codec and the converter into one queue per channel, and takes its frames
 * from the front of those queues. The queues and the end flags carry over between reads, without
 * any locking, so calls must not overlap.
 */
#include "hub/audio/AudioFileReader.h"

#include "hub/audio/FfmpegLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <deque>
#include <vector>

namespace pelnor::speech {

namespace {

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

struct AudioFileReader::Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* planar = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    // The processing format: the layout and rate of the stream as first probed.
    AVChannelLayout layout{};
    int channels = 0;
    int rate = 0;
    // What the converter takes in: a stream may change its layout or rate between frames.
    AVChannelLayout inLayout{};
    AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
    int inRate = 0;
    // Set when the file has no more packets, though the codec may still hold frames; drained
    // follows once the converter's rest is queued too.
    bool inputDone = false;
    bool drained = false;
    // Decoded planar samples waiting to be read, one queue per channel.
    std::vector<std::deque<float>> pending;

    // Also runs for a half-built decoder when the reader's constructor throws; these FFmpeg calls
    // accept pointers that are still null.
    ~Decoder() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&planar);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&layout);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Sets the converter up from `from`, `sampleFormat` and `sampleRate` to the processing
    // format, first passing on what the one before still holds.
    void convertFrom(const AVChannelLayout& from, AVSampleFormat sampleFormat, int sampleRate) {
        // The old converter must be emptied before it is freed, or the samples it holds would be
        // missing at the point where the format changes.
        if (planar) {
            convert(nullptr, 0);
            swr_free(&planar);
        }
        av_channel_layout_uninit(&inLayout);
        if (av_channel_layout_copy(&inLayout, &from) < 0 ||
            swr_alloc_set_opts2(&planar, &layout, AV_SAMPLE_FMT_FLTP, rate, &inLayout, sampleFormat,
                                sampleRate, 0, nullptr) < 0 ||
            swr_init(planar) < 0) {
            throw Error("cannot convert decoded audio");
        }
        // Noted only after the converter is ready, because queue compares each frame with these
        // values to decide whether to rebuild it.
        inFormat = sampleFormat;
        inRate = sampleRate;
    }

    // Converts `count` samples of `input` (none: what the converter holds) and queues them.
    void convert(const uint8_t** input, int count) {
        // An upper bound that includes samples held from earlier calls. The planes are sized by
        // it, and only the part actually produced is queued.
        const int room = swr_get_out_samples(planar, count);
        if (room <= 0) {
            return;
        }
        std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels),
                                               std::vector<float>(static_cast<std::size_t>(room)));
        std::vector<uint8_t*> out(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            out[c] = reinterpret_cast<uint8_t*>(planes[c].data());
        }
        int produced = swr_convert(planar, out.data(), room, input, count);
        if (produced < 0) {
            throw Error("cannot convert decoded audio: " + ffmpegError(produced));
        }
        // Every queue grows by the same number of samples, which lets read judge all channels by
        // queue 0.
        for (int c = 0; c < channels; ++c) {
            pending[c].insert(pending[c].end(), planes[c].begin(), planes[c].begin() + produced);
        }
    }

    // Converts a decoded frame to the processing format and queues it.
    void queue(const AVFrame* decoded) {
        if (av_channel_layout_compare(&decoded->ch_layout, &inLayout) != 0 ||
            decoded->format != inFormat || decoded->sample_rate != inRate) {
            convertFrom(decoded->ch_layout, static_cast<AVSampleFormat>(decoded->format),
                        decoded->sample_rate);
        }
        // extended_data has a pointer for each plane even when there are more planes than the
        // fixed data array can hold.
        convert(const_cast<const uint8_t**>(decoded->extended_data), decoded->nb_samples);
    }

    // The stream ended: what a resampling converter still holds is the end of the audio.
    void finish() {
        convert(nullptr, 0);
        drained = true;
    }

    // Decodes until at least one frame is queued or the stream ends.
    void decodeMore() {
        while (!drained) {
            // Frames are asked for first, and a packet is fed only when the codec wants more
            // input, so one packet that yields several frames is used up over several calls.
            int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                queue(frame);
                av_frame_unref(frame);
                return;
            }
            if (received == AVERROR_EOF) {
                finish();
                return;
            }
            if (received != AVERROR(EAGAIN)) {
                throw Error("cannot decode audio: " + ffmpegError(received));
            }
            // The codec asks for input but the file has none left, so this also counts as the end.
            if (inputDone) {
                finish();
                return;
            }
            int read = av_read_frame(format, packet);
            if (read == AVERROR_EOF) {
                inputDone = true;
                // A null packet tells the codec that the input is over; it then gives up its
                // delayed frames before reporting the end.
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (read < 0) {
                throw Error("cannot read audio: " + ffmpegError(read));
            }
            if (packet->stream_index == stream) {
                int sent = avcodec_send_packet(codec, packet);
                // A packet with invalid data is skipped and decoding goes on with the next one;
                // other failures are thrown.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet);
                    throw Error("cannot decode audio: " + ffmpegError(sent));
                }
            }
            av_packet_unref(packet);
        }
    }
};

AudioFileReader::AudioFileReader(const std::filesystem::path& file) {
    // Before the decoder: its cleanup calls FFmpeg.
    if (const auto missing = FfmpegLibraries::open()) {
        throw Error("FFmpeg cannot be loaded: " + *missing);
    }
    decoder_ = std::make_unique<Decoder>();
    Decoder& d = *decoder_;
    int opened = avformat_open_input(&d.format, file.c_str(), nullptr, nullptr);
    if (opened < 0) {
        throw Error("cannot open " + file.string() + ": " + ffmpegError(opened));
    }
    if (avformat_find_stream_info(d.format, nullptr) < 0) {
        throw Error("cannot read the streams of " + file.string());
    }
    const AVCodec* codec = nullptr;
    d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (d.stream < 0 || !codec) {
        throw Error("no audio in " + file.string());
    }
    AVStream* stream = d.format->streams[d.stream];
    d.codec = avcodec_alloc_context3(codec);
    if (!d.codec || avcodec_parameters_to_context(d.codec, stream->codecpar) < 0 ||
        avcodec_open2(d.codec, codec, nullptr) < 0) {
        throw Error("cannot decode the audio of " + file.string());
    }
    d.channels = d.codec->ch_layout.nb_channels;
    d.rate = d.codec->sample_rate;
    if (d.channels < 1 || d.rate < 1 ||
        av_channel_layout_copy(&d.layout, &d.codec->ch_layout) < 0) {
        throw Error("no usable audio format in " + file.string());
    }
    try {
        // There is no earlier converter to empty yet, so nothing touches the queues, which get
        // their size only further down.
        d.convertFrom(d.codec->ch_layout, d.codec->sample_fmt, d.rate);
    } catch (const Error&) {
        throw Error("cannot convert the audio of " + file.string());
    }
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    d.pending.resize(static_cast<std::size_t>(d.channels));
    format_ = AudioFormat{static_cast<double>(d.rate), d.channels, SampleFormat::float32, false};
    // The stream's own duration is preferred, the container's being the fallback. Both become
    // frames: 90,000 units of 1/90,000 s at 48,000 Hz are 48,000 frames, and a container duration
    // of 2,500,000 microseconds is 120,000.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        length_ =
            av_rescale_q(stream->duration, stream->time_base, AVRational{1, d.codec->sample_rate});
    } else if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0) {
        length_ = av_rescale(d.format->duration, d.codec->sample_rate, AV_TIME_BASE);
    }
}

AudioFileReader::~AudioFileReader() = default;

PcmBuffer AudioFileReader::read(std::int64_t frames) {
    Decoder& d = *decoder_;
    // Whole decoded frames are queued, so there may be more than was asked for: a request for
    // 4,096 met by frames of 1,152 queues 4,608 and leaves 512 for the next read. Fewer frames
    // than asked for, or none, mean the stream has ended.
    while (static_cast<std::int64_t>(d.pending[0].size()) < frames && !d.drained) {
        d.decodeMore();
    }
    std::int64_t available =
        std::min<std::int64_t>(frames, static_cast<std::int64_t>(d.pending[0].size()));
    PcmBuffer buffer = PcmBuffer::allocate(format_, available);
    for (int c = 0; c < d.channels; ++c) {
        float* plane = buffer.floatChannelData(c);
        std::copy_n(d.pending[c].begin(), available, plane);
        d.pending[c].erase(d.pending[c].begin(), d.pending[c].begin() + available);
    }
    // Reached only on success, so after a throw the position still tells how many frames were
    // handed out, which convertStream uses to judge a failure near the end.
    position_ += available;
    return buffer;
}

} // namespace pelnor::speech
