#pragma once

#include <QString>

#include <optional>

namespace corvela {

// Reads the edit lists of an MP4 or QuickTime file from its boxes, without FFmpeg.
//
// FFmpeg's full edit-list handling builds a track's packet index a second time and holds both
// while it does: for an hour of AAC some 5 MiB more at the moment the file opens. Its plain
// handling reads the same samples where every edit only drops whole samples at a track's start
// (an encoder's priming frame) and runs to the track's end; such files open with it.
//
// Reads the file and holds nothing afterwards; any thread.
class Mp4EditLists {
public:
    // The file's length in seconds as its edits present it, when the file is an MP4 that is not
    // fragmented, with at least one edit list, and every track's edit list is one edit at
    // normal speed that starts after a whole number of the track's first samples (all of one
    // duration up to there), reaches the end of the track's samples, and has no composition
    // offsets to move it. None for any other file, any other edit, and a file whose boxes
    // cannot be read. FFmpeg's plain handling counts the dropped samples in the length: this
    // one is what its full handling gives.
    [[nodiscard]] static std::optional<double> plainLength(const QString& path);
};

} // namespace corvela
