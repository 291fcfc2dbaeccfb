#pragma once

#include "audio/AudioBuffer.h"
#include "audio/AudioCapture.h"
#include "audio/LevelMeter.h"
#include "audio/SampleClock.h"
#include "audio/SessionRecorder.h"
#include "audio/SystemAudioCapture.h"
#include "runtime/JobThread.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace corvela {

class ChannelTimeline;
class SpeakerDiarizer;
class TranscriberBox;
struct Services;

// The audio concern of the session controller: the two captures, the ring of recent
// samples for the meters, the session recorder and the sample clock that puts wall-clock
// times on sample positions. Made once with the controller and never replaced. The capture
// objects, the recorder and the sample clock guard themselves and are fed on the capture
// threads; everything else here belongs to the main thread.
//
// startAudio() starts the source of the "audioSource" setting ("mic", else system audio,
// with the microphone for "both"); every captured buffer fans out to the ring, the recorder,
// the sample clock and the transcriber box, in that order, on the capture thread. What the
// captures report becomes log lines and, through statusLine, lines among the captions.
class AudioControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY deviceNameChanged)

public:
    static constexpr std::uint32_t kSampleRate = 16'000;
    static constexpr double kBufferSeconds = 10.0;

    // `box` receives the captured audio; it outlives the captures (see release()).
    AudioControl(const Services& services, TranscriberBox& box, QObject* parent = nullptr);
    ~AudioControl() override;

    // The hooks below reach into the controller, which owns this part and outlives every call.
    // Whether a session runs with listening on: a system-audio start that fails falls back
    // to the microphone only then. Set once by the controller.
    std::function<bool()> listeningInSession;

    // The live speaker diarizer, read on the main thread at every capture start; it changes
    // only between sessions. Set once by the controller.
    std::function<std::shared_ptr<SpeakerDiarizer>()> speakerTagger;
    // Where "both" records how loud each source was, at the diarizer's sample position; it
    // starts empty at every capture start. Set once by the controller; it belongs to the
    // speakers concern, which the controller destroys only after it released the captures.
    ChannelTimeline* channelTimeline = nullptr;
    // The diarizer the captured audio goes to; none without one.
    [[nodiscard]] std::shared_ptr<SpeakerDiarizer> diarizer() const { return diarizer_.load(); }

    // Starts capture from the "audioSource" setting's source with the "audioDevice" device.
    void startAudio();
    // Stops both captures and drops the meter to silence.
    void stopCapture();
    // Stores the device and, while any capture is live, starts capture again with it.
    void setAudioDevice(const QString& uid);
    // Whether the microphone capture runs or the system capture runs or is starting.
    [[nodiscard]] bool anyCaptureLive() const;
    // Stops the captures and waits until no buffer can reach the box any more; at most
    // `seconds` for the system capture's teardown, false when that was not enough.
    bool release(double seconds);

    // Every captured buffer: the ring, the recorder, the sample clock, the box, the diarizer.
    void deliverAudio(const std::shared_ptr<const PcmBuffer>& buffer,
                      std::span<const float> samples);

    LevelMeter& meter() { return meter_; }
    pelnor::AudioBuffer& audioBuffer() { return *audioBuffer_; }
    AudioCapture& capture() { return *capture_; }
    SystemAudioCapture& systemCapture() { return *systemCapture_; }
    pelnor::JobThread& audioSetupQueue() { return *audioSetupQueue_; }
    SessionRecorder& recorder() { return *recorder_; }
    SampleClock& audioClock() { return audioClock_; }
    const SampleClock& audioClock() const { return audioClock_; }

    // Why the microphone could not be opened at its last start, in the interface language;
    // none once it was opened, and none while only system audio is captured.
    const std::optional<QString>& inputFailure() const { return inputFailure_; }

    // The input device in use, set when capture starts.
    QString deviceName() const { return deviceName_; }
    void setDeviceName(const QString& name);

signals:
    void deviceNameChanged();
    // A user message, for the log and (outside demo mode) the captions.
    void statusLine(const QString& message);

private:
    void status(const QString& message);
    void startMicrophone(std::optional<AudioInputDevice> device);
    void startSystemAudio(std::optional<AudioInputDevice> microphone, bool both);
    void reportSystemAudioStart(const std::expected<void, AudioError>& outcome,
                                std::optional<AudioInputDevice> microphone);
    void installSystemCallbacks(bool both);
    // Runs `job` on the main thread while this object exists.
    void onMain(std::function<void(AudioControl&)> job);
    AudioHandler sink();

    const Services& services_;
    TranscriberBox& box_;
    // Read on the capture threads.
    std::atomic<std::shared_ptr<SpeakerDiarizer>> diarizer_;
    LevelMeter meter_;
    std::shared_ptr<pelnor::AudioBuffer> audioBuffer_;
    std::unique_ptr<AudioCapture> capture_;
    std::unique_ptr<SystemAudioCapture> systemCapture_;
    std::unique_ptr<pelnor::JobThread> audioSetupQueue_;
    std::unique_ptr<SessionRecorder> recorder_;
    SampleClock audioClock_;
    QString deviceName_;
    std::optional<QString> inputFailure_;
};

} // namespace corvela
