#include "session/live/DebugAudioDump.h"

#include "runtime/Runtime.h"
#include "session/Services.h"
#include "settings/LogFile.h"
#include "settings/Settings.h"
#include "speakers/diarizer/SpeakerDiarizer.h"

#include <filesystem>

namespace corvela {

void DebugAudioDump::write(const Services& services, std::shared_ptr<SpeakerDiarizer> diarizer) {
    if (!diarizer || !services.settings->boolean(QStringLiteral("debugAudioDump"))) {
        return;
    }
    const std::filesystem::path file =
        (services.folders.logs + QStringLiteral("/last-audio.wav")).toStdString();
    (void)pelnor::spawn_blocking([diarizer = std::move(diarizer), file] {
        // The log folder is made by the log's first line, which may not have been written
        // there yet.
        LogFile::makeFolder(file.parent_path());
        diarizer->dumpAudio(file);
    });
}

} // namespace corvela
