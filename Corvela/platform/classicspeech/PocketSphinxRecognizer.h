#pragma once

#include "platform/classicspeech/ClassicSpeechRecognizer.h"

#include <QString>

namespace corvela {

// Requests on one PocketSphinx model folder. Each task loads its own decoder on a thread of
// its own, so that a retiring request and its successor can overlap.
class PocketSphinxRecognizer final : public ClassicSpeechRecognizer {
public:
    PocketSphinxRecognizer(QString modelFolder, QString modelName);

    bool supportsOnDeviceRecognition() const override { return true; }
    bool isAvailable() const override { return false; }
    std::shared_ptr<ClassicSpeechTask> startTask(Options options, Handler handler) override;

private:
    QString modelFolder_;
    QString modelName_;
};

} // namespace corvela
