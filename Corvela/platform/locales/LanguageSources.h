#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

namespace corvela {

// The languages that the speech, translation and on-device model engines of this machine
// support, as language identifiers ("en-US", "zh-Hans"). Called on the main thread; an
// engine that offers nothing gives an empty list, never an error.
class LanguageSources {
public:
    virtual ~LanguageSources() = default;

    // The current recognizer (whisper.cpp on Linux).
    [[nodiscard]] virtual QCoro::Task<QStringList> speechAnalyzerLocales() = 0;
    // The classic recognizer (PocketSphinx), with its installed models.
    [[nodiscard]] virtual QCoro::Task<QStringList> classicRecognizerLocales() = 0;
    // On-device translation (the installed Apertium pairs).
    [[nodiscard]] virtual QCoro::Task<QStringList> translationLanguages() = 0;
    // The on-device language model.
    [[nodiscard]] virtual QCoro::Task<QStringList> onDeviceModelLanguages() = 0;
};

} // namespace corvela
