#pragma once

#include <QStringList>

namespace corvela {

// The lines of a text file, each without its line end: "\n", or "\r\n" as files saved on
// Windows end their lines. A lone "\r" stays in its line.
QStringList splitLines(const QString& text);

} // namespace corvela
