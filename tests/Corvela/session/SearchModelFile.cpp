/*
 * Prepares search tests with a small model file in place of the real one and with documents of
 * predictable chunks.
 */
#include "SearchModelFile.h"

#include "recognition/ModelStore.h"

#include "TestModels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace corvela::test {

void installSearchModel(TempHome& home) {
    // Must stay the same path as searchModelPath in TempHome::services().
    const QString target = home.path("data/Pelnor/models/search/bge-m3-Q4_K_M.gguf");
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy() does not overwrite, so a file from an earlier call has to go first.
    QFile::remove(target);
    const QString source = QString::fromStdString(pelnor::test::test_model("embed-bert.gguf"));
    if (!QFile::copy(source, target) || !QFile::resize(target, ModelStore::kSearchModelBytes)) {
        throw std::runtime_error("the search model could not be installed");
    }
}

QByteArray documentOfChunks(int chunks, const QString& topic) {
    QByteArray text = "# " + topic.toUtf8() + "\n\n";
    const QByteArray filler = " the team plan for the budget review and the next release of the "
                              "product report with the customer data and the market price";
    for (int i = 0; i < chunks; ++i) {
        QByteArray paragraph = topic.toUtf8() + " note " + QByteArray::number(i) + ":";
        // Whole fillers of 123 bytes are added: "Budget note 0:" has 14 bytes and ends at 752
        // after six.
        while (paragraph.size() < 650) {
            paragraph += filler;
        }
        text += paragraph + "\n\n";
    }
    return text;
}

} // namespace corvela::test
