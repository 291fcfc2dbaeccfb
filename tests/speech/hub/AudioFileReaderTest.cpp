#include "hub/audio/AudioFileReader.h"

#include "TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace pelnor::speech {
namespace {

// One stretch of an MPEG audio stream: a 440 Hz tone of the given amplitude per channel.
struct Stretch {
    int channels;
    int rate;
    double seconds;
    float left;
    float right = 0;
};

// The frames of an MPEG audio layer II stream, one after the other as an .mp2 file holds
// them; each frame header carries its own channel mode and rate, so a stream may change
// them between frames.
std::string mpegAudio(const Stretch& stretch) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    EXPECT_NE(codec, nullptr);
    if (!codec) {
        return {};
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_fmt = AV_SAMPLE_FMT_S16;
    context->sample_rate = stretch.rate;
    context->bit_rate = 64'000 * stretch.channels;
    av_channel_layout_default(&context->ch_layout, stretch.channels);
    EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::string stream;
    auto receive = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            stream.append(reinterpret_cast<const char*>(packet->data),
                          static_cast<std::size_t>(packet->size));
            av_packet_unref(packet);
        }
    };
    const auto total = static_cast<std::int64_t>(stretch.seconds * stretch.rate);
    for (std::int64_t at = 0; at < total; at += context->frame_size) {
        av_frame_unref(frame);
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = stretch.rate;
        frame->nb_samples = context->frame_size;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        av_frame_get_buffer(frame, 0);
        auto* samples = reinterpret_cast<std::int16_t*>(frame->data[0]);
        for (int i = 0; i < context->frame_size; ++i) {
            const double tone =
                std::sin(2 * std::numbers::pi * 440 * static_cast<double>(at + i) / stretch.rate);
            for (int c = 0; c < stretch.channels; ++c) {
                const float amplitude = c == 0 ? stretch.left : stretch.right;
                samples[i * stretch.channels + c] =
                    static_cast<std::int16_t>(std::lround(tone * amplitude * 32'767));
            }
        }
        avcodec_send_frame(context, frame);
        receive();
    }
    avcodec_send_frame(context, nullptr);
    receive();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return stream;
}

double rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += samples[i] * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// A stream whose layout or rate changes after six seconds, past what opening it probes (five
// seconds at most): every frame is converted to the format of the start, with nothing lost
// of either part.
TEST(AudioFileReader, ConvertsFramesWhoseLayoutOrRateChangesToTheStartsFormat) {
    struct Case {
        const char* name;
        Stretch first;
        Stretch then;
        int channels;
    };
    const Case cases[] = {
        {"stereo, then mono", {2, 48'000, 6, 0.5f, 0.5f}, {1, 48'000, 1, 0.5f}, 2},
        // The second part's sound is on its right channel only: a converter kept for one
        // channel takes the left one and loses it.
        {"mono, then stereo", {1, 48'000, 6, 0.5f}, {2, 48'000, 1, 0, 0.5f}, 1},
        {"48 kHz, then 32 kHz", {1, 48'000, 6, 0.5f}, {1, 32'000, 1, 0.5f}, 1},
    };
    pelnor::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write("changing.mp2", mpegAudio(c.first) + mpegAudio(c.then));
        AudioFileReader reader(file);
        ASSERT_EQ(reader.processingFormat().channels, c.channels);
        ASSERT_EQ(reader.processingFormat().sampleRate, 48'000);
        std::vector<std::vector<float>> audio(static_cast<std::size_t>(c.channels));
        for (;;) {
            PcmBuffer block = reader.read(4'096);
            if (block.frameLength == 0) {
                break;
            }
            for (int channel = 0; channel < c.channels; ++channel) {
                const float* plane = block.floatChannelData(channel);
                audio[static_cast<std::size_t>(channel)].insert(
                    audio[static_cast<std::size_t>(channel)].end(), plane,
                    plane + block.frameLength);
            }
        }
        // Seven seconds at the start's rate, give or take the coder's delay and the frames a
        // decoder skips where the stream changes.
        const std::size_t frames = audio[0].size();
        EXPECT_NEAR(static_cast<double>(frames), 336'000.0, 8'000.0);
        EXPECT_EQ(reader.framePosition(), static_cast<std::int64_t>(frames));
        ASSERT_GT(frames, 60'000u);
        // The tone is there in every channel, in both parts.
        for (const auto& channel : audio) {
            EXPECT_GT(rms(channel, 10'000, 40'000), 0.15);
            EXPECT_GT(rms(channel, frames - 30'000, frames - 5'000), 0.15);
        }
    }
}

} // namespace
} // namespace pelnor::speech
