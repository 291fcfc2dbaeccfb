#pragma once

#include "languages/Vocabulary.h"
#include "languages/VocabularyCorrector.h"

#include <QList>
#include <QString>

namespace corvela {

// The vocabulary in force for one project outside the live session: the global entries
// followed by those of the project's "词表.md", and the corrector made of them, for the work
// on saved records. The file is read as UTF-8; a missing or unreadable file, or a project
// that is not one folder name below the root, gives no entries. Any thread.
struct VocabularyInForce {
    QList<Vocabulary::Entry> entries;

    static VocabularyInForce of(const QList<Vocabulary::Entry>& global, const QString& kbRoot,
                                const QString& project);

    [[nodiscard]] QStringList hotwords() const;
    // The misheard forms of confirmed entries as their terms, then the hot-word respelling.
    [[nodiscard]] Vocabulary::Corrector corrector() const;
};

} // namespace corvela
