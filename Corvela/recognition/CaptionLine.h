#pragma once

#include <QString>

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
    std::optional<int> speaker;

    bool operator==(const CaptionLine&) const = default;
};

} // namespace corvela
