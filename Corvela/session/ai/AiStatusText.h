#pragma once

#include <QString>

namespace corvela {

// The one-line AI status that the settings form, the start screen and the workspace panels
// show, and why AI is unavailable: decided from what one application of the AI settings
// found. Texts come in the interface language (L10n); the on-device model's own reason is
// passed on as it is where the table says so.
struct AiStatusText {
    // What the decision reads.
    struct Inputs {
        bool apiAvailable = false;      // the client's API can be used
        bool available = false;         // the client can answer, by its API or its fallback
        bool onDeviceProvider = false;  // the chosen provider is the on-device model
        bool verified = false;          // endpoint and key passed the test
        bool failed = false;            // the endpoint refused the key
        bool consent = false;           // the provider is offered and text may go to it
        bool offered = false;           // the provider is offered in the user's country
        bool reachable = false;         // the health probe's last verdict
        bool fallbackSetting = false;   // "fmFallback"
        bool fallbackWanted = false;    // the on-device fallback is wanted for this provider
        bool onDeviceOk = false;        // the on-device model can answer now
        QString onDeviceReason;         // why not, bilingual; empty when ok
        bool onDeviceInstalled = false; // a model file is in place (it may still fail to load)
        QString providerName;           // possibly bilingual
        QString model;
        QString onDeviceModelPath; // where a GGUF chat model is looked for
    };

    QString status;
    QString unavailableReason; // empty while AI is available

    static AiStatusText decide(const Inputs& in);

    bool operator==(const AiStatusText&) const = default;
};

} // namespace corvela
