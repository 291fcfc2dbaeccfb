#pragma once

#include <QString>

namespace corvela {

// Whether the overlay's translation switch can be used, why not, and whether it is dimmed
// because the captions already are in the target language. Pure functions.
class TranslationToggle {
public:
    struct Inputs {
        bool demo = false;
        bool asrEnabled = true;
        // The language model translates (TranslationBackend::languageModel), else on-device.
        bool modelBackend = false;
        bool aiAvailable = false;
        QString aiUnavailableReason;
        bool onDeviceUsable = false;
        QString onDeviceUnusableReason;
    };

    // Never in demo mode; while recognition is paused; else while the chosen backend cannot
    // translate.
    [[nodiscard]] static bool blocked(const Inputs& in);
    // In the interface language: paused recognition, else the backend's own reason.
    [[nodiscard]] static QString blockedReason(const Inputs& in);
    // The recognition language (empty: automatic, never the same) names the target's
    // language: "zh-CN" against "zh-Hans".
    [[nodiscard]] static bool sameLanguage(const QString& recognition, const QString& target);
    // The switch's tooltip: why it is blocked, else that nothing needs translating, else what
    // it does.
    [[nodiscard]] static QString help(const Inputs& in, bool sameLanguage);
};

} // namespace corvela
