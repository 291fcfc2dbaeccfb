#include "audio/SessionRecorder.h"

#include "audio/RecordingEncoder.h"

#include "CapturedLog.h"
#include "ChildProcess.h"

#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <map>
#include <numbers>

namespace corvela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Span = SessionRecorder::AudioSpan;
using Time = SessionRecorder::Time;

const Time T0 = Time(std::chrono::seconds(1'800'000'000));

struct Decoded {
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    std::int64_t samples = 0;
    std::vector<float> audio;
};

// Decodes an audio file the way a player would.
Decoded decode(const fs::path& file) {
    Decoded out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) {
        return out;
    }
    avformat_find_stream_info(format, nullptr);
    int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodecParameters* parameters = format->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    out.codec = codec->name;
    out.sampleRate = parameters->sample_rate;
    out.channels = parameters->ch_layout.nb_channels;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, parameters);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            out.samples += frame->nb_samples;
            const auto* data = reinterpret_cast<const float*>(frame->data[0]);
            out.audio.insert(out.audio.end(), data, data + frame->nb_samples);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(context, packet);
            drain();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return out;
}

class SessionRecorderTest : public ::testing::Test {
protected:
    // Appends `seconds` of a 440 Hz tone in 0.1 s buffers arriving on time from `from`.
    void record(double seconds, Time from, double startSeconds = 0) {
        record(recorder_, seconds, from, startSeconds);
    }
    static void record(SessionRecorder& recorder, double seconds, Time from,
                       double startSeconds = 0) {
        const int buffers = static_cast<int>(seconds * 10 + 0.5);
        for (int b = 0; b < buffers; ++b) {
            std::vector<float> samples(1'600);
            for (int i = 0; i < 1'600; ++i) {
                samples[static_cast<std::size_t>(i)] =
                    static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 *
                                                      (startSeconds + b * 0.1 + i / 16e3)));
            }
            recorder.append(samples, from + (b + 1) * 100ms);
        }
    }

    std::optional<SessionRecorder::Result> stop() { return recorder_.stop().get().value(); }

    QTemporaryDir temp_;
    fs::path folder_ = fs::path(temp_.path().toStdString()) / "Pelnor" / "recording";
    // The folder of a recording that starts at T0.
    fs::path recording_ = folder_ / "20270115-080000";
    test::CapturedLog log_;
    SessionRecorder recorder_{log_.function(), folder_, T0};
};

TEST_F(SessionRecorderTest, EncodesTheRecordingToAPrivateM4a) {
    recorder_.start(T0);
    EXPECT_EQ(log_.all(), std::vector<std::string>{"I [rec] recording"});
    record(10, T0);
    auto result = stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->file, recording_ / "session.m4a");
    EXPECT_DOUBLE_EQ(result->seconds, 10.0);
    EXPECT_EQ(result->spans, (std::vector<Span>{{0, 0}}));
    EXPECT_FALSE(fs::exists(recording_ / "session.pcm"));
    EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(recording_).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(result->file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(log_.matching("encoded in").size(), 1u);
    EXPECT_EQ(log_.matching("encoded in")[0].rfind("I [rec] 10 s of audio encoded in ", 0), 0u);

    Decoded decoded = decode(result->file);
    EXPECT_EQ(decoded.codec, "aac");
    EXPECT_EQ(decoded.sampleRate, 16'000);
    EXPECT_EQ(decoded.channels, 1);
    EXPECT_NEAR(static_cast<double>(decoded.samples), 160'000.0, 1'024.0);
    // The tone survives: its energy in the middle of the file is that of a 0.5 sine.
    double energy = 0;
    for (std::size_t i = 70'000; i < 90'000 && i < decoded.audio.size(); ++i) {
        energy += decoded.audio[i] * decoded.audio[i];
    }
    EXPECT_NEAR(energy / 20'000, 0.125, 0.02);
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The recording is encoded while it grows; the m4a is byte for byte the one the whole raw
// file makes at once, through cuts that land in audio already encoded (the encoding starts
// over) or still on its way, and buffers that split the encoder's frames anywhere.
TEST_F(SessionRecorderTest, TheRecordingEncodedAsItGrowsIsTheOneEncodedAtOnce) {
    for (bool settled : {true, false}) {
        SCOPED_TRACE(settled ? "cuts after the encoder caught up" : "cuts while it runs");
        const Time start = settled ? T0 : T0 + 1h;
        const fs::path recording = folder_ / (settled ? "20270115-080000" : "20270115-090000");
        recorder_.start(start);
        std::vector<std::int16_t> expected;
        double sent = 0;
        unsigned noise = 12'345;
        auto append = [&](double seconds) {
            for (int n = static_cast<int>(seconds * 16'000); n > 0; n -= 1'237) {
                std::vector<float> samples(static_cast<std::size_t>(std::min(n, 1'237)));
                for (float& x : samples) {
                    noise = noise * 1'103'515'245u + 12'345u;
                    x = static_cast<float>(noise >> 8) / 16'777'216.0f - 0.5f;
                    expected.push_back(SessionRecorder::toSample(x));
                }
                sent += static_cast<double>(samples.size()) / 16e3;
                recorder_.append(samples,
                                 start + std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::duration<double>(sent)));
            }
            if (settled) {
                recorder_.flush();
            }
        };
        auto forget = [&](std::chrono::milliseconds after) {
            recorder_.forget(start + after);
            expected.resize(fs::file_size(recording / "session.pcm") / 2);
            sent = static_cast<double>(after.count()) / 1e3;
        };
        append(5);
        forget(2'000ms);
        append(3);
        // Within the last frame's samples, which the encoder holds until the frame fills.
        forget(4'995ms);
        append(1.5);
        auto result = stop();
        ASSERT_TRUE(result);
        EXPECT_NEAR(static_cast<double>(expected.size()), 103'920.0, 2.0);
        EXPECT_EQ(result->file, recording / "session.m4a");
        EXPECT_FALSE(fs::exists(recording / "session.m4a.part"));

        const fs::path pcm = temp_.filePath("expected.pcm").toStdString();
        std::ofstream(pcm, std::ios::binary)
            .write(reinterpret_cast<const char*>(expected.data()),
                   static_cast<std::streamsize>(expected.size() * 2));
        const fs::path m4a = temp_.filePath("expected.m4a").toStdString();
        ASSERT_TRUE(RecordingEncoder::encode(pcm, m4a));
        const std::string encoded = contents(result->file);
        EXPECT_GT(encoded.size(), 10'000u);
        EXPECT_TRUE(encoded == contents(m4a))
            << encoded.size() << " against " << fs::file_size(m4a);
        EXPECT_TRUE(log_.matching("encoding during the session failed").empty());
    }
}

// A recording dropped before its end leaves no part of its encoding behind; a recorder that
// goes away mid-session leaves the raw file whole for the next launch.
TEST_F(SessionRecorderTest, AnAbandonedEncodingLeavesOnlyTheRawFile) {
    recorder_.start(T0);
    record(3, T0);
    recorder_.flush();
    EXPECT_TRUE(fs::exists(recording_ / "session.m4a.part"));
    recorder_.discard();
    EXPECT_FALSE(fs::exists(recording_));

    {
        SessionRecorder recorder(log_.function(), folder_, T0);
        recorder.start(T0 + 1h);
        record(recorder, 3, T0 + 1h);
        recorder.flush();
    }
    const fs::path left = folder_ / "20270115-090000";
    EXPECT_EQ(fs::file_size(left / "session.pcm"), 96'000u);
    EXPECT_FALSE(fs::exists(left / "session.m4a.part"));
    EXPECT_FALSE(fs::exists(left / "session.m4a"));
}

TEST_F(SessionRecorderTest, OneSecondOrLessYieldsNothing) {
    recorder_.start(T0);
    recorder_.append(std::vector<float>(16'000, 0.1f), T0 + 1s);
    EXPECT_FALSE(stop());
    EXPECT_FALSE(fs::exists(recording_));

    recorder_.start(T0);
    recorder_.append(std::vector<float>(16'001, 0.1f), T0 + 1s);
    auto result = stop();
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->seconds, 1.0000625);

    // An idle recorder: no result, no file touched.
    EXPECT_FALSE(stop());
    EXPECT_TRUE(fs::exists(recording_ / "session.m4a"));
    EXPECT_FALSE(recorder_.currentSpans());
}

void expectSpans(const std::optional<std::vector<Span>>& spans, const std::vector<Span>& expected) {
    ASSERT_TRUE(spans);
    ASSERT_EQ(spans->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR((*spans)[i].t, expected[i].t, 1e-9) << i;
        EXPECT_NEAR((*spans)[i].at, expected[i].at, 1e-9) << i;
    }
}

TEST_F(SessionRecorderTest, SpansBridgePausesAndCuts) {
    recorder_.start(T0);
    expectSpans(recorder_.currentSpans(), {});
    record(2, T0);
    // A pause of 0.4 s stays within the drift allowed; one of 0.75 s opens a span at the
    // recording's length.
    record(1, T0 + 2'400ms);
    record(1, T0 + 4'150ms);
    expectSpans(recorder_.currentSpans(), {{0, 0}, {4.15, 3}});

    // Forgetting from session time 4.4 s: 0.25 s into the second span.
    recorder_.forget(T0 + 4'400ms);
    EXPECT_EQ(log_.matching("forgot"), std::vector<std::string>{"I [rec] forgot 1 s of audio"});
    EXPECT_EQ(fs::file_size(recording_ / "session.pcm"), 3.25 * 16'000 * 2);
    // The next buffer opens a new span, even on time.
    record(0.1, T0 + 4'500ms);
    expectSpans(recorder_.currentSpans(), {{0, 0}, {4.15, 3}, {4.5, 3.25}});

    // A moment before the session cuts to the first span: nothing is left.
    recorder_.forget(T0 - 10s);
    recorder_.flush();
    EXPECT_EQ(fs::file_size(recording_ / "session.pcm"), 0u);
    expectSpans(recorder_.currentSpans(), {});
}

TEST_F(SessionRecorderTest, ConvertsSamplesToSixteenBits) {
    struct Case {
        float in;
        std::int16_t out;
    };
    for (const Case& c :
         {Case{1.0f, 32'767}, Case{1.5f, 32'767}, Case{NAN, 32'767}, Case{-1.0f, -32'767},
          Case{-2.0f, -32'767}, Case{0.5f, 16'383}, Case{0.0f, 0}, Case{-0.00002f, 0}}) {
        EXPECT_EQ(SessionRecorder::toSample(c.in), c.out) << c.in;
    }
}

TEST_F(SessionRecorderTest, AFailedEncodingKeepsTheRawAudio) {
    // Two sessions of the same second whose encoding fails: a folder in the way of the m4a
    // file. The next session moves each one's audio aside instead of removing it.
    for (std::uintmax_t seconds : {3, 2}) {
        recorder_.start(T0);
        record(static_cast<double>(seconds), T0);
        recorder_.flush();
        fs::create_directories(recording_ / "session.m4a" / "in-the-way");
        const auto stopped = stop();
        ASSERT_TRUE(stopped) << "a recording, still to be encoded";
        EXPECT_EQ(stopped->file, recording_ / "session.m4a");
        EXPECT_FALSE(fs::is_regular_file(stopped->file));
        ASSERT_TRUE(fs::exists(recording_ / "session.pcm"));
        EXPECT_EQ(fs::file_size(recording_ / "session.pcm"), seconds * 32'000);
    }
    EXPECT_EQ(log_.matching("[rec] encoding failed: ").size(), 2u);
    EXPECT_EQ(log_.matching("[rec] encoding during the session failed").size(), 2u);

    recorder_.start(T0 + 1h);
    EXPECT_EQ(log_.matching("kept the unsaved audio").size(), 2u);
    std::map<std::string, std::uintmax_t> kept;
    for (const auto& entry : fs::directory_iterator(folder_.parent_path() / "recording-unsaved")) {
        kept[entry.path().filename().string()] = entry.file_size();
    }
    EXPECT_EQ(kept, (std::map<std::string, std::uintmax_t>{
                        {"session-20270115-080000.pcm", 96'000},
                        {"session-20270115-080000-2.pcm", 64'000},
                    }));
    EXPECT_FALSE(fs::exists(recording_));
    EXPECT_EQ(fs::file_size(folder_ / "20270115-090000" / "session.pcm"), 0u);
}

// The session start waits for the previous session's save for a while only: a session may
// start while the previous recording still encodes, here held back until the second one
// records.
TEST_F(SessionRecorderTest, ASessionStartedWhileThePreviousOneEncodesLeavesItsFilesAlone) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> encodings = 0;
    SessionRecorder recorder(log_.function(), folder_, T0, [&] {
        if (encodings++ == 0) {
            released.wait();
        }
    });
    recorder.start(T0);
    record(recorder, 3, T0);
    auto encodingFirst = recorder.stop();
    recorder.start(T0 + 1s);
    record(recorder, 2, T0 + 1s);
    recorder.flush();
    release.set_value();

    auto first = encodingFirst.get().value();
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->seconds, 3.0);
    EXPECT_NEAR(static_cast<double>(decode(first->file).samples), 48'000.0, 1'024.0);
    auto second = recorder.stop().get().value();
    ASSERT_TRUE(second);
    EXPECT_NE(second->file, first->file);
    EXPECT_NEAR(static_cast<double>(decode(second->file).samples), 32'000.0, 1'024.0);
    EXPECT_TRUE(log_.matching("kept the unsaved audio").empty());

    // An encoded recording outlasts the next start, which may come before the finisher has
    // copied it; the start after that removes it.
    recorder.start(T0 + 2h);
    EXPECT_TRUE(fs::exists(first->file));
    EXPECT_TRUE(fs::exists(second->file));
    recorder.start(T0 + 3h);
    EXPECT_FALSE(fs::exists(first->file.parent_path()));
    EXPECT_FALSE(fs::exists(second->file.parent_path()));
}

// A disk that fills up: a limit on the file size makes writes fail as a full disk does. In a
// child process, with a recorder of its own there (a fork keeps only the calling thread).
TEST_F(SessionRecorderTest, AFullDiskKeepsTheFileAndTheSpansInStep) {
    int code = pelnor::test::run_in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        test::CapturedLog log;
        SessionRecorder recorder(log.function(), folder_, T0);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit full = limit;
        recorder.start(T0);
        limit.rlim_cur = 63'000; // 19 buffers and half of the 20th
        setrlimit(RLIMIT_FSIZE, &limit);
        record(recorder, 3, T0);
        recorder.flush();
        int failures = 0;
        if (fs::file_size(recording_ / "session.pcm") != 19 * 3'200) {
            failures |= 1;
        }
        if (log.matching("[rec] cannot write session.pcm: ").size() != 1) {
            failures |= 2;
        }
        // Room again: the audio goes on where the file ends, under a span of its own.
        setrlimit(RLIMIT_FSIZE, &full);
        record(recorder, 1, T0 + 3s, 3);
        recorder.flush();
        auto spans = recorder.currentSpans();
        if (!spans || spans->size() != 2 || (*spans)[0] != Span{0, 0} ||
            std::fabs((*spans)[1].t - 3.0) > 1e-9 || std::fabs((*spans)[1].at - 1.9) > 1e-9) {
            failures |= 4;
        }
        if (fs::file_size(recording_ / "session.pcm") != 29 * 3'200) {
            failures |= 8;
        }
        return failures;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(SessionRecorderTest, EncodesTheLeftoverOfAnInterruptedSession) {
    auto write = [&](const fs::path& recording, std::size_t bytes) {
        fs::create_directories(recording);
        std::ofstream(recording / "session.pcm", std::ios::binary) << std::string(bytes, '\0');
    };
    EXPECT_FALSE(SessionRecorder::hasLeftover(folder_));
    // The interrupted session's recording is the latest; an earlier one may still be there
    // when the session started while it encoded.
    write(folder_ / "20270115-075959", 64'000);
    const fs::path latest = folder_ / "20270115-075959-10";
    fs::create_directories(folder_ / "20270115-075959-9");
    write(latest, 32'000);
    EXPECT_TRUE(SessionRecorder::hasLeftover(folder_));
    EXPECT_FALSE(SessionRecorder::encodeLeftover(folder_, log_.function()));
    EXPECT_TRUE(fs::exists(latest / "session.pcm"));

    write(latest, 32'002);
    auto m4a = SessionRecorder::encodeLeftover(folder_, log_.function());
    ASSERT_TRUE(m4a);
    EXPECT_EQ(*m4a, latest / "session.m4a");
    EXPECT_FALSE(fs::exists(latest / "session.pcm"));
    EXPECT_EQ(log_.matching("from an interrupted session encoded"),
              std::vector<std::string>{"I [rec] 1 s of audio from an interrupted session encoded"});
    EXPECT_EQ(decode(*m4a).codec, "aac");

    // A small leftover stays; the m4a already there is returned.
    write(latest, 100);
    EXPECT_EQ(SessionRecorder::encodeLeftover(folder_, log_.function()), m4a);
    EXPECT_TRUE(fs::exists(latest / "session.pcm"));
}

} // namespace
} // namespace corvela
