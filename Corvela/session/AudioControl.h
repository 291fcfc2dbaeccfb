#pragma once

#include "audio/AudioBuffer.h"
#include "audio/AudioCapture.h"
#include "audio/LevelMeter.h"
#include "audio/SampleClock.h"
#include "audio/SerialQueue.h"
#include "audio/SessionRecorder.h"
#include "audio/SystemAudioCapture.h"

#include <QObject>
#include <QString>

#include <memory>

namespace corvela {

struct Services;

// The audio concern of the session controller: the two captures, the ring of recent
// samples for the meters, the session recorder and the sample clock that puts wall-clock
// times on sample positions. Made once with the controller and never replaced. The capture
// objects, the recorder and the sample clock guard themselves and are fed on the capture
// threads; everything else here belongs to the main thread.
class AudioControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY deviceNameChanged)

public:
    static constexpr std::uint32_t kSampleRate = 16'000;
    static constexpr double kBufferSeconds = 10.0;

    explicit AudioControl(const Services& services, QObject* parent = nullptr);
    ~AudioControl() override;

    LevelMeter& meter() { return meter_; }
    pelnor::AudioBuffer& audioBuffer() { return *audioBuffer_; }
    AudioCapture& capture() { return *capture_; }
    SystemAudioCapture& systemCapture() { return *systemCapture_; }
    SerialQueue& audioSetupQueue() { return *audioSetupQueue_; }
    SessionRecorder& recorder() { return *recorder_; }
    SampleClock& audioClock() { return audioClock_; }
    const SampleClock& audioClock() const { return audioClock_; }

    // The input device in use, set when capture starts.
    QString deviceName() const { return deviceName_; }
    void setDeviceName(const QString& name);

signals:
    void deviceNameChanged();

private:
    LevelMeter meter_;
    std::shared_ptr<pelnor::AudioBuffer> audioBuffer_;
    std::unique_ptr<AudioCapture> capture_;
    std::unique_ptr<SystemAudioCapture> systemCapture_;
    std::unique_ptr<SerialQueue> audioSetupQueue_;
    std::unique_ptr<SessionRecorder> recorder_;
    SampleClock audioClock_;
    QString deviceName_;
};

} // namespace corvela
