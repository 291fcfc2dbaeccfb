#pragma once

#include "platform/classicspeech/ClassicSpeechEngine.h"

namespace corvela {

// PocketSphinx as the classic recognizer: one recognizer per installed model folder
// ("<models>/en-us" with "en-us/", "en-us.lm.bin" and "cmudict-en-us.dict"). Recognition
// runs on the device only: server recognition is reported unavailable. Authorization is
// always granted, since nothing leaves the machine.
class PocketSphinxEngine final : public ClassicSpeechEngine {
public:
    static constexpr const char* kSystemModels = "/usr/share/pocketsphinx/model";

    explicit PocketSphinxEngine(QString modelsFolder = QString::fromLatin1(kSystemModels));

    // The model folder for "en-US" or "en" (the first "en-*" folder), or none.
    std::shared_ptr<ClassicSpeechRecognizer> makeRecognizer(const QString& locale) override;
    QCoro::Task<bool> requestAuthorization() override;

private:
    QString modelsFolder_;
};

} // namespace corvela
