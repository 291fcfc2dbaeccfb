#pragma once

#include "languages/OnDeviceTranslator.h"
#include "languages/TranslationSessionHost.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace corvela {

struct Services;

// The translation concern: whether final lines are translated live, and the on-device
// translator with the host that serves it its sessions. Main thread only.
class TranslationControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool translateEnabled READ translateEnabled NOTIFY translateEnabledChanged)

public:
    // Reads "translateEnabled".
    explicit TranslationControl(Services& services, QObject* parent = nullptr);
    ~TranslationControl() override;

    bool translateEnabled() const { return translateEnabled_; }
    // Publishes the switch and stores it in "translateEnabled".
    void setTranslateEnabled(bool on);
    OnDeviceTranslator& onDeviceTranslator() { return *translator_; }

    // The language translated from: the recognition language's first subtag ("en" when it
    // has none); with automatic detection (no recognition language) "en", unless the target
    // is English itself, when the source is detected (none).
    [[nodiscard]] static std::optional<QString>
    translationSourceLanguage(const QString& recognitionLanguage, const QString& target);

    // Points the on-device translator at `target` from the source above, its notices going to
    // `onStatus`.
    void prepareTranslator(std::function<void(const QString&)> onStatus,
                           const QString& recognitionLanguage, const QString& target);

signals:
    void translateEnabledChanged();

private:
    Services& services_;
    bool translateEnabled_ = false;
    std::unique_ptr<OnDeviceTranslator> translator_;
    std::unique_ptr<TranslationSessionHost> sessionHost_;
};

} // namespace corvela
