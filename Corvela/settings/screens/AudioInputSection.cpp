/*
 * Lets the user choose the audio source and the microphone, and lists the input devices. The
 * setters do not touch source_ or device_; settingChanged reads both back from the settings. The
 * device list is loaded by a background task, and the rows are rebuilt from the list, the loaded
 * flag and the stored device whenever one of them changes.
 */
#include "settings/screens/AudioInputSection.h"

#include "async/CoreAwait.h"
#include "binding/Assign.h"
#include "languages/L10n.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "runtime/Runtime.h"

namespace corvela {

namespace {
const QString kSource = QStringLiteral("audioSource");
const QString kDevice = QStringLiteral("audioDevice");
} // namespace

AudioInputSection::AudioInputSection(QObject* parent) : SettingsSection(parent) {
    sources_.setChoices({
        {QStringLiteral("mic"), QStringLiteral("麦克风 / Microphone")},
        {QStringLiteral("system"),
         QStringLiteral("系统声音：会议软件、浏览器、任何正在播放的声音 / System audio: meeting "
                        "apps, browser, anything playing")},
        {QStringLiteral("both"), QStringLiteral("麦克风 + 系统声音 / Microphone + system audio")},
    });
}

AudioInputSection::~AudioInputSection() = default;

QString AudioInputSection::title() const {
    return L10n::text(QStringLiteral("音频输入 / Audio input"));
}

QString AudioInputSection::sourceLabel() const {
    return L10n::text(QStringLiteral("来源 / Source"));
}

QString AudioInputSection::microphoneLabel() const {
    return L10n::text(QStringLiteral("麦克风设备 / Microphone"));
}

QString AudioInputSection::refreshTitle() const {
    return L10n::text(QStringLiteral("刷新设备列表 / Refresh"));
}

QString AudioInputSection::explanation() const {
    return L10n::text(QStringLiteral(
        "系统声音不需要安装虚拟声卡：录的是声音服务器正在播放的输出。 / System audio needs no "
        "virtual audio driver: it is recorded from what the sound server plays."));
}

void AudioInputSection::setSource(const QString& source) {
    if (!settings() || source == source_ || sources_.indexOf(source) < 0) {
        return;
    }
    // The source is stored before the capture is started again, so the setting is already new when
    // startAudio runs. With no live capture only the setting changes.
    settings()->setValue(kSource, source);
    if (engine()->audio().anyCaptureLive()) {
        engine()->audio().startAudio();
    }
}

void AudioInputSection::setDevice(const QString& uid) {
    if (!settings() || uid == device_) {
        return;
    }
    // The choice is handed to the engine's audio part rather than written here; the rows are
    // rebuilt when settingChanged is called for the device.
    engine()->audio().setAudioDevice(uid);
}

void AudioInputSection::refreshDevices() {
    if (!engine()) {
        return;
    }
    load_ = MainTask::start([self = QPointer(this)](auto) { return loadDevices(self); });
}

// Static, with a guarded pointer, because the section can be destroyed while the query runs. After
// the co_await nothing may be touched through self until it has been checked.
QCoro::Task<> AudioInputSection::loadDevices(QPointer<AudioInputSection> self) {
    // Asking the sound server can block.
    auto devices =
        co_await awaitCore(pelnor::spawn_blocking([] { return AudioInputDevice::available(); }));
    if (!self) {
        co_return;
    }
    // A list that could not be read offers the system default alone.
    self->deviceList_ = devices ? std::move(*devices) : std::vector<AudioInputDevice>{};
    // A reload never shows the placeholder again.
    const bool first = !self->devicesLoaded_;
    // Set before showDevices, which passes the flag on; otherwise the placeholder row would be
    // built once more.
    self->devicesLoaded_ = true;
    self->showDevices();
    if (first) {
        emit self->devicesLoadedChanged();
    }
}

// Example: before the load, with "b" stored, the rows are the default and "b" shown as "…". Once
// loaded with devices a, a and c, they are the default, a and c; "b" has no row then, though the
// setting itself is left as it is.
std::vector<Choice> AudioInputSection::deviceChoices(const std::vector<AudioInputDevice>& devices,
                                                     bool loaded, const QString& stored) {
    std::vector<Choice> choices = {{QString(), QStringLiteral("系统默认 / System default")}};
    for (const AudioInputDevice& device : devices) {
        const QString uid = QString::fromStdString(device.uid);
        // Two sources of one uid would be one option to the picker.
        if (std::ranges::contains(choices, uid, &Choice::value)) {
            continue;
        }
        choices.push_back({uid, QString::fromStdString(device.name), true});
    }
    if (!loaded && !stored.isEmpty()) {
        choices.push_back({stored, QStringLiteral("…"), true});
    }
    return choices;
}

void AudioInputSection::attached() {
    // The stored values are read before the load starts, so the placeholder for the stored device
    // can show while the sound server is being asked.
    settingChanged(kSource);
    settingChanged(kDevice);
    refreshDevices();
}

void AudioInputSection::settingChanged(const QString& key) {
    if (key == kSource) {
        assign(this, source_, settings()->string(kSource, QStringLiteral("mic")),
               &AudioInputSection::sourceChanged);
    } else if (key == kDevice) {
        device_ = settings()->string(kDevice);
        showDevices();
    }
}

void AudioInputSection::retranslate() {
    sources_.retranslate();
    devices_.retranslate();
}

void AudioInputSection::showDevices() {
    devices_.setChoices(deviceChoices(deviceList_, devicesLoaded_, device_));
    // Emitted even if the device is the same, since its row may have moved or only now appeared in
    // the new list.
    emit deviceChanged();
}

} // namespace corvela
