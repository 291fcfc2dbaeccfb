#pragma once

#include "platform/playback/AudioPlayer.h"

#include <QString>

#include <expected>
#include <memory>

namespace corvela {

// Playback of recordings through Qt Multimedia, which lives in the plugin pelnor-playback so
// that the program maps it with the first recording played, not at start. Main thread only.
class Playback {
public:
    static constexpr const char* kPlugin = "pelnor-playback";

    // A new player; why there is none when the plugin cannot be opened.
    static std::expected<std::unique_ptr<AudioPlayer>, QString> makePlayer();
};

} // namespace corvela
