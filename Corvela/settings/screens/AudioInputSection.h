#pragma once

#include "async/MainTask.h"
#include "audio/AudioInputDevice.h"
#include "settings/screens/ChoiceRows.h"
#include "settings/screens/SettingsSection.h"

#include <QPointer>

#include <vector>

namespace corvela {

// The settings window's "音频输入 / Audio input" section: what is recorded (the microphone,
// the system audio or both) and from which microphone. A change while any capture runs
// starts capture again from the new choice; while none runs, the next start reads it. The
// device list is read off the main thread when the section is given its controller and on
// Refresh; until the first list is in, a stored device keeps an option of its own ("…").
// Main thread only.
class AudioInputSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int sourceIndex READ sourceIndex NOTIFY sourceChanged)
    Q_PROPERTY(corvela::ChoiceRows* sources READ sources CONSTANT)
    // The microphone picker is disabled (keeping its value) while only system audio is recorded.
    Q_PROPERTY(bool microphoneEnabled READ microphoneEnabled NOTIFY sourceChanged)
    Q_PROPERTY(QString device READ device WRITE setDevice NOTIFY deviceChanged)
    // The option of the stored device; -1 when the list has none for it.
    Q_PROPERTY(int deviceIndex READ deviceIndex NOTIFY deviceChanged)
    Q_PROPERTY(corvela::ChoiceRows* devices READ devices CONSTANT)
    Q_PROPERTY(bool devicesLoaded READ devicesLoaded NOTIFY devicesLoadedChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY textsChanged)
    Q_PROPERTY(QString microphoneLabel READ microphoneLabel NOTIFY textsChanged)
    Q_PROPERTY(QString refreshTitle READ refreshTitle NOTIFY textsChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY textsChanged)

public:
    explicit AudioInputSection(QObject* parent = nullptr);
    ~AudioInputSection() override;

    QString source() const { return source_; }
    void setSource(const QString& source);
    int sourceIndex() const { return sources_.indexOf(source_); }
    ChoiceRows* sources() { return &sources_; }
    bool microphoneEnabled() const { return source_ != u"system"; }
    QString device() const { return device_; }
    // Stores the device's uid ("" for the system default) and starts capture again with it
    // while any capture runs.
    void setDevice(const QString& uid);
    int deviceIndex() const { return devices_.indexOf(device_); }
    ChoiceRows* devices() { return &devices_; }
    bool devicesLoaded() const { return devicesLoaded_; }

    QString title() const;
    QString sourceLabel() const;
    QString microphoneLabel() const;
    QString refreshTitle() const;
    QString explanation() const;

    // The Refresh button: the device list read again, off the main thread.
    Q_INVOKABLE void refreshDevices();

    // The microphone picker's options: the system default, each device by its name in list
    // order, and, before the first list is in, the stored device as "…".
    static std::vector<Choice> deviceChoices(const std::vector<AudioInputDevice>& devices,
                                             bool loaded, const QString& stored);

signals:
    void sourceChanged();
    void deviceChanged();
    void devicesLoadedChanged();

protected:
    void attached() override;
    void settingChanged(const QString& key) override;
    void retranslate() override;

private:
    static QCoro::Task<> loadDevices(QPointer<AudioInputSection> self);
    void showDevices();

    QString source_;
    QString device_;
    ChoiceRows sources_;
    ChoiceRows devices_;
    std::vector<AudioInputDevice> deviceList_;
    bool devicesLoaded_ = false;
    MainTask load_;
};

} // namespace corvela
