/*
 * Matches a locale to an installed model folder and makes a recognizer once the expected model
 * files are found there.
 */
#include "platform/classicspeech/PocketSphinxEngine.h"

#include "platform/classicspeech/PocketSphinxRecognizer.h"

#include <QDir>
#include <QFileInfo>

namespace corvela {

PocketSphinxEngine::PocketSphinxEngine(QString modelsFolder)
    : modelsFolder_(std::move(modelsFolder)) {}

std::shared_ptr<ClassicSpeechRecognizer> PocketSphinxEngine::makeRecognizer(const QString& locale) {
    // "en_US" and "en-US" both become "en-us", so model folders need lower-case names to be found.
    const QString wanted = QString(locale).replace(u'_', u'-').toLower();
    if (wanted.isEmpty()) {
        return nullptr;
    }
    const QDir root(modelsFolder_);
    QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QString chosen;
    if (names.contains(wanted)) {
        chosen = wanted;
    } else if (!wanted.contains(u'-')) {
        // A bare language takes the first region by name: "en" picks en-gb over en-us. A locale
        // with a region gets no such fallback.
        for (const QString& name : names) {
            if (name.startsWith(wanted + u'-')) {
                chosen = name;
                break;
            }
        }
    }
    if (chosen.isEmpty()) {
        return nullptr;
    }
    const QString folder = root.filePath(chosen);
    // For en-us, its folder must hold the folder en-us and the files en-us.lm.bin and
    // cmudict-en-us.dict.
    if (!QFileInfo(folder + u'/' + chosen).isDir() ||
        !QFileInfo::exists(folder + u'/' + chosen + QStringLiteral(".lm.bin")) ||
        !QFileInfo::exists(folder + QStringLiteral("/cmudict-") + chosen +
                           QStringLiteral(".dict"))) {
        return nullptr;
    }
    return std::make_shared<PocketSphinxRecognizer>(folder, chosen);
}

QCoro::Task<bool> PocketSphinxEngine::requestAuthorization() {
    co_return true;
}

} // namespace corvela
