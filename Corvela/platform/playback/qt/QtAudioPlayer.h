#pragma once

#include "platform/playback/AudioPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>

namespace corvela {

// A recording played through Qt Multimedia on the default audio output. Main thread only.
class QtAudioPlayer final : public QObject, public AudioPlayer {
    Q_OBJECT
public:
    QtAudioPlayer();

    void open(const std::string& file) override;
    double duration() const override;
    double position() const override;
    void setPosition(double seconds) override;
    void setRate(double rate) override;
    bool play() override;
    void pause() override;
    bool isPlaying() const override;

private:
    // Answers open() once, from the event loop.
    void answer(bool ok);

    QAudioOutput output_;
    QMediaPlayer player_;
    bool answered_ = false;
};

} // namespace corvela
