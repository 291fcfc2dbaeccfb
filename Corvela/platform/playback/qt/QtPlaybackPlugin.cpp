/*
 * Gives a fresh Qt Multimedia player per call, owned by the caller.
 */
#include "platform/playback/qt/QtPlaybackPlugin.h"

#include "platform/playback/qt/QtAudioPlayer.h"

namespace corvela {

std::unique_ptr<AudioPlayer> QtPlaybackPlugin::makePlayer() {
    return std::make_unique<QtAudioPlayer>();
}

} // namespace corvela
