#pragma once

#include "platform/sound/SoundServer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvela {

// An audio input device: one input source of the sound server. `id` is the server's index of
// the source, `uid` its persistent name (what the "audioDevice" setting stores) and `name`
// what the user sees; either text is empty when it cannot be read.
//
// The type's operations answer from the process's sound server (PulseSoundServer unless a
// test installs another) and keep a process-wide snapshot of the device list: while any hold
// on it exists, the list and the default input come from the snapshot and the server is not
// asked. All of them may be called from any thread; the shared state takes one lock, and the
// server is asked outside it.
struct AudioInputDevice {
    std::uint32_t id = 0;
    std::string uid;
    std::string name;

    bool operator==(const AudioInputDevice&) const = default;

    // The input devices: the server's sources with at least one channel, monitor sources
    // (what an output plays) left out. Empty when the server cannot be asked.
    [[nodiscard]] static std::vector<AudioInputDevice> available();

    // The server's default input; none when it has none or cannot be asked.
    [[nodiscard]] static std::optional<AudioInputDevice> systemDefault();

    // The device to capture from: the one whose uid is `savedUid` (when not empty), else the
    // first whose name holds "blackhole" in any case, else the default input.
    [[nodiscard]] static std::optional<AudioInputDevice> choose(const std::string& savedUid);

    // Taken and dropped in pairs; the first hold reads the list and the default input.
    static void holdSnapshot();
    static void releaseSnapshot();

    // The sound server these operations and the captures use.
    [[nodiscard]] static std::shared_ptr<SoundServer> server();
    static void useServer(std::shared_ptr<SoundServer> server);

    // A device of the source `source`.
    [[nodiscard]] static AudioInputDevice of(const SoundServer::Source& source);
};

} // namespace corvela
