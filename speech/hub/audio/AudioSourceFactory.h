#pragma once

#include "hub/audio/DiskBackedAudioSampleSource.h"
#include "hub/audio/ResamplerQuality.h"
#include "hub/common/AppLogger.h"

#include <filesystem>

namespace pelnor::speech {

// Makes a disk-backed sample source from any audio file: a 16-bit mono WAV file at the
// target rate is mapped where it lies; anything else is converted in blocks of about one
// second straight into a temporary file ("$TMPDIR/sonvera-streaming-<UUID>.raw", created
// exclusively and readable by the user only), which is then mapped. Keeps no state.
struct AudioSourceFactory {
    struct Made {
        DiskBackedAudioSampleSource source;
        double seconds; // how long the preparation took
    };

    // Throws AudioSourceError::processingFailed; a failed conversion leaves no temporary file.
    Made makeDiskBackedSource(const std::filesystem::path& file, int targetSampleRate,
                              ResamplerQuality resamplerQuality) const;

    AppLogger logger{"AudioSourceFactory"};
};

} // namespace pelnor::speech
