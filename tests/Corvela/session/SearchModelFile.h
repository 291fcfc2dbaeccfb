#pragma once

#include "TempHome.h"

#include <QString>

namespace corvela::test {

// Puts the tiny generated embedding model where `home` keeps its search model, grown to the
// download's exact size (the rest of the file is a hole that llama.cpp never reads).
void installSearchModel(TempHome& home);

// A Markdown document of `chunks` paragraphs, each long enough to be a chunk of its own and
// each different, about `topic`.
QByteArray documentOfChunks(int chunks, const QString& topic);

} // namespace corvela::test
