#pragma once

#include <memory>

namespace corvela {

class SpeakerDiarizer;
struct Services;

// The debug audio dump: when the "debugAudioDump" setting is on, the live diarizer's recent
// audio (the last 120 s at most) goes to "last-audio.wav" in the log folder, so that what
// the speaker split heard can be listened to. Written by a worker; nobody waits for it, and
// the diarizer logs how it went. Main thread.
struct DebugAudioDump {
    // Starts the write when the setting is on and there is a diarizer.
    static void write(const Services& services, std::shared_ptr<SpeakerDiarizer> diarizer);
};

} // namespace corvela
