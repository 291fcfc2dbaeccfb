/*
 * Encodes a growing file of 16-bit mono samples at 16 kHz to AAC, and moves the result to its
 * final name once complete. The public calls on an encoder post jobs to one thread, so its state
 * needs no lock. grow() and cut() set how many samples may be read, schedule() queues pump jobs
 * that read and encode up to that limit, and finish() takes the rest, closes the container and
 * renames it. An error is kept in failed_, stops further work and is reported by finish().
 * encode() converts a complete file in one pass on the caller's thread.
 */
#include "audio/RecordingEncoder.h"

#include "hub/audio/FfmpegLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <limits>

namespace corvela {

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 16'000;
constexpr std::size_t kReadBytes = 320'000;
// The audio one background job encodes before it gives the thread back (10 s): an abandoned
// encoder waits for no more than that.
constexpr std::int64_t kChunkSamples = 160'000;

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Scales to [-1, 1): -32,768 becomes -1.0 and 16,384 becomes 0.5. The copy through memcpy avoids
// reading an int16 from an address that may not be aligned for it.
void appendSamples(std::vector<float>& to, const char* bytes, std::size_t count) {
    const std::size_t at = to.size();
    to.resize(at + count);
    for (std::size_t i = 0; i < count; ++i) {
        std::int16_t value = 0;
        std::memcpy(&value, bytes + 2 * i, 2);
        to[at + i] = static_cast<float>(value) / 32'768.0f;
    }
}

} // namespace

// The AAC encoder and MPEG-4 muxer of one encoding.
struct RecordingEncoder::Stream {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Position of the next frame in samples, which is also the unit of the codec's time base:
    // frames of 1,024 get 0, 1,024, 2,048.
    std::int64_t pts = 0;

    ~Stream() {
        // Nothing was made when FFmpeg could not be loaded, and nothing of it may be called.
        if (!format) {
            return;
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        // finish() has already closed the file on success, and avio_closep() left pb null.
        if (format->pb) {
            avio_closep(&format->pb);
        }
        avformat_free_context(format);
    }

    [[nodiscard]] std::size_t frameSize() const {
        return static_cast<std::size_t>(codec->frame_size > 0 ? codec->frame_size : 1'024);
    }

    // Writes to `file` the container that the name `named` calls for.
    std::expected<void, std::string> open(const fs::path& named, const fs::path& file) {
        if (auto missing = pelnor::speech::FfmpegLibraries::open()) {
            return std::unexpected(std::move(*missing));
        }
        // The container is picked from the extension of `named`, because a file ending in .part
        // would not tell FFmpeg which one to use.
        int status = avformat_alloc_output_context2(&format, nullptr, nullptr, named.c_str());
        if (status < 0 || !format) {
            return std::unexpected(avError(status));
        }
        const AVCodec* aac = avcodec_find_encoder_by_name("aac");
        if (!aac) {
            return std::unexpected(std::string("no AAC encoder"));
        }
        codec = avcodec_alloc_context3(aac);
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = kRate;
        codec->bit_rate = 32'000;
        codec->time_base = {1, kRate};
        av_channel_layout_default(&codec->ch_layout, 1);
        // This flag has to be set before avcodec_open2(), which then puts the codec headers into
        // extradata instead of the packets; avcodec_parameters_from_context() below copies them to
        // the stream.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) {
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if ((status = avcodec_open2(codec, aac, nullptr)) < 0) {
            return std::unexpected(avError(status));
        }
        AVStream* stream = avformat_new_stream(format, nullptr);
        if (!stream) {
            return std::unexpected(avError(AVERROR(ENOMEM)));
        }
        stream->time_base = codec->time_base;
        if ((status = avcodec_parameters_from_context(stream->codecpar, codec)) < 0) {
            return std::unexpected(avError(status));
        }
        if ((status = avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE)) < 0) {
            return std::unexpected(avError(status));
        }
        std::error_code ignored;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, ignored);
        // The muxer may replace the stream's time base here, which is why send() rescales the
        // timestamps of each packet.
        if ((status = avformat_write_header(format, nullptr)) < 0) {
            return std::unexpected(avError(status));
        }
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        return {};
    }

    // Encodes `count` samples (fewer than a whole frame only for the last one); none flushes.
    std::expected<void, std::string> send(const float* samples, int count) {
        int status = 0;
        if (samples) {
            av_frame_unref(frame);
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = codec->sample_rate;
            frame->nb_samples = count;
            av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
            if ((status = av_frame_get_buffer(frame, 0)) < 0) {
                return std::unexpected(avError(status));
            }
            std::memcpy(frame->data[0], samples, sizeof(float) * static_cast<std::size_t>(count));
            frame->pts = pts;
            pts += count;
            status = avcodec_send_frame(codec, frame);
        } else {
            status = avcodec_send_frame(codec, nullptr);
        }
        if (status < 0) {
            return std::unexpected(avError(status));
        }
        for (;;) {
            status = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input, AVERROR_EOF that a flush is complete;
            // both end the drain normally. Taking every ready packet here leaves the encoder able
            // to accept the next frame.
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
                return {};
            }
            if (status < 0) {
                return std::unexpected(avError(status));
            }
            av_packet_rescale_ts(packet, codec->time_base, format->streams[0]->time_base);
            packet->stream_index = 0;
            // Takes over the packet's reference, so the packet is blank for the next round.
            if ((status = av_interleaved_write_frame(format, packet)) < 0) {
                return std::unexpected(avError(status));
            }
        }
    }

    // Sends the whole frames at the front of `waiting` and keeps the rest there.
    std::expected<void, std::string> sendFrames(std::vector<float>& waiting) {
        // With 2,500 samples waiting and frames of 1,024, two frames go out and 452 samples stay.
        // The erase comes after the loop, so the rest is moved only once.
        const std::size_t size = frameSize();
        std::size_t used = 0;
        while (waiting.size() - used >= size) {
            if (auto sent = send(waiting.data() + used, static_cast<int>(size)); !sent) {
                return sent;
            }
            used += size;
        }
        waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(used));
        return {};
    }

    // Sends the last, partial frame in `waiting`, flushes the encoder and closes the file.
    std::expected<void, std::string> finish(std::vector<float>& waiting) {
        // The order matters: a short frame is accepted only as the last one, the flush brings out
        // the delayed packets, and the trailer needs all of them written.
        if (!waiting.empty()) {
            if (auto sent = send(waiting.data(), static_cast<int>(waiting.size())); !sent) {
                return sent;
            }
            waiting.clear();
        }
        if (auto flushed = send(nullptr, 0); !flushed) {
            return flushed;
        }
        if (int status = av_write_trailer(format); status < 0) {
            return std::unexpected(avError(status));
        }
        if (int status = avio_closep(&format->pb); status < 0) {
            return std::unexpected(avError(status));
        }
        return {};
    }
};

RecordingEncoder::RecordingEncoder(fs::path pcm, fs::path target)
    : pcm_(std::move(pcm)), target_(std::move(target)),
      thread_("pelnor.rec-encode", pelnor::JobThread::OnClose::drop,
              pelnor::JobThread::Priority::background) {
    thread_.post([this] { restart(); });
}

RecordingEncoder::~RecordingEncoder() {
    // The cleanup is a job so that it cannot run beside a pump; a pump queued after it finds no
    // stream. After a successful finish() the part file has been renamed and there is nothing to
    // remove.
    thread_.post([this] {
        stream_.reset();
        if (handle_ >= 0) {
            ::close(handle_);
            handle_ = -1;
        }
        removeQuietly(partFile());
    });
    thread_.flush();
}

fs::path RecordingEncoder::partFile() const {
    // Appends to the name rather than adding a path component: rec.m4a gives rec.m4a.part, in the
    // same directory as the target that finish() renames it to.
    return fs::path(target_) += ".part";
}

void RecordingEncoder::fail(std::string error) {
    failed_ = std::move(error);
    stream_.reset();
    removeQuietly(partFile());
}

bool RecordingEncoder::restart() {
    stream_.reset();
    sent_ = 0;
    waiting_.clear();
    // The handle survives a restart; pread() gets its offset from sent_ and waiting_, so there is
    // nothing to rewind.
    if (handle_ < 0) {
        handle_ = ::open(pcm_.c_str(), O_RDONLY | O_CLOEXEC);
        if (handle_ < 0) {
            fail(std::strerror(errno));
            return false;
        }
    }
    removeQuietly(partFile());
    auto stream = std::make_unique<Stream>();
    if (auto opened = stream->open(target_, partFile()); !opened) {
        fail(opened.error());
        return false;
    }
    stream_ = std::move(stream);
    return true;
}

// Encodes up to maxSamples more and returns whether audio below limit_ is left. With 400,000
// samples allowed and 160,000 per call, the calls stop at 160,000, 320,000 and 400,000, and the
// third returns false.
bool RecordingEncoder::pump(std::int64_t maxSamples) {
    // No stream: the encoding failed, was finished or is being abandoned.
    if (!stream_) {
        return false;
    }
    std::int64_t read = sent_ + static_cast<std::int64_t>(waiting_.size());
    // Capping maxSamples at limit_ keeps the sum from overflowing when finish() passes a huge
    // number.
    const std::int64_t until = std::min(limit_, read + std::min(maxSamples, limit_));
    while (read < until) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(until - read, static_cast<std::int64_t>(kReadBytes / 2)));
        bytes_.resize(want * 2);
        const ssize_t got = ::pread(handle_, bytes_.data(), want * 2, static_cast<off_t>(read * 2));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            fail(std::strerror(errno));
            return false;
        }
        const auto count = static_cast<std::size_t>(got) / 2;
        appendSamples(waiting_, bytes_.data(), count);
        // sendFrames() shortens waiting_, so the samples sent are the total before minus what is
        // left: 2,500 read and 452 left make 2,048.
        const std::int64_t before = sent_ + static_cast<std::int64_t>(waiting_.size());
        if (auto sent = stream_->sendFrames(waiting_); !sent) {
            fail(sent.error());
            return false;
        }
        sent_ = before - static_cast<std::int64_t>(waiting_.size());
        read += static_cast<std::int64_t>(count);
        if (count < want) {
            // Shorter than written: the file is being cut, and the cut follows.
            return false;
        }
    }
    return read < limit_;
}

void RecordingEncoder::schedule() {
    if (scheduled_ || !stream_) {
        return;
    }
    scheduled_ = true;
    thread_.post([this] {
        // Cleared first, or the schedule() below would return without posting. One chunk per job
        // lets a cut or the destructor's cleanup run in between.
        scheduled_ = false;
        if (pump(kChunkSamples)) {
            schedule();
        }
    });
}

void RecordingEncoder::grow(std::int64_t samples) {
    thread_.post([this, samples] {
        // A total from the start of the file, not an increment.
        limit_ = samples;
        schedule();
    });
}

void RecordingEncoder::cut(std::int64_t samples) {
    thread_.post([this, samples] {
        if (failed_) {
            return;
        }
        // With 2,048 samples sent and 452 waiting, a cut to 2,200 trims waiting_ to 152, while a
        // cut to 1,000 starts over from the first sample.
        if (sent_ > samples) {
            // Encoded audio cannot be taken back out of the stream.
            if (!restart()) {
                return;
            }
        } else {
            waiting_.resize(std::min(waiting_.size(), static_cast<std::size_t>(samples - sent_)));
        }
        limit_ = samples;
        schedule();
    });
}

void RecordingEncoder::flush() {
    // A pump job may post a successor, so one round is not always enough; the loop probes until no
    // pump is queued or the encoding has failed.
    for (;;) {
        std::promise<bool> idle;
        thread_.post([&] { idle.set_value(!scheduled_ || failed_.has_value()); });
        if (idle.get_future().get()) {
            return;
        }
    }
}

std::expected<void, std::string> RecordingEncoder::finish() {
    std::promise<std::expected<void, std::string>> done;
    thread_.post([&] {
        // Normally one call reaches limit_; a short read ends it too, and the check below turns
        // that into an error.
        while (!failed_ && pump(std::numeric_limits<std::int64_t>::max() / 2)) {
        }
        const std::int64_t read = sent_ + static_cast<std::int64_t>(waiting_.size());
        if (!failed_ && read < limit_) {
            fail("the raw audio is shorter than recorded");
        }
        if (!failed_) {
            if (auto finished = stream_->finish(waiting_); !finished) {
                fail(finished.error());
            }
        }
        if (!failed_) {
            stream_.reset();
            // The target name appears only with the complete file, replacing an older one in one
            // step.
            if (std::rename(partFile().c_str(), target_.c_str()) != 0) {
                fail(std::strerror(errno));
            }
        }
        done.set_value(failed_ ? std::expected<void, std::string>(std::unexpected(*failed_))
                               : std::expected<void, std::string>());
    });
    return done.get_future().get();
}

std::expected<void, std::string> RecordingEncoder::encode(const fs::path& pcm,
                                                          const fs::path& m4a) {
    removeQuietly(m4a);
    Stream stream;
    if (auto opened = stream.open(m4a, m4a); !opened) {
        return opened;
    }
    int fd = ::open(pcm.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    struct Closer {
        int fd;
        // Closes the file on each return below.
        ~Closer() { ::close(fd); }
    } closer{fd};

    std::vector<char> chunk(kReadBytes);
    std::vector<float> waiting;
    for (;;) {
        ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
        // 0 is the end of the file, and 1 is half a sample, which is dropped.
        if (got <= 1) {
            break;
        }
        appendSamples(waiting, chunk.data(), static_cast<std::size_t>(got) / 2);
        if (auto sent = stream.sendFrames(waiting); !sent) {
            return sent;
        }
    }
    return stream.finish(waiting);
}

} // namespace corvela
