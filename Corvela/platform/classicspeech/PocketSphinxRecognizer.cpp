/*
 * Builds one PocketSphinxTask for each request, deriving its three model paths from the
 * recognizer's folder and name.
 */
#include "platform/classicspeech/PocketSphinxRecognizer.h"

#include "platform/classicspeech/PocketSphinxTask.h"

namespace corvela {

PocketSphinxRecognizer::PocketSphinxRecognizer(QString modelFolder, QString modelName)
    : modelFolder_(std::move(modelFolder)), modelName_(std::move(modelName)) {}

std::shared_ptr<ClassicSpeechTask> PocketSphinxRecognizer::startTask(Options options,
                                                                     Handler handler) {
    // With folder "/m/en-us" and name "en-us" the paths are "/m/en-us/en-us",
    // "/m/en-us/en-us.lm.bin" and "/m/en-us/cmudict-en-us.dict"; their order must match the task's
    // constructor.
    const QString base = modelFolder_ + u'/';
    return std::make_shared<PocketSphinxTask>(
        (base + modelName_).toStdString(),
        (base + modelName_ + QStringLiteral(".lm.bin")).toStdString(),
        (base + QStringLiteral("cmudict-") + modelName_ + QStringLiteral(".dict")).toStdString(),
        std::move(options), std::move(handler));
}

} // namespace corvela
