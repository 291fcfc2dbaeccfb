/*
 * Gets the playback plugin's factory and has it make a new player per call; a failed open hands
 * the plugin's error text on.
 */
#include "platform/playback/Playback.h"

#include "platform/playback/AudioPlayerFactory.h"
#include "platform/plugins/ProgramPlugin.h"

namespace corvela {

std::expected<std::unique_ptr<AudioPlayer>, QString> Playback::makePlayer() {
    const auto factory = ProgramPlugin::open<AudioPlayerFactory>(QString::fromLatin1(kPlugin));
    if (!factory) {
        return std::unexpected(factory.error());
    }
    return (*factory)->makePlayer();
}

} // namespace corvela
