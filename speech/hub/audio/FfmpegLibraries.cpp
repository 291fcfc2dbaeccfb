#include "hub/audio/FfmpegLibraries.h"

#include "runtime/EngineLibrary.h"

extern "C" {
#include <libavutil/log.h>
}

namespace pelnor::speech::FfmpegLibraries {

std::optional<std::string> open() {
    static const std::optional<std::string> failure = [] {
        auto error = EngineLibrary::open(PELNOR_FFMPEG_LIBRARY);
        if (!error) {
            // The notes on each encode and decode are no news to the user.
            av_log_set_level(AV_LOG_ERROR);
        }
        return error;
    }();
    return failure;
}

} // namespace pelnor::speech::FfmpegLibraries
