#pragma once

#include "platform/locales/LanguageSources.h"

namespace corvela {

// Language sources that give the lists a test sets.
class FakeLanguageSources final : public LanguageSources {
public:
    QStringList speech;
    QStringList classic;
    QStringList translation;
    QStringList model;

    QCoro::Task<QStringList> speechAnalyzerLocales() override { co_return speech; }
    QCoro::Task<QStringList> classicRecognizerLocales() override { co_return classic; }
    QCoro::Task<QStringList> translationLanguages() override { co_return translation; }
    QCoro::Task<QStringList> onDeviceModelLanguages() override { co_return model; }
};

} // namespace corvela
