#pragma once

#include "languages/screens/LanguageEntries.h"

#include <QString>

namespace corvela {

class Engine;

// What a screen's two language menus offer: the languages to recognize in (the current
// recognizer's languages, the current one always among them, a long list's rest in "more
// languages") and the translation targets of the AI settings' backend (the stored target always
// among them), with the current choice of each matched to its menu entry. The view model that
// owns it reads it again on every change it follows. Main thread only.
class LanguageChoices {
public:
    void refresh(Engine& engine);

    // The chosen entries' codes: empty for automatic detection.
    [[nodiscard]] const QString& sourceCode() const { return sourceCode_; }
    [[nodiscard]] const QString& targetCode() const { return targetCode_; }
    LanguageEntries* sourceMain() { return &sourceMain_; }
    LanguageEntries* sourceMore() { return &sourceMore_; }
    LanguageEntries* targets() { return &targets_; }

private:
    QString sourceCode_;
    QString targetCode_;
    LanguageEntries sourceMain_;
    LanguageEntries sourceMore_;
    LanguageEntries targets_;
};

} // namespace corvela
