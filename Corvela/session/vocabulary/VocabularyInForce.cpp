/*
 * Appends the entries parsed from a project's vocabulary file to the given global ones and derives
 * hot words and a corrector from the combined list.
 */
#include "session/vocabulary/VocabularyInForce.h"

#include "recognition/Hotwords.h"
#include "records/RecordFiles.h"

#include <QFile>

namespace corvela {

VocabularyInForce VocabularyInForce::of(const QList<Vocabulary::Entry>& global,
                                        const QString& kbRoot, const QString& project) {
    VocabularyInForce inForce{global};
    const auto files = RecordFiles::locate(kbRoot, project, QStringLiteral("词表.md"));
    if (!files) {
        return inForce;
    }
    QFile file(files->document);
    if (file.open(QIODevice::ReadOnly)) {
        inForce.entries += Vocabulary::parse(QString::fromUtf8(file.readAll()));
    }
    return inForce;
}

QStringList VocabularyInForce::hotwords() const {
    return Vocabulary::hotwords(entries);
}

Vocabulary::Corrector VocabularyInForce::corrector() const {
    // The hot words are worked out from the entries on each call, so no cached list has to be
    // refreshed when the public field changes.
    return Vocabulary::Corrector(entries, hotwords(), &Hotwords::apply);
}

} // namespace corvela
