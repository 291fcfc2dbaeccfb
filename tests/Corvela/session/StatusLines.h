#pragma once

#include "session/Engine.h"

#include <QStringList>

namespace corvela::test {

// The status lines among the controller's captions, oldest first.
inline QStringList statusLines(Engine& engine) {
    QStringList lines;
    for (const CaptionLine& line : engine.captions().captions().lines) {
        if (line.isStatus) {
            lines.append(line.text);
        }
    }
    return lines;
}

} // namespace corvela::test
