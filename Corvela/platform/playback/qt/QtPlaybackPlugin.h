#pragma once

#include "platform/playback/AudioPlayerFactory.h"

#include <QObject>

namespace corvela {

// The root object of the plugin pelnor-playback: Qt Multimedia's players.
class QtPlaybackPlugin final : public QObject, public AudioPlayerFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVELA_AUDIO_PLAYER_FACTORY_IID)
    Q_INTERFACES(corvela::AudioPlayerFactory)
public:
    std::unique_ptr<AudioPlayer> makePlayer() override;
};

} // namespace corvela
