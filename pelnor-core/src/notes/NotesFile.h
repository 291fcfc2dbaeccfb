#pragma once

#include "runtime/CoreError.h"

#include <string>
#include <string_view>

namespace pelnor {

// The final-notes file of a meeting in the notes folder (NotesEngine::documents_dir).
class NotesFile {
public:
    // "notes_%Y%m%d_%H%M%S.md" with the local date and time of Unix seconds `lastLineTime`,
    // or "notes.md" when that time is not a local date.
    [[nodiscard]] static std::string name_for(double lastLineTime);

    // Writes `notes` and one "\n" to `dir`/name_for(lastLineTime), replacing a file of that
    // name. The file is written aside and renamed into place, so a failed write leaves an
    // earlier file whole. Gives the path, or Internal "write failed: {error}". Blocking file
    // work: run it on the blocking pool. Any thread.
    [[nodiscard]] static CoreResult<std::string> write(std::string_view dir, std::string_view notes,
                                                       double lastLineTime);
};

} // namespace pelnor
