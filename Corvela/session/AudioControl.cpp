#include "session/AudioControl.h"

#include "session/Services.h"

namespace corvela {

AudioControl::AudioControl(const Services& services, QObject* parent)
    : QObject(parent), meter_(60),
      audioBuffer_(std::make_shared<pelnor::AudioBuffer>(kSampleRate, kBufferSeconds)),
      capture_(std::make_unique<AudioCapture>(services.log, services.soundServer, services.clock)),
      systemCapture_(std::make_unique<SystemAudioCapture>(services.soundServer, services.clock)),
      audioSetupQueue_(std::make_unique<SerialQueue>("com.ostrel.pelnor.audio-setup")),
      recorder_(std::make_unique<SessionRecorder>(services.log, std::filesystem::path(),
                                                  services.clock->wall())) {
    // Its other callbacks belong to the capture start, which knows the mode; the diagnostics
    // go to the application log from the first moment.
    systemCapture_->log = services.log;
}

AudioControl::~AudioControl() = default;

void AudioControl::setDeviceName(const QString& name) {
    if (name != deviceName_) {
        deviceName_ = name;
        emit deviceNameChanged();
    }
}

} // namespace corvela
