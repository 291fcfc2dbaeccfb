/*
 * Starts and stops the microphone and system-audio captures and routes what they produce. A
 * microphone start runs directly on the caller's thread, while a system-audio start is posted to a
 * job queue and its outcome comes back through the event loop. A system start that fails can end
 * in a microphone start. Both captures feed the same sink, and what the system capture reports
 * about devices, permission and silence hops to the main thread before it touches any state there.
 */
#include "session/live/AudioControl.h"

#include "audio/AudioInputDevice.h"
#include "languages/L10n.h"
#include "recognition/TranscriberBox.h"
#include "session/Services.h"
#include "settings/Settings.h"
#include "speakers/diarizer/ChannelTimeline.h"
#include "speakers/diarizer/SpeakerDiarizer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace corvela {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

AudioControl::AudioControl(const Services& services, TranscriberBox& box, QObject* parent)
    : QObject(parent), services_(services), box_(box), meter_(60),
      audioBuffer_(std::make_shared<pelnor::AudioBuffer>(kSampleRate, kBufferSeconds)),
      capture_(std::make_unique<AudioCapture>(services.log, services.soundServer, services.clock)),
      systemCapture_(std::make_unique<SystemAudioCapture>(services.soundServer, services.clock)),
      audioSetupQueue_(std::make_unique<pelnor::JobThread>("com.ostrel.pelnor.audio-setup",
                                                           pelnor::JobThread::OnClose::drain)),
      recorder_(std::make_unique<SessionRecorder>(services.log, std::filesystem::path(),
                                                  services.clock->wall())) {
    // Its other callbacks belong to the capture start, which knows the mode; the diagnostics
    // go to the application log from the first moment.
    systemCapture_->log = services.log;
}

// Members are destroyed in reverse order of declaration, so the recorder goes before the captures
// that feed it. The captures therefore have to be stopped here in the body and not left to their
// own destructors.
AudioControl::~AudioControl() {
    // The captures call into the recorder and the box: nothing may arrive once they go.
    release(2.0);
}

void AudioControl::setDeviceName(const QString& name) {
    if (name != deviceName_) {
        deviceName_ = name;
        emit deviceNameChanged();
    }
}

void AudioControl::status(const QString& message) {
    emit statusLine(message);
}

// The job is always queued, so it runs in a later turn of the event loop and not inside the
// capture callback that posted it. The restart after a device change relies on this, because it
// stops and replaces parts of the capture that reported the change.
void AudioControl::onMain(std::function<void(AudioControl&)> job) {
    QPointer<AudioControl> self = this;
    QMetaObject::invokeMethod(
        this,
        [self, job = std::move(job)] {
            if (self) {
                job(*self);
            }
        },
        Qt::QueuedConnection);
}

void AudioControl::deliverAudio(const std::shared_ptr<const PcmBuffer>& buffer,
                                std::span<const float> samples) {
    audioBuffer_->push(samples);
    recorder_->append(samples, services_.clock->wall());
    audioClock_.advance(static_cast<std::int64_t>(samples.size()), services_.clock->wall());
    box_.feed(buffer, samples);
    // Loaded once into a local shared pointer, so a capture start that stores another diarizer
    // meanwhile cannot destroy the one being pushed to.
    if (const auto diarizer = diarizer_.load()) {
        diarizer->push(samples);
    }
}

// The handler holds a plain `this`, so the captures must be quiet before this object goes; that is
// what the destructor's release() is for.
AudioHandler AudioControl::sink() {
    return [this](const std::shared_ptr<const PcmBuffer>& buffer, std::span<const float> samples) {
        deliverAudio(buffer, samples);
    };
}

// A system capture that is still starting counts as live, so a device chosen during that time also
// leads to a new start.
bool AudioControl::anyCaptureLive() const {
    return capture_->isRunning() || systemCapture_->isRunning() || systemCapture_->isStarting();
}

// The diarizer is stored and the timeline emptied before a source is started, so the first buffer
// of the new capture already finds both in place.
void AudioControl::startAudio() {
    diarizer_.store(speakerTagger ? speakerTagger() : nullptr);
    if (channelTimeline) {
        channelTimeline->reset();
    }
    const Settings& settings = *services_.settings;
    const auto device =
        AudioInputDevice::choose(settings.string(QStringLiteral("audioDevice")).toStdString());
    const QString source = settings.string(QStringLiteral("audioSource"), QStringLiteral("mic"));
    // startMicrophone() clears this too, but the system-audio path does not go through it and
    // would keep the failure of an earlier microphone start.
    inputFailure_.reset();
    if (source == u"mic") {
        systemCapture_->stop();
        startMicrophone(device);
        return;
    }
    // "both", and any other value, which counts as "system".
    const bool both = source == u"both";
    // For "both" the system capture opens the microphone itself, so the separate microphone
    // capture is stopped in either case.
    capture_->stop();
    installSystemCallbacks(both);
    std::optional<AudioInputDevice> microphone;
    if (both) {
        // Without a chosen device the default input has to be named here, because an empty
        // microphone asks the system capture for system audio alone.
        microphone = device ? device : AudioInputDevice::systemDefault();
    }
    // Set before the outcome is known; a fallback to the microphone, or a microphone that fails to
    // join, replaces it later.
    setDeviceName(both ? L10n::text(QStringLiteral("麦克风 + 系统声音 / Microphone + system audio"))
                       : L10n::text(QStringLiteral("系统声音 / System audio")));
    startSystemAudio(microphone, both);
}

// Tries the given device, then the default input, and only when both fail records the reason and
// tells the user. With no device given, both attempts ask for the default.
void AudioControl::startMicrophone(std::optional<AudioInputDevice> device) {
    inputFailure_.reset();
    capture_->handler = sink();
    auto started = capture_->start(device);
    if (started) {
        setDeviceName(device ? text(device->name) : QStringLiteral("default"));
        services_.logInfo(QStringLiteral("[audio] capturing from ") + deviceName_);
        return;
    }
    services_.logInfo(QStringLiteral("[audio] ") + text(started.error().description) +
                      QStringLiteral("; falling back to default input"));
    auto again = capture_->start(std::nullopt);
    if (again) {
        // The capture was asked for the default input and not for a named device, so the name to
        // show is looked up separately.
        const auto fallback = AudioInputDevice::systemDefault();
        setDeviceName(fallback ? text(fallback->name) : QStringLiteral("default"));
        return;
    }
    inputFailure_ = L10n::text(QStringLiteral("无法打开音频输入 / cannot open audio input: ") +
                               text(again.error().description));
    status(QStringLiteral("[Audio] 无法打开音频输入 / cannot open audio input: ") +
           text(again.error().description));
}

void AudioControl::startSystemAudio(std::optional<AudioInputDevice> microphone, bool both) {
    SystemAudioCapture* capture = systemCapture_.get();
    QPointer<AudioControl> self = this;
    const std::optional<AudioInputDevice> chosen = both ? microphone : std::nullopt;
    // The job holds a plain pointer to the capture and relies on the queue, which is declared
    // after the capture, being destroyed before it.
    audioSetupQueue_->post([capture, self, microphone, chosen] {
        capture->restarts = 0;
        capture->setGivenUp(std::nullopt);
        auto outcome = capture->start(microphone);
        // Posted to the application object and not to this one, which may be gone when the start
        // ends; `self` is tested once the call is back on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome, chosen] {
                if (self) {
                    self->reportSystemAudioStart(outcome, chosen);
                }
            },
            Qt::QueuedConnection);
    });
}

void AudioControl::reportSystemAudioStart(const std::expected<void, AudioError>& outcome,
                                          std::optional<AudioInputDevice> microphone) {
    if (outcome) {
        QString line = QStringLiteral("[audio] capturing system audio via process tap");
        if (microphone && systemCapture_->includesMicrophone()) {
            line += QStringLiteral(" + ") + text(microphone->name);
        }
        services_.logInfo(line);
        return;
    }
    // A start that was called off is no failure: going on from here would show an error and could
    // open the microphone.
    if (outcome.error().isCancellation()) {
        return;
    }
    const QString reason = text(outcome.error().description);
    services_.logWarning(QStringLiteral("[audio] system audio tap failed: ") + reason +
                         QStringLiteral("; using the microphone"));
    status(QStringLiteral("[Audio] 无法抓取系统声音（") + reason +
           QStringLiteral("），改用麦克风 / cannot capture system audio, using the microphone"));
    // The outcome arrives some time after the request, so the session may have ended or stopped
    // listening by now; the microphone must not open then.
    if (listeningInSession && listeningInSession()) {
        startMicrophone(AudioInputDevice::choose(
            services_.settings->string(QStringLiteral("audioDevice")).toStdString()));
    }
}

void AudioControl::installSystemCallbacks(bool both) {
    SystemAudioCapture& capture = *systemCapture_;
    capture.handler = sink();
    // Each chunk's levels come just before the chunk itself, so the diarizer's cursor is where
    // the chunk starts; a position projected from the wall clock would lag by a chunk. Without
    // a diarizer nobody asks for the channel of a line, and the levels are dropped.
    capture.onLevels = nullptr;
    // Only "both" records levels; the reset above removes the callback that an earlier "both"
    // start left on the same capture object.
    if (both && channelTimeline) {
        capture.onLevels = [this](float microphone, float system) {
            if (const auto diarizer = diarizer_.load()) {
                channelTimeline->record(diarizer->cursor(), microphone, system);
            }
        };
    }
    // The callback keeps its own copy of the sink and does not need this object. It replaces the
    // plain log set in the constructor and writes every line as Info, whatever level the capture
    // gave.
    pelnor::LogSink log = services_.log;
    capture.log = [log](pelnor::LogLevel, std::string_view line) {
        log(pelnor::LogLevel::Info, "[audio] system tap: " + std::string(line));
    };
    capture.onWaitingForPermission = [this] {
        onMain([](AudioControl& self) {
            self.status(QStringLiteral(
                "[Audio] 系统声音通道还没有数据。请确认声音服务器在运行，且声音是从默认输出"
                "播放的 / No data on the system audio channel yet. Check that the sound server "
                "runs and that the sound plays on the default output"));
        });
    };
    capture.onFirstAudio = [this] {
        onMain([](AudioControl& self) {
            self.status(QStringLiteral("[Audio] 系统声音已接通 / System audio connected"));
        });
    };
    capture.onMicrophoneSlow = [this](const std::string& name) {
        onMain([name = text(name)](AudioControl& self) {
            // The job runs later than the report, and the capture may have been stopped in
            // between; a message about waiting would then be wrong.
            if (self.anyCaptureLive()) {
                self.status(QStringLiteral("[Audio] 麦克风「") + name +
                            QStringLiteral("」还没有启动，正在等它 / The microphone “") + name +
                            QStringLiteral("” has not started yet; waiting for it"));
            }
        });
    };
    capture.onMicrophoneFailed = [this](const std::string& name) {
        onMain([name = text(name)](AudioControl& self) {
            if (!self.anyCaptureLive()) {
                return;
            }
            self.setDeviceName(L10n::text(QStringLiteral("系统声音 / System audio")));
            self.status(
                QStringLiteral("[Audio] 麦克风「") + name +
                QStringLiteral("」没有启动，先只转写系统声音。别的应用也用不了这个麦克风时，"
                               "重新插拔它或重启声音服务器可以恢复 / The microphone “") +
                name +
                QStringLiteral("” did not start; going on with system audio only. If "
                               "other applications cannot use it either, plugging it in "
                               "again or restarting the sound server brings it back"));
        });
    };
    capture.onSilence = [this](double seconds) {
        onMain([seconds](AudioControl& self) {
            // The cast cuts off the fraction, so 12.9 seconds are shown as 12.
            self.status(
                QStringLiteral("[Audio] 系统声音 %1 秒没有信号。请确认声音是从默认输出播放的 "
                               "/ No system audio for %1 s. Check that the sound plays "
                               "on the default output")
                    .arg(static_cast<long long>(seconds)));
        });
    };
    capture.onConfigurationChanged = [this](const std::string& reason) {
        onMain([reason = text(reason)](AudioControl& self) {
            // Without this check a report that was still queued when the user stopped the capture
            // would start it again.
            if (!self.anyCaptureLive()) {
                return;
            }
            self.services_.logWarning(QStringLiteral("[audio] device changed under the capture (") +
                                      reason + QStringLiteral("); restarting it"));
            self.status(
                QStringLiteral("[Audio] 音频设备变了，已重新接入 / The audio device changed; "
                               "capture restarted"));
            // The whole start runs again, so the settings are read afresh and a changed default
            // input is picked up.
            self.startAudio();
        });
    };
}

void AudioControl::stopCapture() {
    capture_->stop();
    systemCapture_->stop();
    meter_.setQuiet(false);
    // As many zeros as the meter was built with, 60, so every bar falls to silence.
    meter_.update(QList<float>(60, 0.0f));
}

void AudioControl::setAudioDevice(const QString& uid) {
    // Stored first, because startAudio() reads the device from the settings.
    services_.settings->setValue(QStringLiteral("audioDevice"), uid);
    if (anyCaptureLive()) {
        startAudio();
    }
}

bool AudioControl::release(double seconds) {
    capture_->stop();
    systemCapture_->stop();
    // A start still queued would open the streams again.
    audioSetupQueue_->flush();
    // The flushed queue may just have run a start that was waiting, which the first stop came too
    // early for.
    systemCapture_->stop();
    const bool done = systemCapture_->waitForTeardown(seconds);
    if (done) {
        systemCapture_->flush();
    }
    return done;
}

} // namespace corvela
