#pragma once

#include "kb/KbFile.h"

#include <QString>

#include <chrono>
#include <optional>

namespace corvela {

// A request to the records view to show a project, and a file of it when one is given. The
// stamp is the moment of the request, so that two requests for the same file still differ
// and each is answered.
struct RecordsRequest {
    QString project;
    std::optional<pelnor::KbFile> file;
    std::chrono::system_clock::time_point stamp;
};

} // namespace corvela
