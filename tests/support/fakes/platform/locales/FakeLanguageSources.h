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

    // Each answer is a copy: a task given a member to return moves it out of its place, and
    // the next call would find the list empty.
    QCoro::Task<QStringList> speechAnalyzerLocales() override { co_return QStringList(speech); }
    QCoro::Task<QStringList> classicRecognizerLocales() override { co_return QStringList(classic); }
    QCoro::Task<QStringList> translationLanguages() override { co_return QStringList(translation); }
    QCoro::Task<QStringList> onDeviceModelLanguages() override { co_return QStringList(model); }
};

} // namespace corvela
