#pragma once

#include "languages/Wording.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvela {

// One visible caption line. Committed lines carry their archive id (1 and up); the partial
// line and status lines carry 0.
struct CaptionLine {
    int id = 0;
    // The recognized text, or its translation while a translation is shown.
    QString text;
    // The recognized text while `text` shows a translation.
    std::optional<QString> original;
    bool isStatus = false;
    // A status line's news, worded when shown; `text` holds its wording when it was added.
    Wording status;
    std::optional<int> speaker;
    // The line's place in the views: unique among a transcript's visible lines and kept while
    // the line changes (the partial line keeps it when it is committed). Identity, not
    // content: equality leaves it out.
    std::uint64_t row = 0;

    bool operator==(const CaptionLine& other) const {
        return id == other.id && text == other.text && original == other.original &&
               isStatus == other.isStatus && status == other.status && speaker == other.speaker;
    }
};

} // namespace corvela
