#pragma once

#include "platform/playback/AudioPlayer.h"

#include <QtPlugin>

#include <memory>

namespace corvela {

// What the playback plugin (pelnor-playback) gives: new players. Main thread only.
class AudioPlayerFactory {
public:
    virtual ~AudioPlayerFactory() = default;
    virtual std::unique_ptr<AudioPlayer> makePlayer() = 0;
};

} // namespace corvela

#define CORVELA_AUDIO_PLAYER_FACTORY_IID "org.pelnor.Corvela.AudioPlayerFactory/1"
Q_DECLARE_INTERFACE(corvela::AudioPlayerFactory, CORVELA_AUDIO_PLAYER_FACTORY_IID)
